#include "WholeSampleReader.h"

#include <algorithm>

ReadSample WholeSampleReader::Fill(IRecordingDevice* device, IRecordingPosition* position, BYTE* buffer, DWORD size,
                                   DWORD frameBytes, const std::function<HRESULT()>& wait) {
    ReadSample sample;
    UINT64 first = 0;
    while (frameBytes != 0 && size - sample.Bytes >= frameBytes) {
        UINT32 available = 0;
        UINT32 read = 0;
        VNSTREAMPOSITION at = {};
        at.Size = sizeof at;
        // One Lock over all three: the stale frames that GetAvailable drops for an
        // arriving reader are behind the position, and the read begins at it.
        device->Lock();
        device->GetAvailable(&available);
        const bool placed = SUCCEEDED(position->GetStreamPosition(&at));
        const bool gap = started_ && at.FramesTaken != next_;
        const bool endsHere = gap && sample.Bytes > 0;
        if (placed && available > 0 && !endsHere) {
            device->Read(buffer + sample.Bytes, std::min<DWORD>(available, size - sample.Bytes), 0, &read);
        }
        device->Unlock();
        if (endsHere) break;
        // A device that claims more than it was asked for is not believed.
        read = std::min<UINT32>({read, available, size - sample.Bytes}) / frameBytes * frameBytes;
        if (read > 0) {
            if (sample.Bytes == 0) {
                if (!started_) origin_ = at.FramesTaken;
                started_ = true;
                sample.AfterGap = gap;
                first = at.FramesTaken;
            }
            sample.Bytes += read;
            next_ = at.FramesTaken + read / frameBytes;
            continue;
        }
        // Ready but not readable: no wait would change that.
        if (available > 0 || wait() != S_OK) break;
    }
    sample.FirstFrame = first - origin_;
    return sample;
}
