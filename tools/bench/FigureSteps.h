// Steps that several figures share.
#pragma once

#include "CaptureRig.h"
#include "DeliveryCounter.h"

#include <windows.h>

// Longer than any step takes on a loaded machine: only a hang reaches it.
constexpr DWORD HangGuardMs = 30000;
const HRESULT TimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

// Builds the rig with the counter as its observer, runs the graph and waits for the
// first sample to reach the sink. On failure, step names what failed.
HRESULT StartCounting(CaptureRig& rig, RigSetup setup, DeliveryCounter& counter, std::string* step);

void SleepSeconds(double seconds);
