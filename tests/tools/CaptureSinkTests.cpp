/*
 * Drives the capture sink through a real platform filter graph and checks the file it writes, its
 * counters, its return codes and the graph events. A hand-made source filter with one output pin
 * stands upstream, and the test itself delivers the samples on its own thread, so each step is
 * deterministic. The usual order is connect, agree on an allocator, open the output, run, deliver,
 * stop, close and read the file. The fixture also counts references and live objects, so a leak in
 * the sink fails the test that caused it.
 */
#include "CaptureSink.h"

#include "ListEnumerator.h"
#include "ToolTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The upstream end of a connection: a pin that answers what the sink and the graph ask
// of a peer, and counts the references they take.
class TestOutputPin : public IPin {
public:
    // The direction is a parameter so that a test can also offer the sink a peer that is itself an
    // input.
    TestOutputPin(IBaseFilter* filter, PIN_DIRECTION direction) : filter_(filter), direction_(direction) {}

    // Starts at 1 for the test's own hold and must be back at 1 when the sink and the graph have
    // let go.
    long refCount = 1;

    // What an output pin's Connect does first, without the allocator part.
    HRESULT ConnectTo(IPin* input, const AM_MEDIA_TYPE* type) {
        const HRESULT hr = input->ReceiveConnection(this, type);
        // The peer is remembered only after the sink agreed, so a refused connection leaves this
        // pin unconnected.
        if (SUCCEEDED(hr)) peer_ = ComPtr<IPin>(input);
        return hr;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IPin) return HandOutInterface(this, out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refCount); }
    // The test owns the object; the count only shows what others did.
    ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&refCount); }

    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override {
        *direction = direction_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override {
        info->pFilter = filter_;
        // PIN_INFO carries a counted filter pointer that the caller has to release, hence the
        // AddRef.
        filter_->AddRef();
        info->dir = direction_;
        std::wcscpy(info->achName, L"Test Output");
        return S_OK;
    }
    // Copies the stored pointer and detaches the copy, so the caller receives a reference of its
    // own while the pin keeps its one. When unconnected the result is null.
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override {
        *pin = ComPtr<IPin>(peer_).detach();
        return *pin != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override {
        // S_FALSE is the usual answer of a pin that was not connected; it is a success code, so a
        // second disconnect does no harm.
        if (!peer_) return S_FALSE;
        peer_.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

private:
    // Not counted, because the pin is a member of this filter and cannot outlive it; a counted
    // pointer would disturb the reference counts the tests compare.
    IBaseFilter* filter_;
    PIN_DIRECTION direction_;
    // Holds a reference to the sink's pin until Disconnect, so both ends must be disconnected
    // before everything can be released.
    ComPtr<IPin> peer_;
};

// The filter that owns the test's upstream pin, so that the graph can order its filters.
// It takes part in state changes and does nothing else: the test delivers the samples.
class TestSourceFilter : public IBaseFilter {
public:
    // The pin stores the address of the unfinished filter and does not call it during
    // construction.
    explicit TestSourceFilter(PIN_DIRECTION direction = PINDIR_OUTPUT) : pin(this, direction) {}

    // Like the pin's count, it shows what others hold; reaching 0 deletes nothing, as the object
    // is a member or a local variable of the test.
    long refCount = 1;
    TestOutputPin pin;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
            return HandOutInterface(this, out);
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refCount); }
    ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&refCount); }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
        *classId = CLSID_NULL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return SetState(State_Stopped); }
    HRESULT STDMETHODCALLTYPE Pause() override { return SetState(State_Paused); }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return SetState(State_Running); }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override {
        *state = state_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override {
        *clock = nullptr;
        return S_OK;
    }
    // Borrows the sink's own enumerator class, so the graph's walk over this filter exercises that
    // class as well.
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override {
        return SinkPinEnumerator::Create(this, {static_cast<IPin*>(&pin)}, pins);
    }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin** found) override {
        *found = nullptr;
        return VFW_E_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override {
        std::wcscpy(info->achName, L"Test Source");
        info->pGraph = graph_;
        // The graph pointer in FILTER_INFO belongs to the caller, who releases it.
        if (graph_ != nullptr) graph_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override {
        // Stored without a reference: the graph already holds its filters, and a reference back
        // would keep both alive in a cycle.
        graph_ = graph;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

private:
    // State changes take effect at once and return S_OK, so this filter never makes the graph wait
    // for a transition.
    HRESULT SetState(FILTER_STATE state) {
        state_ = state;
        return S_OK;
    }

    FILTER_STATE state_ = State_Stopped;
    IFilterGraph* graph_ = nullptr;
};

CMediaTypeRecord PcmType(DWORD rate, WORD channels, WORD bits) {
    CMediaTypeRecord type;
    // EXPECT and not ASSERT, because a fatal gtest check can only stand in a function that returns
    // void.
    EXPECT_EQ(BuildPcmMediaType(rate, channels, bits, &type), S_OK);
    return type;
}

// 16-bit stereo: the left channel peaks at +0x4000, the right at -0x8000.
const std::vector<BYTE> StereoFrames = {0x00, 0x10, 0x00, 0x00, 0x00, 0x40, 0x00, 0xE0,
                                        0x00, 0xF0, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F};

// Builds the expected data of a file from its pieces, in the order given.
std::vector<BYTE> Joined(std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

std::vector<BYTE> DataOf(const std::vector<BYTE>& file, size_t headerBytes) {
    // A file shorter than its header gives an empty result, so the comparison fails cleanly
    // instead of forming an iterator past the end.
    return file.size() < headerBytes ? std::vector<BYTE>() : std::vector<BYTE>(file.begin() + headerBytes, file.end());
}

// 12 bytes of RIFF header, 8 + 16 for the format chunk and 8 for the head of the data chunk make
// 44.
constexpr size_t PlainHeaderBytes = 44;
// The extensible format chunk has 40 bytes instead of 16, which gives 12 + 48 + 8 = 68.
constexpr size_t ExtensibleHeaderBytes = 68;

// Builds a graph with the upstream filter and the sink, not yet connected, for each test. Helpers
// that use ASSERT leave only the helper on a failure, not the test that called it.
class CaptureSinkInGraph : public testing::Test {
protected:
    void SetUp() override {
        // Taken before the first object is created, so TearDown can compare against it and see
        // what is still alive.
        objectsBefore_ = ActiveObjectCount;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph_.put_void()),
                  S_OK);
        ASSERT_EQ(CaptureSink::Create(sink_.put()), S_OK);
        ASSERT_EQ(graph_->AddFilter(sink_.get(), L"WAV Writer"), S_OK);
        ASSERT_EQ(graph_->AddFilter(&upstream_, L"Test Source"), S_OK);
        ASSERT_EQ(graph_.query(IID_IMediaControl, &control_), S_OK);
        ASSERT_EQ(graph_.query(IID_IMediaEvent, &events_), S_OK);
    }

    void TearDown() override {
        // The pointers are tested first because SetUp may have stopped halfway. The graph must
        // stop before its parts are released.
        if (control_) control_->Stop();
        if (allocator_) allocator_->Decommit();
        allocator_.reset();
        events_.reset();
        control_.reset();
        graph_.reset();
        sink_.reset();
        // Valid only after the releases above, the graph's and the sink's in particular, since
        // each of them keeps others alive.
        EXPECT_EQ(ActiveObjectCount, objectsBefore_);
        EXPECT_EQ(upstream_.refCount, 1);
        EXPECT_EQ(upstream_.pin.refCount, 1);
    }

    CaptureSinkPin& Input() { return sink_->Input(); }

    // Calls the pin directly and not through the graph, so the sink's own return code reaches the
    // test.
    HRESULT Connect(const CMediaTypeRecord& type) { return upstream_.pin.ConnectTo(&Input(), &type); }

    // What an output pin does after the connection: the sink's allocator, sized and committed.
    void UseSinkAllocator(long bufferBytes) {
        ASSERT_EQ(Input().GetAllocator(allocator_.put()), S_OK);
        // Four buffers of the given size, aligned to 1 byte, with no prefix.
        ALLOCATOR_PROPERTIES request = {4, bufferBytes, 1, 0};
        ALLOCATOR_PROPERTIES granted = {};
        ASSERT_EQ(allocator_->SetProperties(&request, &granted), S_OK);
        ASSERT_EQ(Input().NotifyAllocator(allocator_.get(), FALSE), S_OK);
        // Committed by the fixture and not by a state change, so GetBuffer also works while the
        // graph is stopped and a refusal then comes from Receive.
        ASSERT_EQ(allocator_->Commit(), S_OK);
    }

    void StartWriting(const CMediaTypeRecord& type, long bufferBytes = 64) {
        // The order matters: OpenOutput is refused without a connection, because the format of the
        // file comes from it.
        ASSERT_EQ(Connect(type), S_OK);
        UseSinkAllocator(bufferBytes);
        ASSERT_EQ(Input().OpenOutput(file_.Path()), S_OK);
    }

    // Sends one sample as the upstream filter would. The bytes must fit into the buffer size given
    // to UseSinkAllocator, 64 by default. A new type attached to the sample announces a format
    // change.
    HRESULT Deliver(const std::vector<BYTE>& bytes, const AM_MEDIA_TYPE* newType = nullptr) {
        ComPtr<IMediaSample> sample;
        // Waits if no buffer is free; the sample goes back to the allocator when the local pointer
        // releases it.
        HRESULT hr = allocator_->GetBuffer(sample.put(), nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, bytes.data(), bytes.size());
        sample->SetActualDataLength(static_cast<long>(bytes.size()));
        if (newType != nullptr) sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(newType));
        return Input().Receive(sample.get());
    }

    // The next event about the stream's end; a long time-out guards against a hang only.
    LONG NextStreamEvent(LONG_PTR* first = nullptr) {
        // Reads past the graph's other events, such as state or clock notices, until one of the
        // three that end a stream. Returns -1 if none arrives within the time-out.
        for (;;) {
            LONG code = 0;
            LONG_PTR p1 = 0;
            LONG_PTR p2 = 0;
            if (FAILED(events_->GetEvent(&code, &p1, &p2, 10000))) return -1;
            // Freed before first is filled, which works because the first parameter of these three
            // codes is a number and not an allocated object.
            events_->FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
                if (first != nullptr) *first = p1;
                return code;
            }
        }
    }

    bool StreamEventPending() {
        LONG code = 0;
        LONG_PTR p1 = 0;
        LONG_PTR p2 = 0;
        // Does not wait: a time-out of 0 takes what is already queued. The events it reads are
        // gone afterwards, including the one it reports.
        while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            events_->FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) return true;
        }
        return false;
    }

    std::vector<BYTE> CloseAndRead() {
        // Stops first so that no sample is under way, then closes the file so that its header and
        // data are complete before they are read.
        EXPECT_EQ(control_->Stop(), S_OK);
        EXPECT_EQ(Input().CloseOutput(), S_OK);
        return ReadFileBytes(file_.Path());
    }

    LONG objectsBefore_ = 0;
    // Declared ahead of the pointers below, so it is destroyed after them; the graph calls into
    // this filter while it lets go of it.
    TestSourceFilter upstream_;
    TempFile file_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<CaptureSink> sink_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEvent> events_;
    ComPtr<IMemAllocator> allocator_;
};

