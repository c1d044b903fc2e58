#include <initguid.h>

#include "RecordingDevice.h"

#include "AllocationGuard.h"
#include "EndpointFeed.h"
#include "LoopbackEndpoint.h"
#include "PacedFeed.h"
#include "ReferenceTime.h"
#include "RequestedFormat.h"
#include "Results.h"
#include "SignalGenerator.h"
#include "WasapiEndpoint.h"
#include "WavReader.h"

#include <cwchar>
#include <new>

namespace {

const HRESULT kNoMoreItems = HResultFromWin32(ERROR_NO_MORE_ITEMS);
const HRESULT kBufferTooSmall = HResultFromWin32(ERROR_INSUFFICIENT_BUFFER);

HRESULT CopyName(const std::wstring& text, LPWSTR name, UINT32 nameChars) {
    RETURN_HR_IF_NULL(E_POINTER, name);
    if (nameChars <= text.size()) {
        if (nameChars > 0) name[0] = L'\0';
        return kBufferTooSmall;
    }
    wmemcpy(name, text.c_str(), text.size() + 1);
    return S_OK;
}

std::wstring Clipped(std::wstring text) {
    if (text.size() >= VN_MAX_NAME) text.resize(VN_MAX_NAME - 1);
    return text;
}

std::wstring SignalName(const DeviceSettings& settings) {
    if (settings.Signal == SignalKind::Counter) return L"Test signal (frame counter)";
    return L"Test signal (sine " + std::to_wstring(settings.SignalFrequency) + L" Hz, " +
           std::to_wstring(settings.SignalLevel) + L" dBFS)";
}

void CopySettingName(const wchar_t* text, WCHAR (&name)[VN_MAX_SETTING_NAME]) {
    name[0] = L'\0';
    if (text != nullptr) wcsncpy(name, text, VN_MAX_SETTING_NAME - 1);
    name[VN_MAX_SETTING_NAME - 1] = L'\0';
}

HRESULT CopyEndpointInfo(const std::vector<EndpointInfo>& endpoints, UINT32 index, LPWSTR endpointId, UINT32 idChars,
                         LPWSTR name, UINT32 nameChars) {
    RETURN_HR_IF(E_POINTER, endpointId == nullptr || name == nullptr);
    HRESULT copied = kNoMoreItems;
    if (index < endpoints.size()) {
        copied = CopyName(endpoints[index].Id, endpointId, idChars);
        if (SUCCEEDED(copied)) copied = CopyName(endpoints[index].Name, name, nameChars);
    }
    if (FAILED(copied)) {
        if (idChars > 0) endpointId[0] = L'\0';
        if (nameChars > 0) name[0] = L'\0';
    }
    return copied;
}

HRESULT WriteReport(HRESULT result, const SettingReading& reading, const WAVEFORMATEXTENSIBLE& fileFormat,
                    VNSETTINGREPORT* report, LPWSTR value, UINT32 valueChars) {
    *report = VNSETTINGREPORT{};
    report->Result = result;
    report->FileFormat = fileFormat;
    if (reading.Variable == nullptr) {
        if (valueChars > 0) value[0] = L'\0';
        return S_OK;
    }
    report->Origin = reading.Origin;
    CopySettingName(reading.Variable, report->Setting);
    CopySettingName(reading.Bound, report->Bound);
    report->ValueChars = static_cast<UINT32>(reading.Value.size() + 1);
    if (valueChars == 0) return kBufferTooSmall;
    return CopyName(reading.Value, value, valueChars);
}

// The sine's frequency matters to the test signal alone.
ToneRule ToneRuleFor(UINT32 openValue) {
    return openValue == VN_SOURCE_TEST_SIGNAL ? ToneRule::Applies : ToneRule::DoesNotApply;
}

// The open value that CheckFormat and GetSourceFormat answer for: any of a system
// device's when an identifier chooses the device.
HRESULT SourceOpenValue(UINT32 openValue, LPCWSTR endpointId, UINT32* source) {
    if (endpointId != nullptr) {
        RETURN_HR_IF(E_INVALIDARG, endpointId[0] == L'\0');
        *source = VN_SOURCE_DEVICE(0);
        return S_OK;
    }
    RETURN_HR_IF(VN_E_UNKNOWN_SOURCE, !VNIsKnownOpenValue(openValue));
    *source = openValue;
    return S_OK;
}

// Whatever fails from now on, the file (or its absence) is the cause.
HRESULT NameWavFile(const DeviceSettings& settings, OpenFailure* failure) {
    ::ReadSetting(VN_ENV_WAV_FILE, &failure->Setting);
    return settings.WavFile.empty() ? VN_E_BAD_SETTING : S_OK;
}

HRESULT OpenWavFile(const DeviceSettings& settings, OpenFailure* failure, std::unique_ptr<WavReader>* reader) {
    RETURN_IF_FAILED(NameWavFile(settings, failure));
    RETURN_IF_FAILED(WavReader::Open(settings.WavFile, settings.Format, reader, &failure->FileFormat));
    failure->Setting = SettingReading();
    return S_OK;
}

}  // namespace

