// The input pin of the tool's sink: accepts uncompressed PCM audio, takes the upstream
// pin's allocator (or offers the platform's memory allocator), writes the bytes of
// every sample it receives to the WAV file and measures them.
//
// Overview of operation. The graph's threads connect the pin and change the filter's
// state under the filter's StateLock. The upstream pin's streaming thread calls
// Receive and EndOfStream, which take only the pin's ReceiveLock; state changes take it
// after StateLock, so a Stop returns only once a Receive in progress has finished. The
// pin posts its graph events after it has left ReceiveLock: the graph may hold its own
// lock while it calls Stop, which waits for ReceiveLock.
//
// EC_COMPLETE goes to the graph once per run, while the filter runs (or when it starts
// running): after EndOfStream, when the frame limit is reached, and when the file is
// full. A write failure posts EC_ERRORABORT with the failure.
//
// A measuring host (the benchmark, the reliability tests) uses the pin without a file:
// in count-only mode it counts the bytes and shows each sample to a SampleObserver.
#pragma once

#include "ComPtr.h"
#include "Handles.h"
#include "MediaTypeRecord.h"
#include "PcmFormat.h"
#include "PeakMeter.h"
#include "WavWriter.h"

#include <string>
#include <vector>

class CaptureSink;

struct SinkProgress {
    ULONGLONG Bytes = 0;
    ULONGLONG Frames = 0;
    std::vector<double> Peaks;  // per channel, fraction of full scale
    ULONGLONG FirstAudioTick = 0;  // GetTickCount64 when the first bytes came; 0 before
};

// Told of every sample that the pin takes with S_OK, on the upstream pin's streaming
// thread and outside the pin's locks, so that it may take its time or block. Its answer
// becomes Receive's: S_FALSE asks the upstream pin to send no more.
class SampleObserver {
public:
    virtual HRESULT OnSample(IMediaSample* sample) = 0;

protected:
    ~SampleObserver() = default;
};

class CaptureSinkPin final : public IPin, public IMemInputPin {
public:
    explicit CaptureSinkPin(CaptureSink& filter);

    // Creates the WAV file in the connection's format; connected and stopped only. An
    // existing file of that name stays as it was until the first audio arrives.
    HRESULT OpenOutput(const std::wstring& path);
    // Finalises the file; stopped only. Returns the first failure of the file.
    HRESULT CloseOutput();
    // Closes and removes the file, for a run that wrote nothing; stopped only. S_FALSE
    // when nothing was removed: an existing file that got no audio is left as it was.
    HRESULT DiscardOutput();
    // Brings the file's header up to what it holds now; any state, any thread.
    HRESULT RefreshOutput();
    // Takes samples without a file from now on: counts their bytes, measures nothing,
    // and shows each to the observer (may be null). Stopped, with no file open.
    HRESULT CountOnly(SampleObserver* observer);
    // Frames after which the sink takes no more (0: no limit). Set before running.
    void SetFrameLimit(ULONGLONG frames);
    // The first frames of the file are silence, whatever the samples hold. Set before running.
    void SetLeadingSilence(ULONGLONG frames);
    // Peaks since the start, or with recentPeaks since the previous such call.
    SinkProgress Progress(bool recentPeaks);
    PcmBlock Format();
    // The sink took its last frame: the frame limit or the file size limit was reached.
    bool Finished();
    bool FileFull();
    // The first failure of a write or of a refused sample, S_OK when none.
    HRESULT Failure();

    // Called by the filter under its StateLock; true when EC_COMPLETE is due now.
    bool ChangeStreamState(FILTER_STATE state);

    // IUnknown: the pin lives inside its filter and counts on it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

private:
    enum class PendingEvent { None, Complete, ErrorAbort };

    // Closes the file, or removes it; stopped only.
    HRESULT EndOutput(bool discard);
    // Under StateLock.
    bool Acceptable(const AM_MEDIA_TYPE& type, PcmBlock* format) const;
    // Under ReceiveLock.
    HRESULT TakeSample(IMediaSample* sample, PendingEvent* event);
    // Writes the bytes, those of the leading silence as silence; under ReceiveLock.
    HRESULT WriteBytes(const BYTE* data, DWORD bytes, DWORD* written);
    // True once per run, when EC_COMPLETE is due now.
    bool ClaimCompletion();
    void Post(PendingEvent event, HRESULT failure);

    CaptureSink& filter_;

    // Connection, under the filter's StateLock.
    ComPtr<IPin> peer_;
    CMediaTypeRecord connectionType_;
    CMediaTypeRecord fileType_;  // the type the open file was created for
    ComPtr<IMemAllocator> allocator_;
    ComPtr<IMemAllocator> offeredAllocator_;

    // Streaming, under ReceiveLock.
    CriticalSection receiveLock_;
    FILTER_STATE streamState_ = State_Stopped;
    PcmBlock format_;
    WavWriter writer_;
    PeakMeter meter_;
    ULONGLONG bytes_ = 0;
    ULONGLONG firstAudioTick_ = 0;
    ULONGLONG frameLimit_ = 0;
    ULONGLONG silentFrames_ = 0;
    std::vector<BYTE> silence_;
    bool flushing_ = false;
    bool endOfStream_ = false;
    bool finished_ = false;
    bool completeNotified_ = false;
    HRESULT failure_ = S_OK;
    bool countOnly_ = false;
    SampleObserver* observer_ = nullptr;
};
