#include <initguid.h>

#include "RecordingDevice.h"

#include "PacedSource.h"
#include "RequestedFormat.h"
#include "Results.h"
#include "SignalGenerator.h"
#include "SystemDeviceSource.h"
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

bool IsDeviceIndex(UINT32 openValue) {
    return openValue >= VN_SOURCE_DEVICE(0) && openValue <= VN_SOURCE_DEVICE_LAST;
}

}  // namespace

CRecordingDevice::CRecordingDevice(std::shared_ptr<PacingClock> clock)
    : ComObject(1), clock_(std::move(clock)), ring_(*clock_) {}

CRecordingDevice::~CRecordingDevice() { Close(); }

HRESULT STDMETHODCALLTYPE CRecordingDevice::QueryInterface(REFIID iid, void** out) {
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

HRESULT STDMETHODCALLTYPE CRecordingDevice::Open(UINT32 reserved1, UINT32 reserved2, UINT32 openValue) {
    SectionLock hold(control_);
    OpenFailure failure;
    failure.Result = reserved1 != 0 || reserved2 != 0 ? E_INVALIDARG : OpenSource(openValue, &failure);
    const HRESULT result = failure.Result;
    lastFailure_ = std::move(failure);
    return result;
}

HRESULT CRecordingDevice::OpenSource(UINT32 openValue, OpenFailure* failure) {
    RETURN_HR_IF(VN_E_ALREADY_OPEN, IsOpen());
    RETURN_HR_IF(VN_E_UNKNOWN_SOURCE, openValue != VN_SOURCE_DEFAULT_DEVICE && openValue != VN_SOURCE_TEST_SIGNAL &&
                                          openValue != VN_SOURCE_WAV_FILE && !IsDeviceIndex(openValue));
    return OpenSource(openValue, {}, failure);
}

HRESULT CRecordingDevice::OpenSource(UINT32 openValue, const std::wstring& endpointId, OpenFailure* failure) {
    DeviceSettings settings;
    RETURN_IF_FAILED(ReadSettings(&settings, host_, &failure->Setting));
    HRESULT started;
    try {
        started = StartSource(openValue, endpointId, settings, failure);
    } catch (const std::bad_alloc&) {
        started = E_OUTOFMEMORY;
    }
    if (FAILED(started)) {
        source_.reset();
        ring_.Close();
        onDemand_.reset();
        InterlockedExchange(&status_.State, VN_STATE_CLOSED);
        return started;
    }
    settings_ = settings;
    return S_OK;
}

HRESULT CRecordingDevice::StartSource(UINT32 openValue, const std::wstring& endpointId, const DeviceSettings& settings,
                                      OpenFailure* failure) {
    const PcmLayout& format = settings.Format;
    status_.Reset(VN_STATE_RUNNING);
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
            // Whatever fails now, the file (or its absence) is the cause.
            ::ReadSetting(VN_ENV_WAV_FILE, &failure->Setting);
            RETURN_HR_IF(VN_E_BAD_SETTING, settings.WavFile.empty());
            std::unique_ptr<WavReader> reader;
            RETURN_IF_FAILED(WavReader::Open(settings.WavFile, format, &reader, &failure->FileFormat));
            failure->Setting = SettingReading();
            producer = std::move(reader);
            name = L"WAV file " + settings.WavFile;
        }
        ring_.Open(format.FrameBytes(), settings.BufferFrames());
        source_ = std::make_unique<PacedSource>(ring_, status_, *clock_, std::move(producer), format,
                                                settings.PeriodFrames(), Clipped(name), settings.PreciseWait);
    } else {
        const int index = openValue == VN_SOURCE_DEFAULT_DEVICE ? -1 : static_cast<int>(openValue - VN_SOURCE_DEVICE(0));
        const LONGLONG wantedPeriod = static_cast<LONGLONG>(settings.PeriodMs) * 10000;
        auto opener = endpointId.empty() ? std::make_unique<WasapiOpener>(index, wantedPeriod)
                                         : std::make_unique<WasapiOpener>(endpointId, wantedPeriod);
        ring_.Open(format.FrameBytes(), settings.BufferFrames());
        source_ = std::make_unique<SystemDeviceSource>(ring_, status_, *clock_, std::move(opener), format);
    }
    const HRESULT started = source_->Start();
    if (started == VN_E_RATE_UNSUPPORTED) ::ReadSetting(VN_ENV_SAMPLE_RATE, &failure->Setting);
    return started;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::Close() {
    SectionLock hold(control_);
    if (!IsOpen()) return S_FALSE;
    // The source's thread writes into the ring until it has stopped.
    if (source_) source_->Stop();
    source_.reset();
    ring_.Close();
    onDemand_.reset();
    InterlockedExchange(&status_.State, VN_STATE_CLOSED);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetSourceCount(UINT32* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    SectionLock hold(control_);
    std::vector<EndpointInfo> endpoints;
    // Without a sound system the built-in sources are still there.
    ListCaptureEndpoints(&endpoints);
    try {
        std::vector<SourceEntry> sources = {{VN_SOURCE_DEFAULT_DEVICE, L"Default recording device"},
                                            {VN_SOURCE_TEST_SIGNAL, L"Test signal"},
                                            {VN_SOURCE_WAV_FILE, L"WAV file replay"}};
        for (size_t index = 0; index < endpoints.size() && index <= VN_SOURCE_DEVICE_LAST - VN_SOURCE_DEVICE(0); ++index) {
            sources.push_back({VN_SOURCE_DEVICE(static_cast<UINT32>(index)), Clipped(endpoints[index].Name)});
        }
        sources_.swap(sources);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *count = static_cast<UINT32>(sources_.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetSourceInfo(UINT32 index, UINT32* openValue, LPWSTR name,
                                                          UINT32 nameChars) {
    RETURN_HR_IF(E_POINTER, openValue == nullptr || name == nullptr);
    SectionLock hold(control_);
    UINT32 count = 0;
    if (sources_.empty()) RETURN_IF_FAILED(GetSourceCount(&count));
    RETURN_HR_IF(kNoMoreItems, index >= sources_.size());
    *openValue = sources_[index].OpenValue;
    return CopyName(sources_[index].Name, name, nameChars);
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetSourceName(LPWSTR name, UINT32 nameChars) {
    RETURN_HR_IF_NULL(E_POINTER, name);
    SectionLock hold(control_);
    if (!IsOpen()) {
        if (nameChars > 0) name[0] = L'\0';
        return VN_E_NOT_OPEN;
    }
    try {
        return CopyName(source_ ? Clipped(source_->Name()) : onDemandName_, name, nameChars);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetFormat(WAVEFORMATEXTENSIBLE* format) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    SectionLock hold(control_);
    DeviceSettings settings = settings_;
    lastFailure_ = OpenFailure();
    if (!IsOpen()) {
        lastFailure_.Result = ReadSettings(&settings, host_, &lastFailure_.Setting);
        RETURN_IF_FAILED(lastFailure_.Result);
    }
    settings.Format.WriteExtensible(SpeakerMask(settings.Format.Channels), format);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetState(UINT32* state) {
    RETURN_HR_IF_NULL(E_POINTER, state);
    SectionLock hold(control_);
    *state = IsOpen() ? static_cast<UINT32>(status_.State) : VN_STATE_CLOSED;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetStatistics(VNRECORDINGSTATISTICS* statistics) {
    RETURN_HR_IF_NULL(E_POINTER, statistics);
    const RingCounters ring = ring_.Counters();
    *statistics = VNRECORDINGSTATISTICS{};
    statistics->FramesCaptured = ring.FramesCaptured;
    statistics->FramesRead = ring.FramesRead;
    statistics->OverrunFrames = ring.OverrunFrames;
    statistics->FramesFlushed = ring.FramesFlushed;
    statistics->Overruns = ring.Overruns;
    statistics->Discontinuities = static_cast<UINT32>(status_.Discontinuities);
    statistics->SilentPackets = static_cast<UINT32>(status_.SilentPackets);
    statistics->DeviceLosses = status_.Losses.Count();
    statistics->Reopens = static_cast<UINT32>(status_.Reopens);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::Lock() { return ring_.Lock(); }

HRESULT STDMETHODCALLTYPE CRecordingDevice::Unlock() { return ring_.Unlock(); }

HRESULT STDMETHODCALLTYPE CRecordingDevice::Flush() {
    ring_.Flush();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::Read(BYTE* buffer, UINT32 byteCount, UINT32 flags, UINT32* bytesRead) {
    RETURN_HR_IF_NULL(E_POINTER, bytesRead);
    *bytesRead = 0;
    RETURN_HR_IF(E_POINTER, buffer == nullptr && byteCount > 0);
    RETURN_HR_IF(E_INVALIDARG, (flags & ~VN_READ_PEEK) != 0);
    return ring_.Read(buffer, byteCount, (flags & VN_READ_PEEK) == 0, bytesRead);
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetBufferSize(UINT32* capacityBytes, UINT32* periodBytes) {
    RETURN_HR_IF(E_POINTER, capacityBytes == nullptr || periodBytes == nullptr);
    SectionLock hold(control_);
    *capacityBytes = 0;
    *periodBytes = 0;
    RETURN_HR_IF(VN_E_NOT_OPEN, !IsOpen());
    *capacityBytes = ring_.CapacityBytes();
    *periodBytes = settings_.PeriodFrames() * settings_.Format.FrameBytes();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetPosition(UINT64* framesCaptured, INT64* captureTime) {
    RETURN_HR_IF(E_POINTER, framesCaptured == nullptr || captureTime == nullptr);
    const RingCounters ring = ring_.Counters();
    *framesCaptured = ring.FramesCaptured;
    *captureTime = ring.LastCaptureTime;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetAvailable(UINT32* byteCount) {
    RETURN_HR_IF_NULL(E_POINTER, byteCount);
    *byteCount = ring_.Available();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::WaitForData(UINT32 wait, UINT32 timeoutMs) {
    if (wait == 0) {
        ring_.CancelWaits();
        return S_OK;
    }
    return ring_.Wait(timeoutMs);
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetStatisticsEx(VNRECORDINGSTATISTICSEX* statistics) {
    RETURN_HR_IF_NULL(E_POINTER, statistics);
    VNRECORDINGSTATISTICS counters{};
    RETURN_IF_FAILED(GetStatistics(&counters));
    return ExtendStatistics(counters, status_.Losses.SilenceFrames(), statistics);
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetLoss(UINT32 index, VNDEVICELOSS* loss) {
    return status_.Losses.Get(index, loss);
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::SetFormat(const WAVEFORMATEX* format) {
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

HRESULT STDMETHODCALLTYPE CRecordingDevice::SetPeriod(UINT32 periodMs) {
    RETURN_HR_IF(E_INVALIDARG, periodMs != 0 && (periodMs < VN_MIN_PERIOD_MS || periodMs > VN_MAX_PERIOD_MS));
    SectionLock hold(control_);
    RETURN_HR_IF(VN_E_ALREADY_OPEN, IsOpen());
    host_.PeriodMs = periodMs;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::OpenEndpoint(LPCWSTR endpointId) {
    RETURN_HR_IF_NULL(E_POINTER, endpointId);
    RETURN_HR_IF(E_INVALIDARG, endpointId[0] == L'\0');
    SectionLock hold(control_);
    RETURN_HR_IF(VN_E_ALREADY_OPEN, IsOpen());
    OpenFailure failure;
    try {
        // Any open value of a system device: the identifier chooses which.
        failure.Result = OpenSource(VN_SOURCE_DEVICE(0), endpointId, &failure);
    } catch (const std::bad_alloc&) {
        failure.Result = E_OUTOFMEMORY;
    }
    const HRESULT result = failure.Result;
    lastFailure_ = std::move(failure);
    return result;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetLastFailure(VNSETTINGREPORT* report, LPWSTR value, UINT32 valueChars) {
    RETURN_HR_IF_NULL(E_POINTER, report);
    RETURN_HR_IF(E_POINTER, value == nullptr && valueChars > 0);
    SectionLock hold(control_);
    return WriteReport(lastFailure_.Result, lastFailure_.Setting, lastFailure_.FileFormat, report, value, valueChars);
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::ReadSetting(LPCWSTR setting, VNSETTINGREPORT* report, LPWSTR value,
                                                        UINT32 valueChars) {
    RETURN_HR_IF(E_POINTER, setting == nullptr || report == nullptr || (value == nullptr && valueChars > 0));
    try {
        SettingReading reading;
        const HRESULT read = ::ReadSetting(setting, &reading);
        RETURN_HR_IF(E_INVALIDARG, read == E_INVALIDARG);
        return WriteReport(read, reading, WAVEFORMATEXTENSIBLE{}, report, value, valueChars);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetEndpointCount(UINT32* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 0;
    SectionLock hold(control_);
    std::vector<EndpointInfo> endpoints;
    try {
        RETURN_IF_FAILED(ListCaptureEndpoints(&endpoints));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    endpoints_.swap(endpoints);
    *count = static_cast<UINT32>(endpoints_.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetEndpointInfo(UINT32 index, LPWSTR endpointId, UINT32 idChars,
                                                            LPWSTR name, UINT32 nameChars) {
    RETURN_HR_IF(E_POINTER, endpointId == nullptr || name == nullptr);
    SectionLock hold(control_);
    HRESULT copied = kNoMoreItems;
    if (index < endpoints_.size()) {
        copied = CopyName(endpoints_[index].Id, endpointId, idChars);
        if (SUCCEEDED(copied)) copied = CopyName(endpoints_[index].Name, name, nameChars);
    }
    if (FAILED(copied)) {
        if (idChars > 0) endpointId[0] = L'\0';
        if (nameChars > 0) name[0] = L'\0';
    }
    return copied;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetStreamPosition(VNSTREAMPOSITION* position) {
    RETURN_HR_IF_NULL(E_POINTER, position);
    RETURN_HR_IF(E_INVALIDARG, position->Size < sizeof(VNSTREAMPOSITION));
    const RingCounters ring = ring_.Counters();
    *position = VNSTREAMPOSITION{};
    position->Size = sizeof *position;
    position->FramesCaptured = ring.FramesCaptured;
    position->FramesTaken = ring.FramesRead + ring.OverrunFrames + ring.FramesFlushed;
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
    auto* device = new (std::nothrow) CRecordingDevice(std::move(clock));
    if (device == nullptr) return VNINTRFC_E_OUTOFMEMORY;
    // A failed query lets the release destroy the device.
    const HRESULT handed = device->QueryInterface(iid, out);
    device->Release();
    return SUCCEEDED(handed) ? VNINTRFC_OK : VNINTRFC_E_INTERFACE;
}
