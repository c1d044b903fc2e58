/*
 * Runs the capture pin through whole streams: a device is attached, the pin is connected to a
 * sink, the filter is paused so that a worker thread fills and delivers samples, and the recorded
 * samples are checked after the stop. Some tests read the library's counter signal, which shows
 * lost or repeated bytes; others use a scripted device that controls what is ready and when a wait
 * ends. The worker and the test's thread share the pin's state, so the tests that aim at the
 * moment of a stop hold one side still while the other acts.
 */
#include "CaptureFixture.h"
#include "FakeAllocator.h"
#include "GatedAllocator.h"
#include "OsprelFilterRegistration.h"
#include "ProcessCounts.h"

namespace {

constexpr long kDefaultBufferBytes = 9600;  // a twentieth of a second at 48000 Hz, stereo, 16 bits
constexpr REFERENCE_TIME kDefaultBufferUnits = 500000;

// Length in 100 ns units, rounded down; the product is taken in 64 bits before the division, as
// 9600 bytes already give 96000000000. 1102 bytes at 22050 bytes per second last 499773 units. The
// rate must not be 0.
REFERENCE_TIME Duration(size_t bytes, DWORD byteRate) {
    return static_cast<REFERENCE_TIME>(bytes * 10000000ull / byteRate);
}

// Every sample starts where the one before it ended, the first at 0, and lasts as long
// as its bytes at the byte rate.
testing::AssertionResult TimesFollowTheBytes(const std::vector<TestSinkPin::Received>& samples, DWORD byteRate) {
    // Each start is held to the end before it, not to the exact time, so rounding adds up from
    // sample to sample and is expected to.
    REFERENCE_TIME expectedStart = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto& sample = samples[i];
        if (sample.timeResult != S_OK) return testing::AssertionFailure() << "sample " << i << " has no times";
        if (sample.start != expectedStart || sample.end != sample.start + Duration(sample.bytes.size(), byteRate)) {
            return testing::AssertionFailure() << "sample " << i << " spans [" << sample.start << ", " << sample.end
                                               << "] after " << expectedStart;
        }
        expectedStart = sample.end;
    }
    return testing::AssertionSuccess();
}

// An empty sample counts as silent. Zero bytes are silence in 16-bit PCM, but not in the 8-bit
// form, whose middle is 128.
bool IsSilent(const TestSinkPin::Received& sample) {
    for (BYTE b : sample.bytes) {
        if (b != 0) return false;
    }
    return true;
}

struct FormatCase {
    const char* name;
    DWORD sampleRate;
    WORD channels;
    WORD bitsPerSample;
    size_t bufferBytes;
};

class CapturedStreamTest : public CaptureTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(CapturedStreamTest, DeliversTheDeviceBytesInOrderWithTimesFromTheByteCount) {
    const FormatCase& c = GetParam();
    const UINT32 frameBytes = c.channels * c.bitsPerSample / 8;
    const DWORD byteRate = frameBytes * c.sampleRate;
    CMediaTypeRecord type;
    MakePcmType(&type, c.sampleRate, c.channels, c.bitsPerSample);
    // Set before the connection, since the buffer size is agreed there, and matched by the
    // signal's settings, so that the device's frames are as long as the pin's.
    ASSERT_EQ(pin->SetFormat(&type), S_OK);
    UseCounterSignal(c.sampleRate, c.channels, c.bitsPerSample);
    AttachCounterSignal();
    Connect();
    EXPECT_EQ(pin->Format.BufferBytes, c.bufferBytes);

    ASSERT_EQ(Filter()->Pause(), S_OK);
    EXPECT_TRUE(pin->Streaming);
    ASSERT_EQ(Filter()->Run(0), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(40, kHangGuardMs));
    EXPECT_EQ(sink.endOfStreamCount, 0);
    // A fill that starts while the stop is under way ends the stream as not running,
    // so the end of stream is looked at before the stop.
    ASSERT_EQ(Filter()->Stop(), S_OK);
    EXPECT_FALSE(pin->Streaming);

