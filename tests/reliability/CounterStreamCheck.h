// A sample observer that checks a stream of the device library's counter signal as it
// arrives: every frame once and in order from frame 0 (frame i holds i), and time stamps
// that follow the byte count. Each sample must start where the previous one ended and
// last its own bytes' duration, truncated to 100 ns units, so that the stamps stay
// below the exact time of the bytes by less than one unit per sample.
#pragma once

#include "CaptureSinkPin.h"
#include "Handles.h"

#include <atomic>
#include <string>

class CounterStreamCheck : public SampleObserver {
public:
    // Sets the target event once targetBytes have arrived.
    CounterStreamCheck(DWORD frameBytes, DWORD byteRate, ULONGLONG targetBytes);

    HRESULT OnSample(IMediaSample* sample) override;

    bool WaitForTarget(DWORD timeoutMs);
    ULONGLONG Bytes() const { return bytes_; }
    ULONGLONG Samples() const { return samples_; }
    ULONGLONG Faults() const { return faults_; }
    // The first fault found, for the failure message; read once the stream has stopped.
    const std::string& FirstFault() const { return firstFault_; }

private:
    void Fault(const char* what, ULONGLONG expected, ULONGLONG found);

    DWORD frameBytes_;
    DWORD byteRate_;
    ULONGLONG targetBytes_;
    UniqueHandle target_;
    std::atomic<ULONGLONG> bytes_{0};
    std::atomic<ULONGLONG> samples_{0};
    std::atomic<ULONGLONG> faults_{0};
    ULONGLONG nextFrame_ = 0;
    REFERENCE_TIME nextStart_ = 0;
    std::string firstFault_;
};
