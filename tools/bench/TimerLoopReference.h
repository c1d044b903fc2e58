// The bare timer loop that the paced captures are set against: a thread that does
// nothing but wait for the paced source's deadlines, one at the end of each period
// counted from its start, on the device library's own clock (PerformanceClock: the
// high-resolution waitable timer where the system has one, set for what is left of
// each deadline), with or without the "Pro Audio" priority that the pacing thread
// takes. How late it wakes and
// what it costs (with the server's share) is the floor of any paced capture; with a
// sample of the platform's allocator taken, filled with the period and released at each
// wake, the floor of a paced capture on that allocator.
#pragma once

#include "CpuMeter.h"

#include <vector>

struct TimerLoopResult {
    std::vector<double> LatenessMs;  // one per deadline, from the deadline to the wake
    CpuSpent Cpu;
    double Seconds = 0;               // the deadlines' span: the audio that a capture would have made
    bool Registered = false;          // the scheduler took the thread
    int Priority = 0;                 // GetThreadPriority while it ran
};

// The audio of a period that the loop with samples hands on.
struct LoopSamples {
    DWORD SampleRate = 0;
    DWORD FrameBytes = 0;
};

// Fails when the loop's thread cannot start, or the allocator for samples cannot be
// committed; the result is then empty.
HRESULT RunTimerLoop(double seconds, DWORD periodMs, bool proAudio, TimerLoopResult* result,
                     const LoopSamples& samples = LoopSamples());