    const std::vector<BYTE> first = Concatenate(sink.received);
    EXPECT_TRUE(IsCounterRun(first, 0, frameBytes));
    EXPECT_TRUE(TimesFollowTheBytes(sink.received, byteRate));
    for (const auto& sample : sink.received) EXPECT_EQ(sample.bytes.size(), c.bufferBytes);

    // A new run starts its times at 0 again, and the device's bytes go on where they stopped.
    const size_t firstRunSamples = sink.received.size();
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(static_cast<int>(firstRunSamples) + 10, kHangGuardMs));
    ASSERT_EQ(Filter()->Stop(), S_OK);
    const std::vector<TestSinkPin::Received> second(sink.received.begin() + firstRunSamples, sink.received.end());
    // The device stays open between the runs. After 40 samples of 9600 bytes, for example, the
    // second run begins at counter frame 384000 / 4 = 96000.
    EXPECT_TRUE(IsCounterRun(Concatenate(second), first.size() / frameBytes, frameBytes));
    EXPECT_TRUE(TimesFollowTheBytes(second, byteRate));
}

// One byte per frame at 22050 Hz gives 1102.5 bytes for a twentieth of a second, cut to 1102; 32
// bytes per frame at 44100 Hz give exactly 70560.
INSTANTIATE_TEST_SUITE_P(Formats, CapturedStreamTest, testing::Values(
    FormatCase{"Default", 48000, 2, 16, kDefaultBufferBytes},
    // A twentieth of a second that is no whole number of units: each duration is truncated.
    FormatCase{"Mono8Bit22050", 22050, 1, 8, 1102},
    FormatCase{"EightChannels32Bit", 44100, 8, 32, 70560}),
    CaseName());

struct SilenceCase {
    const char* name;
    double seconds;
    DWORD limit;
    size_t silenced;
};

class SilenceTest : public CaptureTest, public testing::WithParamInterface<SilenceCase> {};

// One sample more than the limit is silenced, since the switch goes off at the sample whose count
// passes the limit. 0.075 seconds are 14400 bytes, one whole buffer of 9600, so the limit is 2 and
// three samples are silent; even a duration of 0 silences two.
TEST_P(SilenceTest, SilencesTheFirstSamplesOfARunOverTheirLength) {
    const SilenceCase& c = GetParam();
    UseCounterSignal();
    AttachCounterSignal();
    Connect();
    ASSERT_EQ(pin->SetSilenceDuration(c.seconds), S_OK);
    EXPECT_EQ(pin->SilenceLimit, c.limit);
    ASSERT_EQ(pin->SetSilence(1), S_OK);

    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(static_cast<int>(c.silenced) + 3, kHangGuardMs));
    ASSERT_EQ(Filter()->Stop(), S_OK);

    EXPECT_EQ(pin->SilenceOn, 0u);
    for (size_t i = 0; i < sink.received.size(); ++i) {
        const auto& sample = sink.received[i];
        EXPECT_EQ(sample.bytes.size(), static_cast<size_t>(kDefaultBufferBytes)) << i;
        EXPECT_EQ(IsSilent(sample), i < c.silenced) << i;
    }
    // The silenced bytes were read from the device all the same.
    const std::vector<TestSinkPin::Received> heard(sink.received.begin() + c.silenced, sink.received.end());
    // Three silenced samples, for example, move the counter on by 3 * 9600 / 4 = 7200 frames.
    EXPECT_TRUE(IsCounterRun(Concatenate(heard), c.silenced * kDefaultBufferBytes / 4, 4));
    EXPECT_TRUE(TimesFollowTheBytes(sink.received, 192000));
}

INSTANTIATE_TEST_SUITE_P(Durations, SilenceTest, testing::Values(
    SilenceCase{"LimitTwo", 0.075, 2, 3},
    SilenceCase{"HalfASecond", 0.5, 11, 12},
    SilenceCase{"None", 0.0, 1, 2}),
    CaseName());

