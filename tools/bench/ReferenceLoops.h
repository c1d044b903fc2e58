// The references that every throughput figure is set against, measured in the same
// process right after the filter, with the allocator properties that the filter agreed:
// - the platform floor: a bare loop that takes a sample from the platform's memory
//   allocator, copies one buffer into it, stamps it and releases it;
// - memcpy of the same buffer size: the physical limit of moving the bytes;
// - the test signal's generator alone: a device of the library read one buffer at a
//   time, with nothing of the filter or the graph around it;
// - the floor with the generator: the floor's loop filling each sample from such a
//   device instead of copying. Under this runtime the costs do not simply add up (a
//   loop that computes longer between two server calls waits longer for the server),
//   so this, not the floor plus the generator, is what leaves the filter's share.
#pragma once

#include "MediaGraphHost.h"
#include "TestSignalSettings.h"

struct ReferenceRate {
    double SamplesPerSecond = 0;
    double BytesPerSecond = 0;
};

HRESULT MeasureAllocatorFloor(const ALLOCATOR_PROPERTIES& properties, double seconds, ReferenceRate* rate);
// Copies into as many buffers in turn as the allocator holds, as the samples would.
ReferenceRate MeasureMemcpy(const ALLOCATOR_PROPERTIES& properties, double seconds);
// The unpaced signal at the given format, in buffers of the allocator's size.
HRESULT MeasureGenerator(const TestSignalSettings& signal, const ALLOCATOR_PROPERTIES& properties, double seconds,
                         ReferenceRate* rate);
HRESULT MeasureFloorWithGenerator(const TestSignalSettings& signal, const ALLOCATOR_PROPERTIES& properties,
                                  double seconds, ReferenceRate* rate);
