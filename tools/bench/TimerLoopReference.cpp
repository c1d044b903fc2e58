/*
 * Runs a loop of timed waits on a thread of its own and records how late each wake came and what
 * CPU time was spent meanwhile. The caller's side prepares the allocator and the silence, passes
 * them in a LoopRun on its stack and waits for the thread to end, so the loop can fill the result
 * without a lock.
 */
#include "TimerLoopReference.h"

#include "Handles.h"
#include "PacingClock.h"
#include "PlatformSamples.h"
#include "ProAudioPriority.h"
#include "Results.h"
#include "Timing.h"

#include <optional>

namespace {

struct LoopRun {
    double Seconds;
    DWORD PeriodMs;
    bool ProAudio;
    TimerLoopResult* Result;
    // With samples: the allocator, and a period's silence to hand on.
    IMemAllocator* HandOver;
    std::vector<BYTE> Period;
};

DWORD WINAPI TimerLoop(void* context) {
    const auto* run = static_cast<LoopRun*>(context);
    TimerLoopResult& result = *run->Result;
    std::optional<ProAudioPriority> priority;
    // Constructed on the loop's own thread, and kept until the function returns.
    if (run->ProAudio) priority.emplace();
    result.Registered = priority && priority->Registered();
    result.Priority = GetThreadPriority(GetCurrentThread());
    PerformanceClock clock;
    // Never set: the loop waits as the pacing thread does, on {stop, timer}.
    const UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // In units of 100 ns: 10 ms is 100000.
    const INT64 period = static_cast<INT64>(run->PeriodMs) * 10000;
    // Rounded down to whole periods: 1 s at 30 ms gives 33 periods, and Seconds then becomes 0.99.
    const auto periods = static_cast<size_t>(run->Seconds * 1000 / run->PeriodMs);
    result.LatenessMs.reserve(periods);
    const INT64 start = clock.Now();
    for (size_t done = 1; done <= periods; ++done) {
        // Counted from the start and not from the last wake, so that one late wake does not shift
        // the deadlines after it.
        const INT64 deadline = start + static_cast<INT64>(done) * period;
        clock.SleepUntil(deadline, stop.get());
        result.LatenessMs.push_back(MillisecondsOf(clock.Now() - deadline));
        if (run->HandOver != nullptr &&
            !HandOverToSample(run->HandOver, run->Period.data(), static_cast<long>(run->Period.size()))) {
            break;
        }
    }
    // The periods waited for, also when a sample failed.
    result.Seconds = static_cast<double>(result.LatenessMs.size()) * run->PeriodMs / 1000;
    return 0;
}

}  // namespace

HRESULT RunTimerLoop(double seconds, DWORD periodMs, bool proAudio, TimerLoopResult* result,
                     const LoopSamples& samples) {
    *result = TimerLoopResult();
    // 48000 Hz, 10 ms and 4 bytes a frame give 48 * 10 * 4 = 1920 bytes. The default LoopSamples
    // give 0: no allocator is made and the loop only waits.
    const auto periodBytes = static_cast<long>(samples.SampleRate / 1000 * periodMs * samples.FrameBytes);
    ComPtr<IMemAllocator> allocator;
    if (periodBytes > 0) RETURN_IF_FAILED(CommitPlatformAllocator(periodBytes, &allocator));
    LoopRun run{seconds, periodMs, proAudio, result, allocator.get(), std::vector<BYTE>(periodBytes)};
    // Made after the allocator is committed, to keep that work out of the figure.
    const CpuMeter meter;
    UniqueHandle thread(CreateThread(nullptr, 0, TimerLoop, &run, 0, nullptr));
    if (!thread) return HRESULT_FROM_WIN32(GetLastError());
    WaitForSingleObject(thread.get(), INFINITE);
    result->Cpu = meter.Spent();
    return S_OK;
}