// SetSilence does not reset the count, so in the same run it is already past the limit of 2, and
// the switch goes off after a single further sample.
TEST_F(CaptureTest, SilenceSetAgainInTheSameRunSilencesOneMoreSample) {
    UseCounterSignal();
    AttachCounterSignal();
    Connect();
    pin->SilenceLimit = 2;
    ASSERT_EQ(pin->SetSilence(1), S_OK);
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(WaitForSilenceOff(kHangGuardMs));
    ASSERT_TRUE(sink.WaitForReceives(5, kHangGuardMs));

    ASSERT_EQ(pin->SetSilence(1), S_OK);
    ASSERT_TRUE(WaitForSilenceOff(kHangGuardMs));
    const int afterSecond = sink.receiveCount;
    // The switch may go off before its sample reaches the sink, so more samples are awaited to
    // have the silent one among those recorded.
    ASSERT_TRUE(sink.WaitForReceives(afterSecond + 3, kHangGuardMs));
    ASSERT_EQ(Filter()->Stop(), S_OK);

    size_t silent = 0;
    for (size_t i = 3; i < sink.received.size(); ++i) silent += IsSilent(sink.received[i]) ? 1 : 0;
    EXPECT_EQ(silent, 1u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(IsSilent(sink.received[i])) << i;
}

struct ActiveCase {
    const char* name;
    bool enabled;
    bool device;
    HRESULT active;
    HRESULT pause;
    FILTER_STATE stateAfterRun;
};

class ActiveTest : public CaptureTest, public testing::WithParamInterface<ActiveCase> {};

// Capture being disabled is looked at before the device, so both disabled rows give E_NOTIMPL. A
// missing device gives S_FALSE, which the filter takes as success: it pauses and runs, but no
// sample comes.
TEST_P(ActiveTest, NeedsCaptureEnabledAndStreamsOnlyWithADevice) {
    const ActiveCase& c = GetParam();
    UseCounterSignal();
    if (c.device) {
        ASSERT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    }
    ASSERT_EQ(pin->EnableCapture(c.enabled ? 0x80 : 0), S_OK);
    Connect();
    const int threadsBefore = CountProcessThreads();

    EXPECT_EQ(pin->Active(), c.active);
    EXPECT_EQ(pin->Streaming, c.active == S_OK);
    if (c.active == S_OK) {
        ASSERT_TRUE(sink.WaitForReceives(1, kHangGuardMs));
        // Active was called past the filter, so the pin has to be stopped by hand before the
        // filter's own Pause starts it.
        EXPECT_EQ(pin->Deactivate(), S_OK);
    } else {
        // No worker was started.
        EXPECT_EQ(CountProcessThreads(), threadsBefore);
    }

    EXPECT_EQ(Filter()->Pause(), c.pause);
    EXPECT_EQ(Filter()->Run(0), c.pause);
    FILTER_STATE state;
    ASSERT_EQ(Filter()->GetState(0, &state), S_OK);
    EXPECT_EQ(state, c.stateAfterRun);
    ASSERT_EQ(Filter()->Stop(), S_OK);
    if (!c.device) {
        EXPECT_EQ(sink.receiveCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ActiveTest, testing::Values(
    ActiveCase{"EnabledWithDevice", true, true, S_OK, S_OK, State_Running},
    ActiveCase{"EnabledWithoutDevice", true, false, S_FALSE, S_OK, State_Running},
    ActiveCase{"DisabledWithDevice", false, true, E_NOTIMPL, E_NOTIMPL, State_Stopped},
    ActiveCase{"DisabledWithoutDevice", false, false, E_NOTIMPL, E_NOTIMPL, State_Stopped}),
    CaseName());

TEST_F(CaptureTest, AFailedActiveLeavesThePinStoppedAndItsFormatChangeable) {
    FakeAllocator refusing;
    refusing.commitResult = E_OUTOFMEMORY;
    sink.getAllocatorResult = S_OK;
    sink.ownAllocator = ComPtr<IMemAllocator>(&refusing);
    UseDevice(&device);
    Connect();
    ASSERT_EQ(sink.notifiedAllocator.get(), &refusing);

    // Commit's failure comes back through the pin's Active as the result of Pause; Streaming must
    // be clear then, or SetFormat would go on answering VFW_E_NOT_STOPPED.
    EXPECT_EQ(Filter()->Pause(), E_OUTOFMEMORY);
    EXPECT_FALSE(pin->Streaming);
    CMediaTypeRecord mono;
    MakePcmType(&mono, 44100, 1, 16);
    EXPECT_EQ(pin->SetFormat(&mono), S_OK);
    EXPECT_EQ(pin->Format.Channels, 1);
    refusing.commitResult = S_OK;
    EXPECT_EQ(Filter()->Pause(), S_OK);
    EXPECT_TRUE(pin->Streaming);
    ASSERT_TRUE(StopWithin(kHangGuardMs));

    // The allocator is a local of this test, while the pin and the sink belong to the fixture, so
    // both must let go of it before the test returns.
    ASSERT_EQ(pin->Disconnect(), S_OK);
    sink.Disconnect();
    sink.ownAllocator.reset();
    sink.notifiedAllocator.reset();
}

TEST_F(CaptureTest, CaptureSwitchedOffWhileStreamingMattersAtTheNextPause) {
    UseCounterSignal();
    AttachCounterSignal();
    Connect();
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(2, kHangGuardMs));
    ASSERT_EQ(pin->EnableCapture(0), S_OK);
    const int before = sink.receiveCount;
    // EnableCapture only sets the switch, which is read when the pin is activated; the worker goes
    // on.
    EXPECT_TRUE(sink.WaitForReceives(before + 5, kHangGuardMs));
    ASSERT_EQ(Filter()->Stop(), S_OK);
    EXPECT_EQ(Filter()->Pause(), E_NOTIMPL);
}

struct DeviceCase {
    const char* name;
    UINT32 ready;
    UINT32 arrivingPerWait;
    UINT32 overclaim;
    UINT32 firstRequest;  // what the first Read is asked for
    size_t length;        // the first sample's actual length
};

class DeviceBehaviourTest : public CaptureTest, public testing::WithParamInterface<DeviceCase> {};

// A read asks for the smaller of what is ready and what the sample holds, and the sample's length
// is bounded by what was asked for: a claim of 100000 bytes too many still leaves 100. The
// scripted device's bytes count up and wrap at 256, which is what the loop compares.
TEST_P(DeviceBehaviourTest, FirstSampleCarriesWhatTheDeviceCopied) {
    const DeviceCase& c = GetParam();
    device.ready = c.ready;
    device.arrivingPerWait = c.arrivingPerWait;
    device.overclaim = c.overclaim;
    UseDevice(&device);
    Connect();
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(3, kHangGuardMs));
    ASSERT_TRUE(StopWithin(kHangGuardMs));

    ASSERT_FALSE(device.readRequests.empty());
    EXPECT_EQ(device.readRequests[0], c.firstRequest);
    const auto& first = sink.received[0];
    ASSERT_EQ(first.bytes.size(), c.length);
    for (size_t i = 0; i < first.bytes.size(); ++i) ASSERT_EQ(first.bytes[i], static_cast<BYTE>(i));
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(first.end, Duration(c.length, 192000));
    // Every device call came between Lock and Unlock, and no wait held the lock.
    EXPECT_EQ(device.lockDepth, 0);
    EXPECT_FALSE(device.lockedWhileWaiting);
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceBehaviourTest, testing::Values(
    DeviceCase{"MoreReadyThanTheSampleHolds", 2000000000, 0, 0, kDefaultBufferBytes, kDefaultBufferBytes},
    DeviceCase{"ClaimsMoreThanItCopied", 100, 0, 100000, 100, 100},
    // Nothing is ready before the wait: only the wait makes these bytes ready.
    DeviceCase{"DataArrivesDuringTheWait", 0, 4000, 0, 4000, 4000}),
    CaseName());

// Records each sample's whole buffer, not only its actual length.
class WholeBufferSink : public TestSinkPin {
public:
    std::vector<std::vector<BYTE>> buffers;
    std::vector<long> lengths;

    STDMETHODIMP Receive(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        buffers.emplace_back(data, data + sample->GetSize());
        lengths.push_back(sample->GetActualDataLength());
        // Called last, since it counts the sample: once a test has waited for n receives, n
        // buffers are recorded.
        return TestSinkPin::Receive(sample);
    }
};

// From the seventh sample on the buffers come back with old data in them, so only clearing them
// can give zeros. Samples of no bytes do not move the time, which stays at 6 * 500000 units.
TEST_F(CaptureTest, ADeviceWithNothingReadySendsZeroedEmptySamples) {
    WholeBufferSink zeroed;
    // Six full samples fill every buffer of the allocator with data first.
    device.ready = 6 * kDefaultBufferBytes;
    UseDevice(&device);
    ASSERT_EQ(pin->Connect(&zeroed, nullptr), S_OK);
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(zeroed.WaitForReceives(12, kHangGuardMs));
    ASSERT_TRUE(StopWithin(kHangGuardMs));
    ASSERT_EQ(pin->Disconnect(), S_OK);
    // The sink is a local, so the connection is undone here and its reference to the pin dropped
    // before it goes.
    zeroed.Disconnect();
    zeroed.connector.reset();

    EXPECT_GE(device.waitCount, 6);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(zeroed.lengths[i], kDefaultBufferBytes) << i;
    for (size_t i = 6; i < zeroed.received.size(); ++i) {
        EXPECT_EQ(zeroed.lengths[i], 0) << i;
        EXPECT_EQ(zeroed.received[i].start, 6 * kDefaultBufferUnits) << i;
        EXPECT_EQ(zeroed.received[i].end, 6 * kDefaultBufferUnits) << i;
        EXPECT_EQ(zeroed.buffers[i], std::vector<BYTE>(kDefaultBufferBytes, 0)) << i;
    }
}

// A replay's end: what is left is delivered, then the stream ends once, with no zeroed
// samples after it; a live device that has nothing is waited for instead (above).
TEST_F(CaptureTest, ADeviceThatEndsHasItsLastBytesDeliveredAndThenEndsTheStream) {
    // 19300 bytes: two full buffers and a remainder of 100, which goes out as a short sample.
    device.ready = 2 * kDefaultBufferBytes + 100;
    device.endsWhenEmpty = true;
    UseDevice(&device);
    Connect();
    ASSERT_EQ(Filter()->Pause(), S_OK);
    const DWORD start = GetTickCount();
    while (sink.endOfStreamCount == 0 && GetTickCount() - start < kHangGuardMs) Sleep(5);
    // Time for anything that would wrongly follow the end.
    Sleep(50);
    ASSERT_TRUE(StopWithin(kHangGuardMs));

    EXPECT_EQ(sink.endOfStreamCount, 1);
    ASSERT_EQ(sink.received.size(), 3u);
    EXPECT_EQ(sink.received[0].bytes.size(), static_cast<size_t>(kDefaultBufferBytes));
    EXPECT_EQ(sink.received[1].bytes.size(), static_cast<size_t>(kDefaultBufferBytes));
    EXPECT_EQ(sink.received[2].bytes.size(), 100u);
    const std::vector<BYTE> all = Concatenate(sink.received);
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<BYTE>(i)) << i;
    EXPECT_TRUE(TimesFollowTheBytes(sink.received, 192000));
}