RecordingDevice::RecordingDevice(std::shared_ptr<PacingClock> clock)
    : ComObject(1), clock_(std::move(clock)), ring_(*clock_, counts_) {}

RecordingDevice::~RecordingDevice() { Close(); }

HRESULT STDMETHODCALLTYPE RecordingDevice::QueryInterface(REFIID iid, void** out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    if (iid == IID_IUnknown || iid == IID_IRecordingDevice) {
        *out = static_cast<IRecordingDevice*>(this);
    } else if (iid == IID_IRecordingStatistics) {
        *out = static_cast<IRecordingStatistics*>(this);
    } else if (iid == IID_IRecordingDeviceSetup) {
        *out = static_cast<IRecordingDeviceSetup*>(this);
    } else if (iid == IID_IRecordingDiagnostics) {
        *out = static_cast<IRecordingDiagnostics*>(this);
    } else if (iid == IID_IRecordingPosition) {
        *out = static_cast<IRecordingPosition*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::Open(UINT32 reserved1, UINT32 reserved2, UINT32 openValue) {
    SectionLock hold(control_);
    OpenFailure failure;
    failure.Result = reserved1 != 0 || reserved2 != 0 ? E_INVALIDARG : OpenSource(openValue, &failure);
    const HRESULT result = SUCCEEDED(failure.Result) ? S_OK : failure.Result;
    lastFailure_ = std::move(failure);
    return result;
}

HRESULT RecordingDevice::OpenSource(UINT32 openValue, OpenFailure* failure) {
    RETURN_HR_IF(VN_E_ALREADY_OPEN, IsOpen());
    RETURN_HR_IF(VN_E_UNKNOWN_SOURCE, !VNIsKnownOpenValue(openValue));
    return OpenSource(openValue, {}, failure);
}

HRESULT RecordingDevice::OpenSource(UINT32 openValue, const std::wstring& endpointId, OpenFailure* failure) {
    DeviceSettings settings;
    RETURN_IF_FAILED(ReadSettings(&settings, host_, &failure->Setting, ToneRuleFor(openValue)));
    const HRESULT started = GuardAllocation([&] { return StartSource(openValue, endpointId, settings, failure); });
    if (FAILED(started)) {
        feed_.reset();
        ring_.Close();
        onDemand_.reset();
        state_ = VN_STATE_CLOSED;
        return started;
    }
    settings_ = settings;
    return started;
}

HRESULT RecordingDevice::StartSource(UINT32 openValue, const std::wstring& endpointId, const DeviceSettings& settings,
                                     OpenFailure* failure) {
    const PcmLayout& format = settings.Format;
    const LoopbackOpener* loopback = nullptr;
    counts_.Reset();
    state_ = VN_STATE_RUNNING;
    if (openValue == VN_SOURCE_TEST_SIGNAL && settings.Unpaced) {
        onDemand_ = std::make_unique<SignalGenerator>(settings);
        onDemandName_ = Clipped(SignalName(settings) + L", unpaced");
        ring_.Open(format.FrameBytes(), settings.BufferFrames(), onDemand_.get());
        return S_OK;
    }
    if (openValue == VN_SOURCE_TEST_SIGNAL || openValue == VN_SOURCE_WAV_FILE) {
        std::unique_ptr<FrameProducer> producer;
        std::wstring name;
        if (openValue == VN_SOURCE_TEST_SIGNAL) {
            producer = std::make_unique<SignalGenerator>(settings);
            name = SignalName(settings);
        } else {
            std::unique_ptr<WavReader> reader;
            RETURN_IF_FAILED(OpenWavFile(settings, failure, &reader));
            producer = std::move(reader);
            name = L"WAV file " + settings.WavFile;
        }
        ring_.Open(format.FrameBytes(), settings.BufferFrames());
        feed_ = std::make_unique<PacedFeed>(ring_, state_, *clock_, feedThread_, std::move(producer), format,
                                            settings.PeriodFrames(), Clipped(name), settings.PreciseWait);
    } else {
        const LONGLONG wantedPeriod = static_cast<LONGLONG>(settings.PeriodMs) * kTicksPerMillisecond;
        std::unique_ptr<EndpointOpener> opener;
        if (VNIsLoopbackOpenValue(openValue) || (!endpointId.empty() && IsRenderEndpoint(endpointId))) {
            const int index = openValue == VN_SOURCE_LOOPBACK || !endpointId.empty()
                                  ? -1
                                  : static_cast<int>(openValue - VN_SOURCE_LOOPBACK_DEVICE(0));
            auto loopbackOpener = std::make_unique<LoopbackOpener>(index, endpointId, wantedPeriod, &enumerators_);
            loopback = loopbackOpener.get();
            opener = std::move(loopbackOpener);
        } else if (endpointId.empty()) {
            const int index =
                openValue == VN_SOURCE_DEFAULT_DEVICE ? -1 : static_cast<int>(openValue - VN_SOURCE_DEVICE(0));
            opener = std::make_unique<WasapiOpener>(index, wantedPeriod, &enumerators_);
        } else {
            opener = std::make_unique<WasapiOpener>(endpointId, wantedPeriod, &enumerators_);
        }
        ring_.Open(format.FrameBytes(), settings.BufferFrames());
        feed_ = std::make_unique<EndpointFeed>(ring_, counts_, state_, *clock_, feedThread_, std::move(opener), format);
    }
    // The ring's length in the clock's units: a reader away longer finds what it missed
    // stale. A replay's frames are the file's, not the moment's: every one is kept.
    if (openValue != VN_SOURCE_WAV_FILE) {
        ring_.DropStaleFrames(static_cast<INT64>(settings.BufferFrames()) * kTicksPerSecond / format.SampleRate);
    }
    const HRESULT started = feed_->Start();
    if (started == VN_E_RATE_UNSUPPORTED) ::ReadSetting(VN_ENV_SAMPLE_RATE, &failure->Setting);
    // The opener lives as long as the feed; its first open is done once Start returns.
    if (SUCCEEDED(started) && loopback != nullptr && loopback->ThroughMonitor()) return VN_S_LOOPBACK_MONITOR;
    return started;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::Close() {
    SectionLock hold(control_);
    if (!IsOpen()) return S_FALSE;
    // The feed's thread writes into the ring until it has stopped.
    if (feed_) feed_->Stop();
    feed_.reset();
    ring_.Close();
    onDemand_.reset();
    state_ = VN_STATE_CLOSED;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetSourceCount(UINT32* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    SectionLock hold(control_);
    std::vector<EndpointInfo> endpoints;
    // Without a sound system the built-in sources are still there.
    ListCaptureEndpoints(&endpoints);
    std::vector<EndpointInfo> renders;
    ListRenderEndpoints(&renders);
    RETURN_IF_FAILED(GuardAllocation([&] {
        std::vector<SourceEntry> sources = {{VN_SOURCE_DEFAULT_DEVICE, L"Default recording device"},
                                            {VN_SOURCE_TEST_SIGNAL, L"Test signal"},
                                            {VN_SOURCE_WAV_FILE, L"WAV file replay"}};
        for (size_t index = 0; index < endpoints.size() && index <= VN_SOURCE_DEVICE_LAST - VN_SOURCE_DEVICE(0); ++index) {
            sources.push_back({VN_SOURCE_DEVICE(static_cast<UINT32>(index)), Clipped(endpoints[index].Name)});
        }
        sources.push_back({VN_SOURCE_LOOPBACK, L"What the system plays (loopback)"});
        for (size_t index = 0; index < renders.size() && index <= VN_SOURCE_LOOPBACK_DEVICE_LAST - VN_SOURCE_LOOPBACK_DEVICE(0);
             ++index) {
            sources.push_back({VN_SOURCE_LOOPBACK_DEVICE(static_cast<UINT32>(index)), Clipped(LoopbackName(renders[index].Name))});
        }
        sources_.swap(sources);
        return S_OK;
    }));
    *count = static_cast<UINT32>(sources_.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetSourceInfo(UINT32 index, UINT32* openValue, LPWSTR name,
                                                         UINT32 nameChars) {
    RETURN_HR_IF(E_POINTER, openValue == nullptr || name == nullptr);
    SectionLock hold(control_);
    UINT32 count = 0;
    if (sources_.empty()) RETURN_IF_FAILED(GetSourceCount(&count));
    RETURN_HR_IF(kNoMoreItems, index >= sources_.size());
    *openValue = sources_[index].OpenValue;
    return CopyName(sources_[index].Name, name, nameChars);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetSourceName(LPWSTR name, UINT32 nameChars) {
    RETURN_HR_IF_NULL(E_POINTER, name);
    SectionLock hold(control_);
    if (!IsOpen()) {
        if (nameChars > 0) name[0] = L'\0';
        return VN_E_NOT_OPEN;
    }
    return GuardAllocation(
        [&] { return CopyName(feed_ ? Clipped(feed_->Name()) : onDemandName_, name, nameChars); });
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetFormat(WAVEFORMATEXTENSIBLE* format) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    SectionLock hold(control_);
    DeviceSettings settings = settings_;
    lastFailure_ = OpenFailure();
    if (!IsOpen()) {
        lastFailure_.Result = ReadSettings(&settings, host_, &lastFailure_.Setting);
        RETURN_IF_FAILED(lastFailure_.Result);
    }
    settings.Format.WriteExtensible(DefaultChannelMask(settings.Format.Channels), format);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetState(UINT32* state) {
    RETURN_HR_IF_NULL(E_POINTER, state);
    SectionLock hold(control_);
    // A replay whose end is due has ended, whoever makes its last period.
    ring_.CatchUp();
    *state = IsOpen() ? static_cast<UINT32>(state_.load()) : VN_STATE_CLOSED;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetStatistics(VNRECORDINGSTATISTICS* statistics) {
    RETURN_HR_IF_NULL(E_POINTER, statistics);
    ring_.CopyCounters(statistics);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::Lock() { return ring_.Lock(); }

HRESULT STDMETHODCALLTYPE RecordingDevice::Unlock() { return ring_.Unlock(); }

HRESULT STDMETHODCALLTYPE RecordingDevice::Flush() {
    ring_.Flush();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::Read(BYTE* buffer, UINT32 byteCount, UINT32 flags, UINT32* bytesRead) {
    RETURN_HR_IF_NULL(E_POINTER, bytesRead);
    *bytesRead = 0;
    RETURN_HR_IF(E_POINTER, buffer == nullptr && byteCount > 0);
    RETURN_HR_IF(E_INVALIDARG, (flags & ~VN_READ_PEEK) != 0);
    return ring_.Read(buffer, byteCount, (flags & VN_READ_PEEK) == 0, bytesRead);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetBufferSize(UINT32* capacityBytes, UINT32* periodBytes) {
    RETURN_HR_IF(E_POINTER, capacityBytes == nullptr || periodBytes == nullptr);
    SectionLock hold(control_);
    *capacityBytes = 0;
    *periodBytes = 0;
    RETURN_HR_IF(VN_E_NOT_OPEN, !IsOpen());
    *capacityBytes = ring_.CapacityBytes();
    *periodBytes = settings_.PeriodFrames() * settings_.Format.FrameBytes();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetPosition(UINT64* framesCaptured, INT64* captureTime) {
    RETURN_HR_IF(E_POINTER, framesCaptured == nullptr || captureTime == nullptr);
    const RingPosition ring = ring_.Position();
    *framesCaptured = ring.FramesCaptured;
    *captureTime = ring.LastCaptureTime;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetAvailable(UINT32* byteCount) {
    RETURN_HR_IF_NULL(E_POINTER, byteCount);
    *byteCount = ring_.Available();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::WaitForData(UINT32 wait, UINT32 timeoutMs) {
    if (wait == 0) {
        ring_.CancelWaits();
        return S_OK;
    }
    return ring_.Wait(timeoutMs);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetStatisticsEx(VNRECORDINGSTATISTICSEX* statistics) {
    RETURN_HR_IF_NULL(E_POINTER, statistics);
    VNRECORDINGSTATISTICS counters{};
    RETURN_IF_FAILED(GetStatistics(&counters));
    return ExtendStatistics(counters, counts_.Device(), statistics);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetLoss(UINT32 index, VNDEVICELOSS* loss) {
    return counts_.Device().Losses.Get(index, loss);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetFormat(const WAVEFORMATEX* format) {
    SectionLock hold(control_);
    RETURN_HR_IF(VN_E_ALREADY_OPEN, IsOpen());
    if (format == nullptr) {
        host_.Format.reset();
        return S_OK;
    }
    PcmLayout requested;
    RETURN_IF_FAILED(ReadRequestedFormat(format, &requested));
    host_.Format = requested;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetPeriod(UINT32 periodMs) {
    RETURN_HR_IF(E_INVALIDARG, periodMs != 0 && (periodMs < VN_MIN_PERIOD_MS || periodMs > VN_MAX_PERIOD_MS));
    SectionLock hold(control_);
    RETURN_HR_IF(VN_E_ALREADY_OPEN, IsOpen());
    host_.PeriodMs = periodMs;
    return S_OK;
}

HRESULT RecordingDevice::CheckSource(UINT32 openValue, const std::wstring& endpointId, const DeviceSettings& settings,
                                     OpenFailure* failure) {
    if (openValue == VN_SOURCE_TEST_SIGNAL) return S_OK;
    if (openValue == VN_SOURCE_WAV_FILE) {
        std::unique_ptr<WavReader> reader;
        return OpenWavFile(settings, failure, &reader);
    }
    const int index = openValue == VN_SOURCE_DEFAULT_DEVICE ? -1 : static_cast<int>(openValue - VN_SOURCE_DEVICE(0));
    const LONGLONG wantedPeriod = static_cast<LONGLONG>(settings.PeriodMs) * kTicksPerMillisecond;
    WasapiOpener opener = endpointId.empty() ? WasapiOpener(index, wantedPeriod) : WasapiOpener(endpointId, wantedPeriod);
    const HRESULT checked = opener.Check(settings.Format.SampleRate);
    if (checked == VN_E_RATE_UNSUPPORTED) ::ReadSetting(VN_ENV_SAMPLE_RATE, &failure->Setting);
    return checked;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::CheckFormat(UINT32 openValue, LPCWSTR endpointId,
                                                       const WAVEFORMATEX* format) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    PcmLayout requested;
    RETURN_IF_FAILED(ReadRequestedFormat(format, &requested));
    UINT32 source = 0;
    RETURN_IF_FAILED(SourceOpenValue(openValue, endpointId, &source));
    SectionLock hold(control_);
    OpenFailure failure;
    failure.Result = GuardAllocation([&] {
        HostSetup host = host_;
        host.Format = requested;
        DeviceSettings settings;
        RETURN_IF_FAILED(ReadSettings(&settings, host, &failure.Setting, ToneRuleFor(source)));
        return CheckSource(source, endpointId != nullptr ? endpointId : L"", settings, &failure);
    });
    const HRESULT result = failure.Result;
    lastFailure_ = std::move(failure);
    return result;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetSourceFormat(UINT32 openValue, LPCWSTR endpointId,
                                                           WAVEFORMATEXTENSIBLE* format) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    UINT32 source = 0;
    RETURN_IF_FAILED(SourceOpenValue(openValue, endpointId, &source));
    SectionLock hold(control_);
    OpenFailure failure;
    WAVEFORMATEXTENSIBLE found = {};
    failure.Result = GuardAllocation([&] {
        // A system device delivers the format set for it; the other sources their own.
        HostSetup host = host_;
        if (source == VN_SOURCE_TEST_SIGNAL || source == VN_SOURCE_WAV_FILE) host.Format.reset();
        DeviceSettings settings;
        RETURN_IF_FAILED(ReadSettings(&settings, host, &failure.Setting, ToneRuleFor(source)));
        if (source != VN_SOURCE_WAV_FILE) {
            settings.Format.WriteExtensible(DefaultChannelMask(settings.Format.Channels), &found);
            return S_OK;
        }
        RETURN_IF_FAILED(NameWavFile(settings, &failure));
        RETURN_IF_FAILED(WavReader::ReadFormat(settings.WavFile, &failure.FileFormat));
        found = failure.FileFormat;
        failure = OpenFailure();
        return S_OK;
    });
    const HRESULT result = failure.Result;
    lastFailure_ = std::move(failure);
    RETURN_IF_FAILED(result);
    *format = found;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::OpenEndpoint(LPCWSTR endpointId) {
    RETURN_HR_IF_NULL(E_POINTER, endpointId);
    RETURN_HR_IF(E_INVALIDARG, endpointId[0] == L'\0');
    SectionLock hold(control_);
    RETURN_HR_IF(VN_E_ALREADY_OPEN, IsOpen());
    OpenFailure failure;
    // Any open value of a system device: the identifier chooses which.
    failure.Result = GuardAllocation([&] { return OpenSource(VN_SOURCE_DEVICE(0), endpointId, &failure); });
    const HRESULT result = SUCCEEDED(failure.Result) ? S_OK : failure.Result;
    lastFailure_ = std::move(failure);
    return result;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetLastFailure(VNSETTINGREPORT* report, LPWSTR value, UINT32 valueChars) {
    RETURN_HR_IF_NULL(E_POINTER, report);
    RETURN_HR_IF(E_POINTER, value == nullptr && valueChars > 0);
    SectionLock hold(control_);
    return WriteReport(lastFailure_.Result, lastFailure_.Setting, lastFailure_.FileFormat, report, value, valueChars);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::ReadSetting(LPCWSTR setting, VNSETTINGREPORT* report, LPWSTR value,
                                                       UINT32 valueChars) {
    RETURN_HR_IF(E_POINTER, setting == nullptr || report == nullptr || (value == nullptr && valueChars > 0));
    return GuardAllocation([&] {
        SettingReading reading;
        const HRESULT read = ::ReadSetting(setting, &reading);
        RETURN_HR_IF(E_INVALIDARG, read == E_INVALIDARG);
        return WriteReport(read, reading, WAVEFORMATEXTENSIBLE{}, report, value, valueChars);
    });
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetEndpointCount(UINT32* count) {
    return RefreshEndpoints(ListCaptureEndpoints, &endpoints_, count);
}

HRESULT RecordingDevice::RefreshEndpoints(HRESULT (*list)(std::vector<EndpointInfo>*),
                                          std::vector<EndpointInfo>* kept, UINT32* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 0;
    SectionLock hold(control_);
    std::vector<EndpointInfo> endpoints;
    RETURN_IF_FAILED(GuardAllocation([&] { return list(&endpoints); }));
    kept->swap(endpoints);
    *count = static_cast<UINT32>(kept->size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetEndpointInfo(UINT32 index, LPWSTR endpointId, UINT32 idChars,
                                                           LPWSTR name, UINT32 nameChars) {
    SectionLock hold(control_);
    return CopyEndpointInfo(endpoints_, index, endpointId, idChars, name, nameChars);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetRenderEndpointCount(UINT32* count) {
    return RefreshEndpoints(ListRenderEndpoints, &renderEndpoints_, count);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetRenderEndpointInfo(UINT32 index, LPWSTR endpointId, UINT32 idChars,
                                                                 LPWSTR name, UINT32 nameChars) {
    SectionLock hold(control_);
    return CopyEndpointInfo(renderEndpoints_, index, endpointId, idChars, name, nameChars);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetStreamPosition(VNSTREAMPOSITION* position) {
    RETURN_HR_IF_NULL(E_POINTER, position);
    RETURN_HR_IF(E_INVALIDARG, position->Size < sizeof(VNSTREAMPOSITION));
    const RingPosition ring = ring_.Position();
    *position = VNSTREAMPOSITION{};
    position->Size = sizeof *position;
    position->FramesCaptured = ring.FramesCaptured;
    position->FramesTaken = ring.FramesTaken;
    position->CaptureTime = ring.LastCaptureTime;
    position->WriteTime = ring.LastWriteTime;
    position->DeviceTime = ring.LastDeviceTime;
    return S_OK;
}

VNINTRFCRESULT CreateDeviceWithClock(REFCLSID clsid, IUnknown* outer, UINT32 value, REFIID iid, void** out,
                                     std::shared_ptr<PacingClock> clock) {
    if (out == nullptr) return VNINTRFC_E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_VNRecordingDevice) return VNINTRFC_E_CLASS;
    if (outer != nullptr) return VNINTRFC_E_NOAGGREGATION;
    if (value != 0) return VNINTRFC_E_ARGUMENT;
    if (iid != IID_IRecordingDevice && iid != IID_IUnknown) return VNINTRFC_E_INTERFACE;
    auto* device = new (std::nothrow) RecordingDevice(std::move(clock));
    if (device == nullptr) return VNINTRFC_E_OUTOFMEMORY;
    // A failed query lets the release destroy the device.
    const HRESULT handed = device->QueryInterface(iid, out);
    device->Release();
    return SUCCEEDED(handed) ? VNINTRFC_OK : VNINTRFC_E_INTERFACE;
}
