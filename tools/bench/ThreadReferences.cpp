/*
 * Times three kinds of thread handover, each against a helper thread that the measuring function
 * creates and that sleeps until it is signalled. The helpers work on an object or event that the
 * function owns on its own stack, so it returns only after a helper it started has ended. Each
 * timing runs from just before the signal until the other side has reacted, and is appended to
 * what the caller's vector already holds.
 */
#include "ThreadReferences.h"

#include "Event.h"
#include "Handles.h"
#include "Timing.h"

namespace {

struct WakeExchange {
    CriticalSection Section;
    CONDITION_VARIABLE Woken;
    // Under Section: the waker's call time of a wake not yet taken, else 0; and how
    // many wakes the sleeper is still to take.
    INT64 CalledAt = 0;
    size_t Left = 0;
    std::vector<double>* Wakes = nullptr;
};

DWORD WINAPI Sleeper(void* context) {
    auto* exchange = static_cast<WakeExchange*>(context);
    SectionLock hold(exchange->Section);
    while (exchange->Left > 0) {
        while (exchange->CalledAt == 0) SleepConditionVariableCS(&exchange->Woken, exchange->Section.get(), INFINITE);
        // The sleep returns with Section held again, so the figure includes the time to get it
        // back.
        exchange->Wakes->push_back(MillisecondsOf(PerformanceTimeNow() - exchange->CalledAt));
        // Zero marks the wake as taken: the inner loop then sleeps again, and also goes back to
        // sleep after a spurious wake.
        exchange->CalledAt = 0;
        --exchange->Left;
    }
    return 0;
}

}  // namespace

HRESULT MeasureThreadWake(size_t rounds, DWORD periodMs, std::vector<double>* wakes) {
    WakeExchange exchange;
    InitializeConditionVariable(&exchange.Woken);
    exchange.Left = rounds;
    exchange.Wakes = wakes;
    wakes->reserve(wakes->size() + rounds);
    UniqueHandle sleeper(CreateThread(nullptr, 0, Sleeper, &exchange, 0, nullptr));
    if (!sleeper) return HRESULT_FROM_WIN32(GetLastError());
    // Until the sleeper has taken every wake: one that comes before the last was taken
    // replaces it.
    while (WaitForSingleObject(sleeper.get(), periodMs) == WAIT_TIMEOUT) {
        {
            // Without the section the call time could be set between the sleeper's check for 0 and
            // its sleep, and the wake would be lost.
            SectionLock hold(exchange.Section);
            exchange.CalledAt = PerformanceTimeNow();
        }
        // Called after the section is released, so that the sleeper does not wake only to wait for
        // its waker.
        WakeConditionVariable(&exchange.Woken);
    }
    return S_OK;
}

namespace {

struct RequestPair {
    // With automatic reset each wait consumes its signal, so a request or an answer cannot count
    // for two rounds.
    UniqueHandle Request{NewEvent(EventReset::Automatic)};
    UniqueHandle Answer{NewEvent(EventReset::Automatic)};
    size_t Rounds = 0;
};

DWORD WINAPI Answerer(void* context) {
    auto* pair = static_cast<RequestPair*>(context);
    for (size_t round = 0; round < pair->Rounds; ++round) {
        WaitForSingleObject(pair->Request.get(), INFINITE);
        SetEvent(pair->Answer.get());
    }
    return 0;
}

}  // namespace

HRESULT MeasureRequestRoundTrip(size_t rounds, std::vector<double>* roundTrips) {
    RequestPair pair;
    if (!pair.Request || !pair.Answer) return HRESULT_FROM_WIN32(GetLastError());
    // Set before the thread starts, since the answerer reads it without a lock.
    pair.Rounds = rounds;
    roundTrips->reserve(roundTrips->size() + rounds);
    UniqueHandle answerer(CreateThread(nullptr, 0, Answerer, &pair, 0, nullptr));
    if (!answerer) return HRESULT_FROM_WIN32(GetLastError());
    for (size_t round = 0; round < rounds; ++round) {
        // The answerer is asleep in its wait by now, as an idle worker is.
        Sleep(1);
        const INT64 asked = PerformanceTimeNow();
        SetEvent(pair.Request.get());
        WaitForSingleObject(pair.Answer.get(), INFINITE);
        roundTrips->push_back(MillisecondsOf(PerformanceTimeNow() - asked));
    }
    // The last answer comes before the answerer has returned, and it uses pair, which lives on
    // this stack.
    WaitForSingleObject(answerer.get(), INFINITE);
    return S_OK;
}

namespace {

DWORD WINAPI WaitThenEnd(void* event) {
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
}

}  // namespace

HRESULT MeasureThreadEnd(size_t rounds, std::vector<double>* ends) {
    // One event serves all rounds: the thread that it releases resets it, so the next round's
    // thread finds it unset and sleeps.
    UniqueHandle release(NewEvent(EventReset::Automatic));
    if (!release) return HRESULT_FROM_WIN32(GetLastError());
    ends->reserve(ends->size() + rounds);
    for (size_t round = 0; round < rounds; ++round) {
        UniqueHandle thread(CreateThread(nullptr, 0, WaitThenEnd, release.get(), 0, nullptr));
        if (!thread) return HRESULT_FROM_WIN32(GetLastError());
        // Started and asleep in its wait by now.
        Sleep(1);
        const INT64 released = PerformanceTimeNow();
        SetEvent(release.get());
        WaitForSingleObject(thread.get(), INFINITE);
        ends->push_back(MillisecondsOf(PerformanceTimeNow() - released));
    }
    return S_OK;
}