TEST_F(CaptureTest, TruncatedDurationsDriftBelowTheExactTimeByAtMostOneUnitPerSample) {
    // 3 bytes last 156.25 units at 192000 bytes per second.
    device.ready = 3;
    device.arrivingPerWait = 3;
    UseDevice(&device);
    Connect();
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(40, kHangGuardMs));
    ASSERT_TRUE(StopWithin(kHangGuardMs));
    EXPECT_TRUE(TimesFollowTheBytes(sink.received, 192000));
    const REFERENCE_TIME n = 40;
    // Each sample lasts 156 units rather than 156.25, so after 40 the end is 6240 and the exact
    // time 6250.
    EXPECT_EQ(sink.received[n - 1].end, 156 * n);
}

// A byte rate of 0 must not be divided by: the samples carry their bytes, but their times stay at
// 0.
TEST_F(CaptureTest, AFormatWithoutAByteRateGivesSamplesWithoutDuration) {
    device.ready = 2000000000;
    UseDevice(&device);
    Connect();
    // Straight into the format model, after the connection: SetFormat refuses a rate of 0.
    CMediaTypeRecord noRate;
    MakePcmType(&noRate, 0, 2, 16);
    ASSERT_EQ(AdoptFormat(pin->Format, noRate), S_OK);
    ASSERT_EQ(pin->Format.ByteRate(), 0u);
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(3, kHangGuardMs));
    ASSERT_TRUE(StopWithin(kHangGuardMs));
    for (const auto& sample : sink.received) {
        EXPECT_EQ(sample.bytes.size(), static_cast<size_t>(kDefaultBufferBytes));
        EXPECT_EQ(sample.start, 0);
        EXPECT_EQ(sample.end, 0);
    }
}

