/*
 * Compares the process's memory, handles and threads before, during and after an unpaced capture.
 * A warm-up rig runs first, then a second rig is measured in the same graph. Each rig lives in a
 * block of its own, so its destructor has stopped the graph and released the filter before the
 * next snapshot is taken. Moving a snapshot inside a block would count objects that are still
 * alive.
 */
#include "Figures.h"

#include "ComPtr.h"
#include "FigureSteps.h"
#include "ProcessSnapshot.h"

namespace {

// The measured time is split evenly: 20 s give a snapshot every 5 s, the last one at the end of
// the capture.
constexpr int DuringSnapshots = 4;

// Decimal megabytes: 52,428,800 bytes print as 52.4 MB.
std::string Megabytes(ULONGLONG bytes) { return Formatted("%.1f MB", static_cast<double>(bytes) / 1e6); }

}  // namespace

void MeasureMemory(const RunSizes& sizes, FigureReport& report) {
    TestSignalSettings signal;
    // One graph for all of it: the runtime's graph keeps an event handle for every graph
    // it made, which is not the filter's to count.
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  graph.put_void());
    if (FAILED(hr)) return report.Fail("memory", "creating the graph", hr);
    std::string step;
    // A short run first: what the runtime and the device library create once, at their
    // first use, is in place before the counts begin.
    {
        // Nothing is read from this counter; StartCounting needs it to see the first sample, and
        // the rig's destructor then ends the run.
        DeliveryCounter counter;
        CaptureRig rig;
        hr = StartCounting(rig, {FilterOrigin::Module, signal, nullptr, graph.get()}, counter, &step);
        if (FAILED(hr)) return report.Fail("memory", step, hr);
    }
    // COM normally keeps an unused library loaded for a while. The zero delay asks it to unload
    // such libraries now, and the same call before the last snapshot puts both in a comparable
    // state.
    CoFreeUnusedLibrariesEx(0, 0);
    const ProcessSnapshot before = TakeProcessSnapshot();
    std::vector<ProcessSnapshot> during;
    std::string filter;
    DeliveryTotals last;
    {
        DeliveryCounter counter;
        CaptureRig rig;
        hr = StartCounting(rig, {FilterOrigin::Module, signal, nullptr, graph.get()}, counter, &step);
        if (FAILED(hr)) return report.Fail("memory", step, hr);
        for (int i = 0; i < DuringSnapshots; ++i) {
            SleepSeconds(sizes.MemorySeconds / DuringSnapshots);
            during.push_back(TakeProcessSnapshot());
        }
        // Read before Stop, so the totals belong to the same moment as the last snapshot.
        last = counter.Read();
        hr = rig.Control()->Stop();
        if (FAILED(hr)) return report.Fail("memory", "stopping the graph", hr);
        // Copied out because the rig, which owns the description, ends with this block.
        filter = rig.FilterDescription();
    }
    CoFreeUnusedLibrariesEx(0, 0);
    const ProcessSnapshot after = TakeProcessSnapshot();

    std::vector<JsonObject> duringJson;
    for (const ProcessSnapshot& snapshot : during) duringJson.push_back(snapshot.Json());
    // There is at least one snapshot here, because the loop count is a positive constant and
    // failures have already returned.
    const ProcessSnapshot& end = during.back();
    // The counter was new for this run, so its totals need no starting value subtracted. At
    // 192,000 bytes per second, 576,000,000 bytes are 3000 s of audio; an unpaced signal can
    // deliver far more audio than the time that passed.
    const double audioSeconds = static_cast<double>(last.Bytes) / signal.ByteRate();
    report.Add(JsonObject()
                   .Text("figure", "memory")
                   .Text("filter", filter)
                   .Text("signal", signal.Described())
                   .Text("before_is", "after a short first run, in the same graph")
                   .Number("audio_seconds", audioSeconds)
                   .Count("samples", static_cast<long long>(last.Samples))
                   .Object("before", before.Json())
                   .Objects("during", duringJson)
                   .Object("after", after.Json()),
               Formatted("memory (unpaced capture, %.0f s of audio): private %s before, %s at the end of the capture, "
                         "%s after; working set %s, %s, %s; handles %d, %d, %d; threads %d, %d, %d",
                         audioSeconds, Megabytes(before.PrivateBytes).c_str(), Megabytes(end.PrivateBytes).c_str(),
                         Megabytes(after.PrivateBytes).c_str(), Megabytes(before.WorkingSetBytes).c_str(),
                         Megabytes(end.WorkingSetBytes).c_str(), Megabytes(after.WorkingSetBytes).c_str(),
                         before.Handles, end.Handles, after.Handles, before.Threads, end.Threads, after.Threads));
}
