// The figures, each measured in runs of its own and added to the report. A figure that
// cannot be measured reports why and the others go on.
#pragma once

#include "BenchOptions.h"
#include "FigureReport.h"

// Samples and bytes per second of the unpaced signal at the default format and at 8
// channels of 32 bits, as ratios to the platform floor and to memcpy.
void MeasureThroughput(const RunSizes& sizes, FigureReport& report);
// Paced 10 ms periods: from a period's capture time in the device to the sink's Receive
// of its last byte.
void MeasureLatency(const RunSizes& sizes, FigureReport& report);
// Pause to the first delivered sample; Stop while the worker waits in the device.
void MeasureStartStop(const RunSizes& sizes, FigureReport& report);
// Process CPU time per second of audio during a paced capture.
void MeasureCpu(const RunSizes& sizes, FigureReport& report);
// Working set, private bytes, handles and threads before, during and after a long
// unpaced capture.
void MeasureMemory(const RunSizes& sizes, FigureReport& report);
