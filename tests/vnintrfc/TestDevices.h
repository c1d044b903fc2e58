// Recording devices made from the library's code with a clock of the test's choice,
// and what the tests read from them.
#pragma once

#include "ComPtr.h"
#include "PacingClock.h"
#include "VNIntrfc.h"

#include <memory>
#include <vector>

ComPtr<IRecordingDevice> NewDevice(std::shared_ptr<PacingClock> clock);

// Everything ready now, read through Lock/GetAvailable/Read/Unlock.
std::vector<BYTE> ReadAvailable(IRecordingDevice* device);

VNRECORDINGSTATISTICS Statistics(IRecordingDevice* device);
// Through IRecordingPosition.
VNSTREAMPOSITION StreamPosition(IRecordingDevice* device);
UINT32 State(IRecordingDevice* device);

// The little-endian frame counter of the test signal, as the frame holds it.
UINT64 CounterOf(const BYTE* frame, UINT32 frameBytes);
