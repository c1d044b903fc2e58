// A sample observer that counts what reaches the sink, and on request reports when the
// next sample arrives. It costs the streaming thread two atomic additions per sample;
// the event is set only for an armed first sample.
#pragma once

#include "CaptureSinkPin.h"
#include "Handles.h"

#include <atomic>

struct DeliveryTotals {
    ULONGLONG Samples = 0;
    ULONGLONG Bytes = 0;
    INT64 Time = 0;  // PerformanceTimeNow() when read
};

class DeliveryCounter : public SampleObserver {
public:
    DeliveryCounter();

    HRESULT OnSample(IMediaSample* sample) override;

    DeliveryTotals Read() const;
    // The next sample records its arrival time and sets the event.
    void ArmNextSample();
    // False if no armed sample arrived within the time-out (a hang guard only).
    bool WaitForArmedSample(DWORD timeoutMs, INT64* arrivedAt);

private:
    std::atomic<ULONGLONG> samples_{0};
    std::atomic<ULONGLONG> bytes_{0};
    std::atomic<bool> armed_{false};
    std::atomic<INT64> armedArrival_{0};
    UniqueHandle arrived_;
};
