/*
 * Starts a rig with a counter attached and returns once a first sample has arrived, so callers
 * measure a stream that is already flowing.
 */
#include "FigureSteps.h"

#include "Results.h"

HRESULT StartCounting(CaptureRig& rig, RigSetup setup, DeliveryCounter& counter, std::string* step) {
    setup.Observer = &counter;
    RETURN_IF_FAILED(rig.Build(setup, step));
    // Armed before Run, because the first sample may arrive before Run returns.
    counter.ArmNextSample();
    *step = "running the graph";
    RETURN_IF_FAILED(rig.Control()->Run());
    *step = "waiting for the first sample";
    INT64 arrival = 0;
    return counter.WaitForArmedSample(HangGuardMs, &arrival) ? S_OK : TimedOut;
}

void SleepSeconds(double seconds) { Sleep(static_cast<DWORD>(seconds * 1000)); }
