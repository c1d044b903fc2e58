// The recording device object of VNCreateInstance: IRecordingDevice over one source (an
// open value) at a time, run by a feed into the ring, IRecordingStatistics over its
// counters, IRecordingDeviceSetup for what a host sets up before Open,
// IRecordingDiagnostics, which tells why its last Open or GetFormat failed, and
// IRecordingPosition over the ring's position and times. Open and Close run under the
// object's control lock; the read side (Lock, GetAvailable, Read, WaitForData) goes to
// the ring, whose own lock makes it safe against a concurrent Close.
#pragma once

#include "CaptureRing.h"
#include "EnumeratorCache.h"
#include "FeedThread.h"
#include "CounterSink.h"
#include "FrameFeed.h"
#include "DeviceSettings.h"
#include "PacingClock.h"
#include "WasapiEndpoint.h"

#include "ComObject.h"
#include "Handles.h"
#include "VNIntrfc.h"

#include <memory>
#include <string>
#include <vector>

struct SourceEntry {
    UINT32 OpenValue;
    std::wstring Name;
};

// Why an Open or a GetFormat failed.
struct OpenFailure {
    HRESULT Result = S_OK;
    SettingReading Setting;
    WAVEFORMATEXTENSIBLE FileFormat = {};
};

// Never aggregated: VNCreateInstance refuses an outer object.
class RecordingDevice
    : public ComObject<IRecordingDevice, IRecordingStatistics, IRecordingDeviceSetup, IRecordingDiagnostics,
                       IRecordingPosition> {
public:
    // With one reference, owned by the caller.
    explicit RecordingDevice(std::shared_ptr<PacingClock> clock);
    ~RecordingDevice() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

    HRESULT STDMETHODCALLTYPE Open(UINT32 reserved1, UINT32 reserved2, UINT32 openValue) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE GetSourceCount(UINT32* count) override;
    HRESULT STDMETHODCALLTYPE GetSourceInfo(UINT32 index, UINT32* openValue, LPWSTR name, UINT32 nameChars) override;
    HRESULT STDMETHODCALLTYPE GetSourceName(LPWSTR name, UINT32 nameChars) override;
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEXTENSIBLE* format) override;
    HRESULT STDMETHODCALLTYPE GetState(UINT32* state) override;
    HRESULT STDMETHODCALLTYPE GetStatistics(VNRECORDINGSTATISTICS* statistics) override;
    HRESULT STDMETHODCALLTYPE Lock() override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE Flush() override;
    HRESULT STDMETHODCALLTYPE Read(BYTE* buffer, UINT32 byteCount, UINT32 flags, UINT32* bytesRead) override;
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* capacityBytes, UINT32* periodBytes) override;
    HRESULT STDMETHODCALLTYPE GetPosition(UINT64* framesCaptured, INT64* captureTime) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(UINT32* byteCount) override;
    HRESULT STDMETHODCALLTYPE WaitForData(UINT32 wait, UINT32 timeoutMs) override;

    HRESULT STDMETHODCALLTYPE GetStatisticsEx(VNRECORDINGSTATISTICSEX* statistics) override;
    HRESULT STDMETHODCALLTYPE GetLoss(UINT32 index, VNDEVICELOSS* loss) override;
    HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) override;
    HRESULT STDMETHODCALLTYPE OpenEndpoint(LPCWSTR endpointId) override;
    HRESULT STDMETHODCALLTYPE GetEndpointCount(UINT32* count) override;
    HRESULT STDMETHODCALLTYPE GetEndpointInfo(UINT32 index, LPWSTR endpointId, UINT32 idChars, LPWSTR name,
                                              UINT32 nameChars) override;
    HRESULT STDMETHODCALLTYPE SetPeriod(UINT32 periodMs) override;
    HRESULT STDMETHODCALLTYPE CheckFormat(UINT32 openValue, LPCWSTR endpointId, const WAVEFORMATEX* format) override;
    HRESULT STDMETHODCALLTYPE GetSourceFormat(UINT32 openValue, LPCWSTR endpointId,
                                              WAVEFORMATEXTENSIBLE* format) override;
    HRESULT STDMETHODCALLTYPE GetRenderEndpointCount(UINT32* count) override;
    HRESULT STDMETHODCALLTYPE GetRenderEndpointInfo(UINT32 index, LPWSTR endpointId, UINT32 idChars, LPWSTR name,
                                                    UINT32 nameChars) override;
    HRESULT STDMETHODCALLTYPE GetLastFailure(VNSETTINGREPORT* report, LPWSTR value, UINT32 valueChars) override;
    HRESULT STDMETHODCALLTYPE ReadSetting(LPCWSTR setting, VNSETTINGREPORT* report, LPWSTR value,
                                          UINT32 valueChars) override;

    HRESULT STDMETHODCALLTYPE GetStreamPosition(VNSTREAMPOSITION* position) override;

private:
    // Under control_: Open once its arguments are checked.
    HRESULT OpenSource(UINT32 openValue, OpenFailure* failure);
    // Under control_: Open and OpenEndpoint; an empty endpoint identifier means the
    // source of the open value.
    HRESULT OpenSource(UINT32 openValue, const std::wstring& endpointId, OpenFailure* failure);
    HRESULT StartSource(UINT32 openValue, const std::wstring& endpointId, const DeviceSettings& settings,
                        OpenFailure* failure);
    // What a source that Open or OpenEndpoint would start decides about the settings'
    // format, without starting it.
    HRESULT CheckSource(UINT32 openValue, const std::wstring& endpointId, const DeviceSettings& settings,
                        OpenFailure* failure);
    // The endpoints that list gives now, kept for the entries that read them.
    HRESULT RefreshEndpoints(HRESULT (*list)(std::vector<EndpointInfo>*), std::vector<EndpointInfo>* kept,
                             UINT32* count);
    bool IsOpen() const { return feed_ != nullptr || onDemand_ != nullptr; }

    std::shared_ptr<PacingClock> clock_;
    CriticalSection control_;
    CounterSink counts_;
    CaptureRing ring_;
    FeedState state_{VN_STATE_CLOSED};
    // Before the feed: it runs there, and outlives it.
    FeedThread feedThread_;
    // Between the two: used by the feeds on their thread, and let go while the thread
    // still holds the apartment it was made in.
    EnumeratorCache enumerators_;
    std::unique_ptr<FrameFeed> feed_;
    std::unique_ptr<FrameProducer> onDemand_;
    DeviceSettings settings_;
    std::wstring onDemandName_;
    std::vector<SourceEntry> sources_;
    HostSetup host_;
    std::vector<EndpointInfo> endpoints_;
    std::vector<EndpointInfo> renderEndpoints_;
    OpenFailure lastFailure_;  // under control_
};

// The creation that VNCreateInstance performs, with the clock of the caller's choice.
VNINTRFCRESULT CreateDeviceWithClock(REFCLSID clsid, IUnknown* outer, UINT32 value, REFIID iid, void** out,
                                     std::shared_ptr<PacingClock> clock);
