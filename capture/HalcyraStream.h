// CHalcyraStream, the capture filter's one output pin: it delivers the PCM bytes of the
// attached recording device, stamped with times that follow the byte count.
//
// Overview of operation. A host attaches a device (AttachDevice creates and opens it)
// and switches capture on (EnableCapture); without the switch the filter's Pause
// fails, without a device it succeeds but nothing is delivered. Active, under the
// filter's StateLock, sets Streaming and starts the worker. On the worker, FillSample
// holds CaptureLock while it fills one sample: it reads what the device has ready, or
// waits in the device's WaitForData until something is, and zero-fills the sample if
// there is still nothing; it silences the sample while SilenceOn is set and stamps it
// from StreamTime, the byte count since the worker started, turned into 100 ns units.
// Deactivate, also under StateLock, must end such a wait before it asks for
// CaptureLock: it clears Streaming first, then cancels a wait that WaitingForData
// shows, and a FillSample that sets WaitingForData looks at Streaming again before it
// waits, so one of the two always sees the other. Then it waits for the fill in
// progress by taking CaptureLock, and the stream pin ends the worker. A FillSample that
// starts once Streaming is clear fails with VFW_E_NOT_RUNNING, which ends the stream.
// A device that says no more data will come (the end of a replay) has its last bytes
// delivered, and then FillSample ends the stream.
//
// The format operations run the capture format model under StateLock. SetFormat refuses
// a type that the pin cannot stream before anything changes; a connected pin in a graph
// is connected anew with the graph locked, so that the graph cannot start running
// between the disconnection and the new connection, and a failure brings the old
// connection back. The control interfaces write their fields without a lock; the fields
// that cross threads are atomic.
#pragma once

#include "AttachedDevice.h"
#include "CaptureFormat.h"
#include "HalcyraControl.h"
#include "Handles.h"
#include "StreamPinCore.h"

#include <atomic>

class CHalcyraStream : public CStreamPinCore,
                       public IAMStreamConfig,
                       public ICaptureEnable,
                       public IDeviceAttach,
                       public ISilenceControl {
public:
    // Joins the filter's pin array; status receives the outcome of that.
    CHalcyraStream(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name);
    // Ends a worker still running, then closes and releases the device.
    ~CHalcyraStream() override;

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;
    FORWARD_IUNKNOWN_TO_OWNER()

    // E_NOTIMPL while capture is off; S_FALSE, with no worker, while no device is attached.
    // A failure leaves Streaming clear.
    HRESULT Active() override;
    HRESULT Deactivate() override;

    // S_FALSE, the end of the stream, without a device or once the device has ended.
    HRESULT FillSample(IMediaSample* sample) override;
    HRESULT OnWorkerStart() override;
    HRESULT OnWorkerEnd() override;
    HRESULT OnWorkerPlay() override;

    // The format overrides take no lock: their callers hold StateLock (a connection as
    // FilterLock, ProposeMediaType, SetFormat, GetFormat, Active), except QueryAccept's
    // call of TestMediaType, which reads nothing but the type.
    HRESULT BuildMediaType(CMediaTypeRecord* type) override;
    // Accepts any PCM audio type, also one that differs from the type it offers.
    HRESULT TestMediaType(const AM_MEDIA_TYPE* type) override;
    // Stores the type as ConnectionType, then adopts its format; the adoption's
    // refusal is returned with ConnectionType already stored.
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // IAMStreamConfig
    // VFW_E_TYPE_NOT_ACCEPTED for a type that the pin cannot stream; a failed new
    // connection is reported, with the old connection and format back in place.
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;
    // ICaptureEnable
    HRESULT STDMETHODCALLTYPE EnableCapture(BYTE enable) override;
    // IDeviceAttach
    HRESULT STDMETHODCALLTYPE AttachDevice(DWORD openValue) override;
    // ISilenceControl
    HRESULT STDMETHODCALLTYPE SetSilence(BYTE enable) override;
    HRESULT STDMETHODCALLTYPE SetSilenceDuration(double seconds) override;

    // The format fields and BufferBytes; changed under StateLock only.
    CaptureFormat Format;
    // End time of the last sample, counted from the worker's start; worker only.
    REFERENCE_TIME StreamTime = 0;
    std::atomic<DWORD> SilenceOn{0};
    // Samples handled while SilenceOn was set, since the worker started; worker only.
    DWORD SilenceCount = 0;
    std::atomic<DWORD> SilenceLimit{0};
    std::atomic<bool> CaptureEnabled{false};
    std::atomic<bool> WaitingForData{false};
    // Set from Active to Deactivate; changed under CaptureLock.
    std::atomic<BOOL> Streaming{FALSE};
    CriticalSection CaptureLock;
    // Set once, by a successful AttachDevice, and kept until the pin is destroyed; one
    // reference held. Declared after CaptureLock, so that it goes before the lock does.
    AttachedDevice Device;

protected:
    // Zeroes the filled bytes of a sample while SilenceOn is set, counting the sample
    // against SilenceLimit; worker only.
    void SilenceIfAsked(BYTE* buffer, DWORD filled);

private:
    // Clears Streaming and ends a wait in the device; Deactivate and destruction.
    void StopCapture();
    // Copies what the device has ready, at most size bytes; false when nothing was ready.
    static bool ReadReadyBytes(IRecordingDevice* device, BYTE* buffer, DWORD size, DWORD* filled);
    // Under StateLock: refuses the type or takes it over, unless the pin is to be
    // connected anew with it (needsConnection), which changes nothing yet.
    HRESULT SetFormatInPlace(const CMediaTypeRecord& type, bool* needsConnection);
    // With the graph locked: the pin connected anew with the type's format, or left
    // with the connection and format it had.
    HRESULT ReconnectWithFormat(IFilterGraph* graph, const CMediaTypeRecord& type);
};