TEST_F(CaptureSinkInGraph, WritesEverySampleAndCompletesAtTheEndOfTheStream) {
    StartWriting(PcmType(48000, 2, 16));
    ASSERT_EQ(control_->Run(), S_OK);
    // Twelve bytes are three frames of 16-bit stereo.
    const std::vector<BYTE> quiet(12, 0);
    EXPECT_EQ(Deliver(quiet), S_OK);
    EXPECT_EQ(Deliver(StereoFrames), S_OK);
    EXPECT_EQ(Deliver(quiet), S_OK);
    // Samples alone must not raise an end event.
    EXPECT_FALSE(StreamEventPending());

    EXPECT_EQ(Input().EndOfStream(), S_OK);
    EXPECT_EQ(NextStreamEvent(), EC_COMPLETE);
    // Once the end of the stream was announced, a further sample is refused and must not reach the
    // counters or the file.
    EXPECT_EQ(Deliver(quiet), VFW_E_SAMPLE_REJECTED_EOS);

    const SinkProgress progress = Input().Progress(false);
    // 12 + 16 + 12 = 40 bytes, and 40 / 4 = 10 frames. The peaks are 0x4000 / 0x8000 = 0.5 on the
    // left and 0x8000 / 0x8000 = 1.0 on the right.
    EXPECT_EQ(progress.Bytes, 40u);
    EXPECT_EQ(progress.Frames, 10u);
    EXPECT_EQ(progress.Peaks, (std::vector<double>{0.5, 1.0}));
    const std::vector<BYTE> file = CloseAndRead();
    ASSERT_EQ(file.size(), PlainHeaderBytes + 40);
    // The format tag follows the 12-byte RIFF header and the 8-byte head of the format chunk.
    EXPECT_EQ(file[20], WAVE_FORMAT_PCM);
    EXPECT_EQ(DataOf(file, PlainHeaderBytes), Joined({quiet, StereoFrames, quiet}));
}

