/*
 * Checks each arriving sample against what the previous ones predict: the next frame number, the
 * next start time and the running byte count. OnSample compares, Fault records, and the target
 * event releases WaitForTarget. A fault does not stop the stream, since OnSample returns S_OK
 * regardless.
 */
#include "CounterStreamCheck.h"

#include "Event.h"

#include <algorithm>
#include <cstdio>

CounterStreamCheck::CounterStreamCheck(DWORD frameBytes, DWORD byteRate, ULONGLONG targetBytes)
    : frameBytes_(frameBytes),
      byteRate_(byteRate),
      targetBytes_(targetBytes),
      target_(NewEvent(EventReset::Manual)) {}

bool CounterStreamCheck::WaitForTarget(DWORD timeoutMs) {
    return WaitForSingleObject(target_.get(), timeoutMs) == WAIT_OBJECT_0;
}

void CounterStreamCheck::Fault(const char* what, ULONGLONG expected, ULONGLONG found) {
    // Only the first fault is written out; later ones just raise the count.
    if (faults_++ != 0) return;
    char text[160];
    std::snprintf(text, sizeof text, "sample %llu: %s %llu, found %llu", static_cast<unsigned long long>(samples_),
                  what, static_cast<unsigned long long>(expected), static_cast<unsigned long long>(found));
    firstFault_ = text;
}

HRESULT CounterStreamCheck::OnSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const long length = std::max(sample->GetActualDataLength(), 0L);
    if (length % frameBytes_ != 0) Fault("bytes, not whole frames:", 0, static_cast<ULONGLONG>(length % frameBytes_));
    for (long at = 0; at + static_cast<long>(frameBytes_) <= length; at += frameBytes_) {
        ULONGLONG frame = 0;
        // Reads up to 8 low bytes as a little-endian number: 2C 01 00 00 gives 300.
        for (DWORD i = std::min<DWORD>(frameBytes_, 8); i > 0; --i) frame = frame << 8 | data[at + i - 1];
        if (frame != nextFrame_) Fault("expected frame", nextFrame_, frame);
        // Continues from the frame found, so one gap counts once: expecting 5 and finding 8 is one
        // fault, and 9 comes next.
        nextFrame_ = frame + 1;
    }

    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    const HRESULT stamped = sample->GetTime(&start, &end);
    const ULONGLONG bytesBefore = bytes_;
    if (stamped != S_OK) Fault("GetTime result", S_OK, static_cast<ULONG>(stamped));
    if (start != nextStart_) Fault("start time", static_cast<ULONGLONG>(nextStart_), static_cast<ULONGLONG>(start));
    const REFERENCE_TIME duration = static_cast<REFERENCE_TIME>(static_cast<ULONGLONG>(length) * 10000000 / byteRate_);
    if (end - start != duration) Fault("duration", static_cast<ULONGLONG>(duration), static_cast<ULONGLONG>(end - start));
    // At 192000 bytes per second, 1000-byte samples last 52083 units each, truncated from
    // 52083.33. The fourth starts at 156249 against an exact 156250: 1 behind, within the 3
    // samples counted so far.
    const ULONGLONG exact = bytesBefore * 10000000 / byteRate_;
    if (static_cast<ULONGLONG>(start) > exact || exact - static_cast<ULONGLONG>(start) > samples_) {
        Fault("start time near the byte count's time", exact, static_cast<ULONGLONG>(start));
    }
    nextStart_ = end;

    ++samples_;
    if ((bytes_ += static_cast<ULONGLONG>(length)) >= targetBytes_) SetEvent(target_.get());
    return S_OK;
}