TEST_F(CaptureTest, StopEndsAWaitInTheDevice) {
    device.waitUntilCancelled = true;
    UseDevice(&device);
    Connect();
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(device.WaitForWaiter(kHangGuardMs));
    // Had Deactivate asked for CaptureLock first, the waiting fill would hold it forever.
    ASSERT_TRUE(StopWithin(kHangGuardMs));
    EXPECT_EQ(device.cancelCount, 1);
    // One wait only: the cancelled fill must not start waiting again.
    EXPECT_EQ(device.waitCount, 1);
    EXPECT_FALSE(pin->WaitingForData);
    EXPECT_FALSE(pin->Streaming);
}

// Covers the gap between the fill finding nothing ready and its wait. The device holds the worker
// there, Stop runs on another thread until Streaming is clear, and only then does the worker go
// on; it has to look at Streaming again before it waits.
TEST_F(CaptureTest, AFillThatWouldBeginToWaitAsStopBeginsDoesNotWait) {
    device.waitUntilCancelled = true;
    device.stallNextAvailable = true;
    UseDevice(&device);
    Connect();
    ASSERT_EQ(Filter()->Pause(), S_OK);
    // The worker is in its first fill, with nothing ready, before it waits.
    ASSERT_TRUE(device.WaitForStall(kHangGuardMs));
    HRESULT stopped = E_PENDING;
    bool returned = false;
    {
        BackgroundCall stop([&] { stopped = Filter()->Stop(); });
        const DWORD start = GetTickCount();
        while (pin->Streaming && GetTickCount() - start < kHangGuardMs) Sleep(1);
        device.Resume();
        returned = stop.ReturnedWithin(kHangGuardMs);
        if (!returned) device.WaitForData(0, 0);
    }
    ASSERT_TRUE(returned);
    EXPECT_EQ(stopped, S_OK);
    // No cancellation can reach a wait that begins after Stop looked for one.
    EXPECT_EQ(device.waitCount, 0);
}