TEST_F(CaptureSinkInGraph, RefreshesTheHeaderWhileRunningAndDiscardsWhenStopped) {
    StartWriting(PcmType(48000, 2, 16));
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(Deliver(StereoFrames), S_OK);
    // The header is brought up to date while the file stays open, so a reader sees a complete WAV
    // file in the middle of a capture.
    ASSERT_EQ(Input().RefreshOutput(), S_OK);
    const std::vector<BYTE> file = ReadFileBytes(file_.Path());
    ASSERT_EQ(file.size(), PlainHeaderBytes + StereoFrames.size());
    EXPECT_EQ(file[40], StereoFrames.size());   // the data chunk's size
    // Deleting the file is refused while samples may still arrive.
    EXPECT_EQ(Input().DiscardOutput(), VFW_E_NOT_STOPPED);
    ASSERT_EQ(control_->Stop(), S_OK);
    EXPECT_EQ(Input().DiscardOutput(), S_OK);
    EXPECT_EQ(GetFileAttributesW(file_.Path().c_str()), INVALID_FILE_ATTRIBUTES);
    // Nothing is open after the discard, so a refresh has nothing to do and says so with S_FALSE.
    EXPECT_EQ(Input().RefreshOutput(), S_FALSE);
}

// The silence is counted in frames, whatever the samples' sizes: exact to the frame.
TEST_F(CaptureSinkInGraph, SilencesTheLeadingFramesExactly) {
    StartWriting(PcmType(48000, 2, 16));
    Input().SetLeadingSilence(5);
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(Deliver(StereoFrames), S_OK);  // four frames
    EXPECT_EQ(Deliver(StereoFrames), S_OK);
    // Silenced frames count like others: the time line keeps its length and only the content
    // changes.
    EXPECT_EQ(Input().Progress(false).Frames, 8u);
    EXPECT_NE(Input().Progress(false).FirstAudioTick, 0u);
    const std::vector<BYTE> file = CloseAndRead();
    // Five frames are 20 bytes: the whole first sample and the first frame of the second. The
    // second sample goes on from its byte 4.
    EXPECT_EQ(DataOf(file, PlainHeaderBytes),
              Joined({std::vector<BYTE>(20, 0), std::vector<BYTE>(StereoFrames.begin() + 4, StereoFrames.end())}));
}

