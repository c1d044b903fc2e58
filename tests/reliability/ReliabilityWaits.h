// Waits and runs that several reliability tests share. The time-outs are hang guards
// only (kHangGuardMs for a step): no test passes or fails by how long something takes.
#pragma once

#include "CaptureRig.h"
#include "MediaGraphHost.h"
#include "ProcessCounts.h"
#include "ScriptedDevice.h"
#include "TestSignalSettings.h"
#include "Timing.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

// A stream of an hour of audio on a loaded machine: twenty hang guards.
constexpr DWORD LongRunGuardMs = 20 * kHangGuardMs;

// Polls until the condition holds; false if the guard ran out first.
bool WaitUntil(const std::function<bool()>& condition, DWORD guardMs);

// The counter signal through the linked filter into the counting sink, in the given
// graph (null: a new one), until bytes have arrived, then stopped and released; fails
// the test if any step fails.
void RunCounterSignal(const TestSignalSettings& signal, ULONGLONG bytes, IGraphBuilder* graph = nullptr);

// The runtime's idle worker threads end a few seconds after their last task, and their
// handles with them: the counts after a run are taken once they are down to those of
// before, or once the guard runs out.
ProcessSnapshot WaitForCountsOf(const ProcessSnapshot& before);
// Handles that the runtime may still create at its first need of them during a counted
// run, on a loaded machine (an event, seen under a full parallel test run). A leak of
// one handle per cycle or per sample would be hundreds.
constexpr int RuntimeHandleSlack = 2;

// The graph's Stop on another thread. If it hangs, everything that could hold the
// worker (the double's wait and stall, a sink that blocks until it is stopped) is let go
// so that the test can end, and the stop fails.
testing::AssertionResult StopsOnRequest(CaptureRig& rig, ScriptedDevice& device);