// The sink offers an allocator whose Decommit the test holds back.
class GatedStopTest : public CaptureTest {
protected:
    // The allocator is a member here and is destroyed before the base fixture's sink, so the sink
    // has to drop its reference first.
    void TearDown() override {
        CaptureTest::TearDown();
        sink.ownAllocator.reset();
    }
    GatedAllocator allocator;
};

// The abort is seen through the graph: the fill fails with VFW_E_NOT_RUNNING, the worker ends the
// stream and reports EC_ERRORABORT with that code. The filter must be in a graph, as its events go
// there.
TEST_F(GatedStopTest, AFillStartedAfterStopBeganAbortsTheStreamWithAGraphEvent) {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.put_void()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(Filter(), L"capture"), S_OK);
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph.query(IID_IMediaEvent, &events), S_OK);
    sink.getAllocatorResult = S_OK;
    sink.ownAllocator = ComPtr<IMemAllocator>(&allocator);
    UseCounterSignal();
    AttachCounterSignal();
    Connect();
    ASSERT_EQ(sink.notifiedAllocator.get(), &allocator);

    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(3, kHangGuardMs));
    // Stop halts with Streaming clear and the allocator still committed: the worker
    // takes another sample and begins a fill.
    allocator.armed = true;
    HRESULT stopped = E_PENDING;
    bool halted = false, aborted = false;
    {
        BackgroundCall stop([&] { stopped = Filter()->Stop(); });
        halted = allocator.WaitForDecommit(kHangGuardMs);
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        while (halted && !aborted && events->GetEvent(&code, &param1, &param2, kHangGuardMs) == S_OK) {
            if (code == EC_ERRORABORT) {
                aborted = true;
                EXPECT_EQ(static_cast<HRESULT>(param1), VFW_E_NOT_RUNNING);
            }
            events->FreeEventParams(code, param1, param2);
        }
        // Reached whatever the loop found: Decommit waits without a limit, and the stopping thread
        // would otherwise never end.
        allocator.Open();
    }
    ASSERT_TRUE(halted);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(stopped, S_OK);
    EXPECT_EQ(sink.endOfStreamCount, 1);
    ASSERT_EQ(pin->Disconnect(), S_OK);
    sink.Disconnect();
    EXPECT_EQ(graph->RemoveFilter(Filter()), S_OK);
}