TEST_F(CaptureSinkInGraph, SilencesUnsignedSamplesAtTheirMiddle) {
    StartWriting(PcmType(8000, 1, 8));
    Input().SetLeadingSilence(3);
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(Deliver({0x00, 0xFF, 0x10, 0x20}), S_OK);
    // 8-bit samples are unsigned with 0x80 as their zero, so zero bytes would be a full negative
    // swing. Three frames become 0x80 and the fourth stays.
    EXPECT_EQ(DataOf(CloseAndRead(), PlainHeaderBytes), (std::vector<BYTE>{0x80, 0x80, 0x80, 0x20}));
}

TEST_F(CaptureSinkInGraph, AnExistingFileStaysAsItWasWhenNoAudioArrives) {
    const std::vector<BYTE> before = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(WriteFileBytes(file_.Path(), before));
    StartWriting(PcmType(48000, 2, 16));
    ASSERT_EQ(control_->Run(), S_OK);
    // Opening the output and running do not touch a file that exists; it may be replaced only when
    // audio arrives.
    EXPECT_EQ(ReadFileBytes(file_.Path()), before);
    // A tick of 0 stands for no audio so far.
    EXPECT_EQ(Input().Progress(false).FirstAudioTick, 0u);
    ASSERT_EQ(control_->Stop(), S_OK);
    // S_FALSE and the unchanged file show that a discard deletes only what this capture wrote.
    EXPECT_EQ(Input().DiscardOutput(), S_FALSE);
    EXPECT_EQ(ReadFileBytes(file_.Path()), before);
}

TEST_F(CaptureSinkInGraph, WritesAnExtensibleFileAndMeasures24BitSamples) {
    StartWriting(PcmType(44100, 2, 24));
    ASSERT_EQ(control_->Run(), S_OK);
    const std::vector<BYTE> frames = {0x00, 0x00, 0x20, 0x00, 0x00, 0xC0, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00};
    EXPECT_EQ(Deliver(frames), S_OK);
    // 24-bit samples are measured against 2^23 = 8388608. The left channel holds 0x200000 and
    // 0x7FFFFF; the right holds 0xC00000, which is -0x400000 and gives 0.5.
    EXPECT_EQ(Input().Progress(false).Peaks, (std::vector<double>{0x7FFFFF / 8388608.0, 0.5}));
    EXPECT_EQ(Input().Format().Extensible, true);
    const std::vector<BYTE> file = CloseAndRead();
    ASSERT_EQ(file.size(), ExtensibleHeaderBytes + frames.size());
    EXPECT_EQ(file[16], 40);                         // the format chunk's size
    // Numbers in a WAV file are little-endian, so the low byte comes first.
    EXPECT_EQ(file[20] | file[21] << 8, 0xFFFE);     // WAVE_FORMAT_EXTENSIBLE
    EXPECT_EQ(DataOf(file, ExtensibleHeaderBytes), frames);
}

TEST_F(CaptureSinkInGraph, StopsTakingAtTheFrameLimitAndCompletes) {
    StartWriting(PcmType(48000, 2, 16));
    // The limit falls inside the second sample: four frames from the first and one from the
    // second.
    Input().SetFrameLimit(5);
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(Deliver(StereoFrames), S_OK);  // four frames
    EXPECT_FALSE(Input().Finished());
    // S_FALSE tells the upstream side to send no more, although part of this sample was taken.
    EXPECT_EQ(Deliver(StereoFrames), S_FALSE);  // the fifth fits
    EXPECT_TRUE(Input().Finished());
    EXPECT_EQ(NextStreamEvent(), EC_COMPLETE);
    EXPECT_EQ(Deliver(StereoFrames), S_FALSE);
    // Reaching the limit has already completed the stream, so an end announced afterwards must not
    // raise a second event.
    EXPECT_EQ(Input().EndOfStream(), S_OK);
    EXPECT_FALSE(StreamEventPending());
    EXPECT_EQ(Input().Progress(false).Frames, 5u);
    // Tells the chosen limit apart from a file that can grow no further.
    EXPECT_FALSE(Input().FileFull());
    const std::vector<BYTE> file = CloseAndRead();
    EXPECT_EQ(DataOf(file, PlainHeaderBytes),
              Joined({StereoFrames, std::vector<BYTE>(StereoFrames.begin(), StereoFrames.begin() + 4)}));
}

TEST_F(CaptureSinkInGraph, AnEndOfStreamWhilePausedCompletesWhenTheGraphRuns) {
    StartWriting(PcmType(48000, 2, 16));
    ASSERT_EQ(control_->Pause(), S_OK);
    // A paused sink takes samples and does not hold the delivering thread, or this single-threaded
    // test would hang here.
    EXPECT_EQ(Deliver(StereoFrames), S_OK);
    EXPECT_EQ(Input().EndOfStream(), S_OK);
    // The end is remembered during the pause and reported by the next Run, since a graph completes
    // only while it runs.
    EXPECT_FALSE(StreamEventPending());
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(NextStreamEvent(), EC_COMPLETE);
    EXPECT_EQ(DataOf(CloseAndRead(), PlainHeaderBytes), StereoFrames);
}

