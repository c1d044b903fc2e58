// What the capture-device pin reads into one sample: the agreed buffer, whole, read in
// as many of the device's periods as it takes, and where in the device's stream it
// begins.
//
// The device's position (IRecordingPosition's FramesTaken, taken under the device's
// Lock with the read) says where each read begins. Frames that the reader did not get
// between two of its reads (overrun, dropped as stale or flushed) are a gap, which no
// sample spans: a sample that has bytes already ends before the gap, the next begins
// after it and is marked. The first frame read since Restart is the stream's frame 0,
// so that a sample's frame number is the time of its own first frame.
#pragma once

#include "VNIntrfc.h"

#include <functional>

struct ReadSample {
    DWORD Bytes = 0;
    // Of the sample's first frame, counted from the stream's first.
    UINT64 FirstFrame = 0;
    // Frames were lost between the reader's last frame and this sample's first.
    bool AfterGap = false;
};

class WholeSampleReader {
public:
    // The next frame read is the stream's frame 0.
    void Restart() { started_ = false; }
    // Fills the buffer with whole frames. While nothing is ready it calls wait, which
    // answers S_OK once something is; any other answer ends the fill with what it has.
    ReadSample Fill(IRecordingDevice* device, IRecordingPosition* position, BYTE* buffer, DWORD size, DWORD frameBytes,
                    const std::function<HRESULT()>& wait);

private:
    bool started_ = false;
    UINT64 origin_ = 0;
    // The stream frame after the reader's last.
    UINT64 next_ = 0;
};
