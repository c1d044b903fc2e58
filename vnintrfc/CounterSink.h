// Where the ring and the feeds count: every count goes once to the sink, which adds
// it to the device's totals and to the process's. The ring counts frames under its own
// lock, so that its position and its frame counters agree at any one moment.
#pragma once

#include "CounterTotals.h"

class CounterSink {
public:
    explicit CounterSink(CounterTotals& process = ProcessTotals()) : process_(process) {}
    CounterSink(const CounterSink&) = delete;
    CounterSink& operator=(const CounterSink&) = delete;

    // The device opens again: its totals start from 0, the process's go on.
    void Reset() { device_.Reset(); }
    CounterTotals& Device() { return device_; }

    void Captured(UINT64 frames) { Add(&CounterTotals::FramesCaptured, frames); }
    void Read(UINT64 frames) { Add(&CounterTotals::FramesRead, frames); }
    void Flushed(UINT64 frames) { Add(&CounterTotals::FramesFlushed, frames); }
    void Stale(UINT64 frames) { Add(&CounterTotals::StaleFrames, frames); }
    // One overrun that lost frames frames.
    void Overrun(UINT64 frames);
    void Discontinuity() { Add(&CounterTotals::Discontinuities, 1u); }
    void SilentPacket() { Add(&CounterTotals::SilentPackets, 1u); }
    void Reopen() { Add(&CounterTotals::Reopens, 1u); }

    // One loss, by its index in the device's log and in the process's.
    struct Loss {
        UINT32 Device = 0;
        UINT32 Process = 0;
    };
    // A loss whose silence starts at the device's stream frame firstFrame.
    Loss BeginLoss(UINT64 firstFrame);
    void AddLossSilence(const Loss& loss, UINT64 frames);
    void EndLoss(const Loss& loss);

private:
    template <class Value>
    void Add(std::atomic<Value> CounterTotals::*counter, Value amount) {
        device_.*counter += amount;
        process_.*counter += amount;
    }

    CounterTotals device_;
    CounterTotals& process_;
};