// The last Release has to do what Stop would: end the device's wait, finish the worker and close
// the device. It runs on a thread of its own, so that a hang is noticed after a time limit.
TEST(CaptureLifetime, ReleasingAFilterThatWasNeverStoppedEndsAWaitInTheDevice) {
    const LONG objectsBefore = ActiveObjectCount;
    ScriptedDevice device;
    device.waitUntilCancelled = true;
    TestSinkPin sink;
    HRESULT status = S_OK;
    auto* filter = static_cast<COsprelFilter*>(CreateOsprelFilter(nullptr, &status));
    ASSERT_EQ(status, S_OK);
    auto* const base = static_cast<IBaseFilter*>(filter);
    // The filter is created with a count of 0; this is the reference that the Release below gives
    // up.
    base->AddRef();
    auto* pin = static_cast<CHalcyraStream*>(filter->StreamPins[0]);
    // The holder gives back one reference when the pin lets the device go; the test keeps its own,
    // which is the count of 1 at the end.
    device.AddRef();
    ASSERT_TRUE(pin->Device.attach(RecordingDeviceHolder(&device)));
    ASSERT_EQ(pin->EnableCapture(1), S_OK);
    ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK);
    ASSERT_EQ(base->Pause(), S_OK);
    ASSERT_TRUE(device.WaitForWaiter(kHangGuardMs));

    // The sink's reference to the pin would keep the filter alive past the Release below.
    sink.connector.reset();
    ULONG remaining = 1;
    bool released = false;
    {
        BackgroundCall release([&] { remaining = base->Release(); });
        released = release.ReturnedWithin(kHangGuardMs);
        if (!released) device.WaitForData(0, 0);
    }
    ASSERT_TRUE(released);
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
    EXPECT_EQ(device.cancelCount, 1);
    EXPECT_EQ(device.closeCount, 1);
    EXPECT_EQ(device.refCount, 1);
}

}  // namespace