TEST_F(CaptureSinkInGraph, AFlushDiscardsAndClearsTheEndOfStream) {
    StartWriting(PcmType(48000, 2, 16));
    ASSERT_EQ(control_->Run(), S_OK);
    const std::vector<BYTE> first(8, 0x11);
    const std::vector<BYTE> flushed(8, 0x22);
    const std::vector<BYTE> after(8, 0x33);
    EXPECT_EQ(Deliver(first), S_OK);
    EXPECT_EQ(Input().BeginFlush(), S_OK);
    // Between BeginFlush and EndFlush samples are dropped, and S_FALSE is not an error.
    EXPECT_EQ(Deliver(flushed), S_FALSE);
    // An end of stream inside the flush belongs to the dropped data, so it must neither raise an
    // event nor block the samples after the flush.
    EXPECT_EQ(Input().EndOfStream(), S_OK);
    EXPECT_EQ(Input().EndFlush(), S_OK);
    EXPECT_FALSE(StreamEventPending());
    EXPECT_EQ(Deliver(after), S_OK);
    EXPECT_EQ(Input().EndOfStream(), S_OK);
    EXPECT_EQ(NextStreamEvent(), EC_COMPLETE);
    EXPECT_EQ(DataOf(CloseAndRead(), PlainHeaderBytes), Joined({first, after}));
}

TEST_F(CaptureSinkInGraph, TakesNothingWhileStoppedAndCompletesOncePerRun) {
    StartWriting(PcmType(48000, 2, 16));
    // Buffers are available, as the allocator is committed, so this code comes from the sink
    // itself.
    EXPECT_EQ(Deliver(StereoFrames), VFW_E_WRONG_STATE);
    EXPECT_EQ(Input().EndOfStream(), VFW_E_WRONG_STATE);
    // The second round shows that Stop clears the end of the stream: samples are taken again and a
    // new completion is sent.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(control_->Run(), S_OK);
        EXPECT_EQ(Deliver(StereoFrames), S_OK) << "run " << run;
        EXPECT_EQ(Input().EndOfStream(), S_OK);
        EXPECT_EQ(NextStreamEvent(), EC_COMPLETE) << "run " << run;
        // A repeated end in the same run is accepted but raises no second event.
        EXPECT_EQ(Input().EndOfStream(), S_OK);
        EXPECT_FALSE(StreamEventPending());
        ASSERT_EQ(control_->Stop(), S_OK);
    }
    // The file stays open across Stop and Run, and the second run appends to the first.
    EXPECT_EQ(DataOf(CloseAndRead(), PlainHeaderBytes), Joined({StereoFrames, StereoFrames}));
}

