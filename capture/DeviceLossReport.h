// Tells the graph when the capture pin's system device goes away and when it is back,
// as capture devices do: EC_DEVICE_LOST with the filter's IUnknown and 0, then 1. The
// device library keeps every loss in its log (IRecordingStatistics) and stands in for
// the time away with silence, which the pin goes on delivering; the pin's worker looks
// at the log after each fill, with the library's user-mode locks only, so that a loss
// is reported with the first sample of its silence and its end with the first sample
// of the device's own audio after it.
#pragma once

#include "FilterCore.h"
#include "VNIntrfc.h"

class DeviceLossReport {
public:
    // For a device just opened, whose log starts empty; before the worker starts.
    void Restart();
    // On the worker, after a fill: posts the losses begun and ended since the last look.
    void Look(IRecordingDevice* device, CFilterCore* filter);

private:
    // Plain fields, written by the worker alone while it runs.
    UINT32 begun_ = 0;    // losses whose beginning went to the graph
    bool away_ = false;   // the newest of them has not been reported as over
};
