// The figures, each measured in runs of its own and added to the report. A figure that
// cannot be measured reports why and the others go on.
#pragma once

#include "BenchOptions.h"
#include "FigureReport.h"
#include "PlotData.h"
#include "TestSignalSettings.h"

// Samples and bytes per second of the unpaced signal at the default format and at 8
// channels of 32 bits, as ratios to the platform floor and to memcpy, and the time of
// one sample beside the generator's own and the floor's, so that the filter's share
// stands alone: every turn's figure kept, as median and spread.
void MeasureThroughput(const RunSizes& sizes, FigureReport& report);
// Paced 10 ms periods: each period's latency from its deadline to the sink's Receive of
// its last frame, in three parts (see LatencyRecorder), and the CPU it cost, beside
// the bare timer loop's lateness and CPU, with and without "Pro Audio".
void MeasureLatency(const RunSizes& sizes, const PlotData& plot, FigureReport& report);
// The same from the packets of the default capture endpoint (the position stamp that
// the platform gives each), where the machine has one, and the CPU, beside the bare
// event-driven client of the endpoint; skipped where it has none.
void MeasureDeviceLatency(const RunSizes& sizes, const PlotData& plot, FigureReport& report);
// 1 and 16 paced captures at once in this process, in windows that take turns, each
// capture its own filter and graph: CPU per second of audio per capture, each
// capture's p99 latency, overruns.
void MeasureScale(const RunSizes& sizes, const PlotData& plot, FigureReport& report);
// Pause to the first delivered sample; Stop while the worker waits in the device.
void MeasureStartStop(const RunSizes& sizes, FigureReport& report);
// The backlog that a host receives from the capture filter after attach-then-run and
// after Stop-then-Run, nothing flushed.
void MeasureBacklog(const RunSizes& sizes, FigureReport& report);
// Run to the first sample through the capture-device class from the default capture
// endpoint, beside the bare client's Start to its first packet.
void MeasureDeviceClassStart(const RunSizes& sizes, FigureReport& report);
// Working set, private bytes, handles and threads before, during and after a long
// unpaced capture.
void MeasureMemory(const RunSizes& sizes, FigureReport& report);

// The format of a figure's signal, as its JSON object.
JsonObject FormatJson(const TestSignalSettings& signal);