TEST_F(CaptureSinkInGraph, AFailedWriteAbortsTheGraphWithTheFailure) {
    const wchar_t pipeName[] = L"\\\\.\\pipe\\halcyra-capture-sink-test";
    // A pipe stands in for a disk that fails on demand. Its 64 KB buffer takes the header and the
    // first sample although nobody reads them.
    const HANDLE reader = CreateNamedPipeW(pipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 65536, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_EQ(Connect(PcmType(48000, 2, 16)), S_OK);
    UseSinkAllocator(64);
    ASSERT_EQ(Input().OpenOutput(pipeName), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(Deliver(StereoFrames), S_OK);
    // With the reading end closed, the next write fails with ERROR_NO_DATA.
    CloseHandle(reader);

    const HRESULT broken = HRESULT_FROM_WIN32(ERROR_NO_DATA);
    EXPECT_EQ(Deliver(StereoFrames), broken);
    LONG_PTR failure = 0;
    // The graph learns of the failure through an event whose first parameter is the HRESULT.
    EXPECT_EQ(NextStreamEvent(&failure), EC_ERRORABORT);
    EXPECT_EQ(static_cast<HRESULT>(failure), broken);
    EXPECT_EQ(Input().Failure(), broken);
    // The failure sticks: later samples get the same code, and the graph is not told again.
    EXPECT_EQ(Deliver(StereoFrames), broken);
    EXPECT_FALSE(StreamEventPending());
    // The sample that could not be written is not counted.
    EXPECT_EQ(Input().Progress(false).Bytes, StereoFrames.size());
    ASSERT_EQ(control_->Stop(), S_OK);
    // Closing reports the failure too, so a caller that checks only this result still learns that
    // the file is incomplete.
    EXPECT_EQ(Input().CloseOutput(), broken);
}

// Counts the samples it is shown and answers with what the test says.
class CountingObserver : public SampleObserver {
public:
    // Read on every sample, so a test can change the answer between two deliveries.
    HRESULT answer = S_OK;
    std::vector<long> lengths;

    HRESULT OnSample(IMediaSample* sample) override {
        // Records lengths and not pointers, because the sample goes back to the allocator after
        // the call.
        lengths.push_back(sample->GetActualDataLength());
        return answer;
    }
};

TEST_F(CaptureSinkInGraph, CountsWithoutAFileAndShowsEverySampleToTheObserver) {
    ASSERT_EQ(Connect(PcmType(48000, 2, 16)), S_OK);
    UseSinkAllocator(64);
    CountingObserver observer;
    ASSERT_EQ(Input().CountOnly(&observer), S_OK);
    // Counting and writing exclude each other: once counting is chosen, no file can be opened.
    EXPECT_EQ(Input().OpenOutput(file_.Path()), E_UNEXPECTED);
    ASSERT_EQ(control_->Run(), S_OK);
    // The mode can be changed only while stopped.
    EXPECT_EQ(Input().CountOnly(&observer), VFW_E_NOT_STOPPED);
    EXPECT_EQ(Deliver(StereoFrames), S_OK);
    EXPECT_EQ(Deliver(std::vector<BYTE>(12, 0)), S_OK);
    observer.answer = S_FALSE;
    // The observer's answer is passed back upstream, but it does not finish the stream, as
    // Finished shows below.
    EXPECT_EQ(Deliver(StereoFrames), S_FALSE);

    EXPECT_EQ(observer.lengths, (std::vector<long>{16, 12, 16}));
    const SinkProgress progress = Input().Progress(false);
    // 16 + 12 + 16 = 44 bytes, or 11 frames; the sample answered with S_FALSE counts as well.
    EXPECT_EQ(progress.Bytes, 44u);
    EXPECT_EQ(progress.Frames, 11u);
    // Peaks are not measured in this mode, though there is still one entry for each channel:
    // StereoFrames would otherwise give 0.5 and 1.0.
    EXPECT_EQ(progress.Peaks, (std::vector<double>{0.0, 0.0}));
    EXPECT_FALSE(Input().FileFull());
    EXPECT_FALSE(Input().Finished());
    // Stops here, while the observer on the test's stack still exists, and not only in TearDown.
    EXPECT_EQ(control_->Stop(), S_OK);
}

TEST_F(CaptureSinkInGraph, CountsOnlyWithNoFileOpen) {
    StartWriting(PcmType(48000, 2, 16));
    // The reverse of the previous test: an open file rules out counting, with or without an
    // observer.
    EXPECT_EQ(Input().CountOnly(nullptr), E_UNEXPECTED);
}

TEST_F(CaptureSinkInGraph, ASampleInAnotherFormatIsRefusedAndAbortsTheGraph) {
    StartWriting(PcmType(48000, 2, 16));
    ASSERT_EQ(control_->Run(), S_OK);
    const CMediaTypeRecord same = PcmType(48000, 2, 16);
    // An attached type that equals the connected one is no change and passes.
    EXPECT_EQ(Deliver(StereoFrames, &same), S_OK);
    const CMediaTypeRecord other = PcmType(44100, 2, 16);
    // A WAV file has one format for its whole length, so a real change is refused and ends the
    // capture.
    EXPECT_EQ(Deliver(StereoFrames, &other), VFW_E_TYPE_NOT_ACCEPTED);
    LONG_PTR failure = 0;
    EXPECT_EQ(NextStreamEvent(&failure), EC_ERRORABORT);
    EXPECT_EQ(static_cast<HRESULT>(failure), VFW_E_TYPE_NOT_ACCEPTED);
    // The file keeps what came before the refused sample.
    EXPECT_EQ(DataOf(CloseAndRead(), PlainHeaderBytes), StereoFrames);
}

TEST_F(CaptureSinkInGraph, ConnectsOnlyWhileStoppedAndUnconnected) {
    const CMediaTypeRecord type = PcmType(48000, 2, 16);
    ASSERT_EQ(Connect(type), S_OK);
    // The sink holds its peer with exactly one reference.
    EXPECT_EQ(upstream_.pin.refCount, 2);
    // The refused second connection must leave the first one in place, as the checks below
    // confirm.
    EXPECT_EQ(Connect(type), VFW_E_ALREADY_CONNECTED);

    ComPtr<IPin> peer;
    ASSERT_EQ(Input().ConnectedTo(peer.put()), S_OK);
    EXPECT_EQ(peer.get(), static_cast<IPin*>(&upstream_.pin));
    peer.reset();
    AM_MEDIA_TYPE connected;
    ASSERT_EQ(Input().ConnectionMediaType(&connected), S_OK);
    EXPECT_TRUE(type == connected);
    // ConnectionMediaType hands out a copy with its own format block, which the caller frees.
    ClearMediaType(&connected);

    ASSERT_EQ(control_->Pause(), S_OK);
    EXPECT_EQ(Input().Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(Input().OpenOutput(file_.Path()), VFW_E_NOT_STOPPED);
    ASSERT_EQ(control_->Stop(), S_OK);
    EXPECT_EQ(Input().Disconnect(), S_OK);
    // Each end drops its own side of the connection; the sink's Disconnect does not reach the
    // peer.
    EXPECT_EQ(upstream_.pin.Disconnect(), S_OK);
    EXPECT_EQ(upstream_.pin.refCount, 1);
    EXPECT_EQ(Input().Disconnect(), S_FALSE);
    EXPECT_EQ(Input().ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer.get(), nullptr);
    EXPECT_EQ(Input().ConnectionMediaType(&connected), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Input().OpenOutput(file_.Path()), VFW_E_NOT_CONNECTED);

    // Pausing works without a connection, which isolates the state as the reason for the refusal
    // that follows.
    ASSERT_EQ(control_->Pause(), S_OK);
    EXPECT_EQ(Connect(type), VFW_E_NOT_STOPPED);
    EXPECT_EQ(upstream_.pin.refCount, 1);
}

TEST_F(CaptureSinkInGraph, AnOpenFileKeepsItsFormatAcrossReconnections) {
    StartWriting(PcmType(48000, 2, 16));
    // IFilterGraph::Disconnect handles one pin, so a connection takes two calls.
    ASSERT_EQ(graph_->Disconnect(&Input()), S_OK);
    ASSERT_EQ(graph_->Disconnect(&upstream_.pin), S_OK);
    const CMediaTypeRecord other = PcmType(48000, 1, 16);
    EXPECT_EQ(Input().QueryAccept(&other), S_FALSE);
    // Mono would not match the header of the stereo file that is still open, so the type is
    // refused although the sink could write it.
    EXPECT_EQ(Connect(other), VFW_E_TYPE_NOT_ACCEPTED);
    const CMediaTypeRecord same = PcmType(48000, 2, 16);
    EXPECT_EQ(Connect(same), S_OK);
    ASSERT_EQ(graph_->Disconnect(&Input()), S_OK);
    ASSERT_EQ(graph_->Disconnect(&upstream_.pin), S_OK);
    ASSERT_EQ(Input().CloseOutput(), S_OK);
    // Closing the file lifts the restriction.
    EXPECT_EQ(Connect(other), S_OK);
}

TEST_F(CaptureSinkInGraph, AnUnwritablePathFailsToOpenAndNothingIsTaken) {
    ASSERT_EQ(Connect(PcmType(48000, 2, 16)), S_OK);
    UseSinkAllocator(64);
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // The temporary path ends with a backslash, so the name is simply appended; the folder in
    // between does not exist.
    EXPECT_EQ(Input().OpenOutput(std::wstring(folder) + L"no such folder\\out.wav"),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    ASSERT_EQ(control_->Run(), S_OK);
    // The graph can run without an output, but the sink then refuses samples instead of dropping
    // them unnoticed.
    EXPECT_EQ(Deliver(StereoFrames), VFW_E_WRONG_STATE);
}

TEST_F(CaptureSinkInGraph, OffersThePlatformAllocatorAndTakesTheOneItIsGiven) {
    ASSERT_EQ(Connect(PcmType(48000, 2, 16)), S_OK);
    ComPtr<IMemAllocator> offered;
    ASSERT_EQ(Input().GetAllocator(offered.put()), S_OK);
    ComPtr<IMemAllocator> again;
    ASSERT_EQ(Input().GetAllocator(again.put()), S_OK);
    // The sink keeps one allocator and offers it again, so repeated questions do not create more.
    EXPECT_EQ(offered.get(), again.get());
    ALLOCATOR_PROPERTIES properties = {};
    EXPECT_EQ(Input().GetAllocatorRequirements(&properties), E_NOTIMPL);
    EXPECT_EQ(Input().NotifyAllocator(nullptr, FALSE), E_POINTER);
    ComPtr<IMemAllocator> own;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, own.put_void()),
              S_OK);
    // The upstream side decides: it may use an allocator the sink never offered.
    EXPECT_EQ(Input().NotifyAllocator(own.get(), TRUE), S_OK);
    // S_FALSE promises upstream that Receive does not block.
    EXPECT_EQ(Input().ReceiveCanBlock(), S_FALSE);
}

TEST_F(CaptureSinkInGraph, DescribesItsPinAndItself) {
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(sink_->EnumPins(pins.put()), S_OK);
    IPin* fetched[2] = {};
    ULONG count = 0;
    // Asking for more pins than there are returns those that exist, with S_FALSE and the true
    // count.
    EXPECT_EQ(pins->Next(2, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(fetched[0], static_cast<IPin*>(&Input()));
    fetched[0]->Release();
    EXPECT_EQ(pins->Next(1, fetched, nullptr), S_FALSE);
    // The count may be left out only when a single pin is asked for, since the caller could not
    // otherwise know how many came.
    EXPECT_EQ(pins->Next(2, fetched, nullptr), E_INVALIDARG);
    EXPECT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(1), S_OK);
    EXPECT_EQ(pins->Skip(1), S_FALSE);
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(pins->Reset(), S_OK);
    ASSERT_EQ(pins->Clone(clone.put()), S_OK);
    ComPtr<IPin> first;
    // The clone starts where the original stands, here at the beginning.
    EXPECT_EQ(clone->Next(1, first.put(), nullptr), S_OK);

    ComPtr<IPin> found;
    EXPECT_EQ(sink_->FindPin(L"Input", found.put()), S_OK);
    EXPECT_EQ(found.get(), first.get());
    EXPECT_EQ(sink_->FindPin(L"Output", found.put()), VFW_E_NOT_FOUND);
    LPWSTR id = nullptr;
    ASSERT_EQ(Input().QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"Input");
    CoTaskMemFree(id);
    PIN_INFO pinInfo = {};
    ASSERT_EQ(Input().QueryPinInfo(&pinInfo), S_OK);
    EXPECT_EQ(pinInfo.pFilter, static_cast<IBaseFilter*>(sink_.get()));
    EXPECT_EQ(pinInfo.dir, PINDIR_INPUT);
    EXPECT_STREQ(pinInfo.achName, L"Input");
    pinInfo.pFilter->Release();
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(Input().QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(Input().EnumMediaTypes(types.put()), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    // The list is there but empty: the sink names no preferred types and leaves the proposal to
    // the upstream pin.
    EXPECT_EQ(types->Next(1, &type, &count), S_FALSE);
    EXPECT_EQ(count, 0u);

    FILTER_INFO filterInfo = {};
    ASSERT_EQ(sink_->QueryFilterInfo(&filterInfo), S_OK);
    EXPECT_STREQ(filterInfo.achName, L"WAV Writer");
    ComPtr<IFilterGraph> graph;
    // QueryFilterInfo returned a counted pointer, and attach takes that reference over so that it
    // is released with the variable.
    graph.attach(filterInfo.pGraph);
    ComPtr<IFilterGraph> ours;
    // COM objects are compared through the same interface, so the graph is asked for IFilterGraph
    // first.
    ASSERT_EQ(graph_.query(IID_IFilterGraph, &ours), S_OK);
    EXPECT_EQ(graph.get(), ours.get());
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_EQ(sink_.query(IID_IAMFilterMiscFlags, &flags), S_OK);
    // Marks the sink as a renderer, one of the filters whose EC_COMPLETE the graph waits for.
    EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_RENDERER));
    CLSID classId = {};
    EXPECT_EQ(sink_->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_HalcyraCaptureSink);
    ComPtr<IMemInputPin> memInput;
    EXPECT_EQ(first.query(IID_IMemInputPin, &memInput), S_OK);
    ComPtr<IUnknown> unknown;
    // The pin and its filter are separate COM objects, so the pin must not answer for the filter's
    // interface.
    EXPECT_EQ(first.query(IID_IBaseFilter, &unknown), E_NOINTERFACE);
}

struct RefusedType {
    const char* Label;
    CMediaTypeRecord Type;
};

void PrintTo(const RefusedType& value, std::ostream* out) { *out << value.Label; }

// Starts from a valid PCM type and breaks one thing, so the refusal can be traced to that change.
// The callback is a plain function pointer, which a lambda without captures converts to.
RefusedType Changed(const char* label, WORD channels, WORD bits, void (*change)(CMediaTypeRecord&)) {
    RefusedType refused{label, PcmType(48000, channels, bits)};
    change(refused.Type);
    return refused;
}

// Views the format block as the extensible structure. The Format part may be used for any row;
// SubFormat and Samples lie beyond a plain block, so the rows that touch them start from 32 or 24
// bits.
WAVEFORMATEXTENSIBLE& Wave(CMediaTypeRecord& type) { return *reinterpret_cast<WAVEFORMATEXTENSIBLE*>(type.pbFormat); }

class CaptureSinkRefuses : public CaptureSinkInGraph, public testing::WithParamInterface<RefusedType> {};

TEST_P(CaptureSinkRefuses, TypesItCannotWrite) {
    // QueryAccept and ReceiveConnection must agree, or an upstream pin would pick a type that the
    // connection then refuses.
    EXPECT_EQ(Input().QueryAccept(&GetParam().Type), S_FALSE);
    EXPECT_EQ(Connect(GetParam().Type), VFW_E_TYPE_NOT_ACCEPTED);
    // A refused connection keeps no reference to the peer and leaves the pin unconnected.
    EXPECT_EQ(upstream_.pin.refCount, 1);
    ComPtr<IPin> peer;
    EXPECT_EQ(Input().ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
}

// The short blocks change only cbFormat, the stated size: 14 bytes end just before wBitsPerSample,
// and 30 bytes end inside SubFormat, which runs from byte 24 to 40. The sink has to check the size
// before it reads those fields.
INSTANTIATE_TEST_SUITE_P(
    CaptureSink, CaptureSinkRefuses,
    testing::Values(
        Changed("video", 2, 16, [](CMediaTypeRecord& t) { t.majortype = MEDIATYPE_Video; }),
        Changed("another format type", 2, 16, [](CMediaTypeRecord& t) { t.formattype = FORMAT_VideoInfo; }),
        Changed("float samples", 2, 32, [](CMediaTypeRecord& t) { Wave(t).SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT; }),
        Changed("a float tag", 2, 16, [](CMediaTypeRecord& t) { Wave(t).Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT; }),
        Changed("12-bit samples", 2, 16, [](CMediaTypeRecord& t) { Wave(t).Format.wBitsPerSample = 12; }),
        Changed("nine channels", 8, 16, [](CMediaTypeRecord& t) { Wave(t).Format.nChannels = 9; }),
        Changed("a wrong block alignment", 2, 16, [](CMediaTypeRecord& t) { Wave(t).Format.nBlockAlign = 3; }),
        Changed("no sample rate", 2, 16, [](CMediaTypeRecord& t) { Wave(t).Format.nSamplesPerSec = 0; }),
        Changed("a short block", 2, 16, [](CMediaTypeRecord& t) { t.cbFormat = 14; }),
        Changed("a short extensible block", 6, 16, [](CMediaTypeRecord& t) { t.cbFormat = 30; }),
        Changed("more valid bits than the container", 2, 24,
                [](CMediaTypeRecord& t) { Wave(t).Samples.wValidBitsPerSample = 32; })));

TEST_F(CaptureSinkInGraph, RefusesAConnectorThatIsNoOutput) {
    // A separate filter outside the graph, whose pin claims to be an input like the sink's own.
    TestSourceFilter wrongWay(PINDIR_INPUT);
    const CMediaTypeRecord type = PcmType(48000, 2, 16);
    EXPECT_EQ(wrongWay.pin.ConnectTo(&Input(), &type), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(wrongWay.pin.refCount, 1);
    EXPECT_EQ(Input().ReceiveConnection(nullptr, &type), E_POINTER);
    EXPECT_EQ(Input().ReceiveConnection(&upstream_.pin, nullptr), E_POINTER);
    // An input pin does not start a connection; that is the part of the output pin.
    EXPECT_EQ(Input().Connect(&upstream_.pin, &type), E_UNEXPECTED);
}

}  // namespace
