#include "CaptureHost.h"

#include "PropertyBagText.h"
#include "Timing.h"
#include "Variant.h"

#include <initguid.h>

#include <mmdeviceapi.h>
#include <functiondiscoverykeys_devpkey.h>

#include <algorithm>
#include <cmath>

const CLSID kCaptureDeviceClass = {0x95d87a61, 0xac56, 0x4de9, {0xa3, 0xed, 0xdb, 0x47, 0x15, 0xd5, 0xe5, 0x04}};

namespace {

const CLSID kSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
const CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr double kPi = 3.14159265358979323846;

HRESULT Create(REFCLSID classId, REFIID iid, void** out) {
    return CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

}  // namespace

std::vector<CategoryInstance> AudioCaptureInstances() {
    std::vector<CategoryInstance> instances;
    ComPtr<ICreateDevEnum> enumerator;
    if (FAILED(Create(CLSID_SystemDeviceEnum, IID_ICreateDevEnum, enumerator.put_void()))) return instances;
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE: the category is empty.
    if (enumerator->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.put(), 0) != S_OK) return instances;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void()))) continue;
        CategoryInstance instance;
        instance.FriendlyName = ReadBagText(bag.get(), L"FriendlyName");
        CLSIDFromString(ReadBagText(bag.get(), L"CLSID").c_str(), &instance.ClassId);
        instance.Moniker = moniker;
        instances.push_back(instance);
    }
    return instances;
}

std::vector<CategoryInstance> CaptureDeviceInstances() {
    std::vector<CategoryInstance> ours;
    for (CategoryInstance& instance : AudioCaptureInstances()) {
        if (instance.ClassId == kCaptureDeviceClass) ours.push_back(instance);
    }
    return ours;
}

std::vector<std::wstring> ActiveEndpointNames(EDataFlow flow) {
    std::vector<std::wstring> names;
    ComPtr<IMMDeviceEnumerator> enumerator;
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    if (FAILED(Create(__uuidof(MMDeviceEnumerator), __uuidof(IMMDeviceEnumerator), enumerator.put_void())) ||
        FAILED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, collection.put())) ||
        FAILED(collection->GetCount(&count))) {
        return names;
    }
    for (UINT index = 0; index < count; ++index) {
        ComPtr<IMMDevice> device;
        ComPtr<IPropertyStore> properties;
        UniquePropVariant value;
        if (SUCCEEDED(collection->Item(index, device.put())) &&
            SUCCEEDED(device->OpenPropertyStore(STGM_READ, properties.put())) &&
            SUCCEEDED(properties->GetValue(PKEY_Device_FriendlyName, value.put())) && value->vt == VT_LPWSTR) {
            names.emplace_back(value->pwszVal);
        }
    }
    return names;
}

std::optional<GraphEvent> NextGraphEvent(IMediaEventEx* events, const std::function<bool(const GraphEvent&)>& wanted,
                                         DWORD timeoutMs, std::vector<GraphEvent>* taken) {
    for (const DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs;) {
        GraphEvent event;
        // The runtime's wait may end early (E_ABORT) without an event.
        if (events->GetEvent(&event.Code, &event.First, &event.Second, 100) != S_OK) continue;
        events->FreeEventParams(event.Code, event.First, event.Second);
        if (taken != nullptr) taken->push_back(event);
        if (wanted(event)) return event;
    }
    return std::nullopt;
}

HRESULT STDMETHODCALLTYPE SampleCollector::QueryInterface(REFIID iid, void** out) {
    if (iid == IID_IUnknown || iid == __uuidof(ISampleGrabberCB)) {
        *out = this;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE SampleCollector::SampleCB(double, IMediaSample* sample) {
    GrabbedSample grabbed;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    grabbed.Bytes.assign(data, data + sample->GetActualDataLength());
    sample->GetTime(&grabbed.Start, &grabbed.End);
    std::lock_guard<std::mutex> hold(lock_);
    bytes_ += grabbed.Bytes.size();
    samples_.push_back(std::move(grabbed));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SampleCollector::BufferCB(double, BYTE*, LONG) { return E_NOTIMPL; }

std::vector<GrabbedSample> SampleCollector::Take() {
    std::lock_guard<std::mutex> hold(lock_);
    bytes_ = 0;
    return std::move(samples_);
}

size_t SampleCollector::ByteCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_;
}

HRESULT CaptureGraph::Build(IBaseFilter* capture, const wchar_t* name) {
    Capture = ComPtr<IBaseFilter>(capture);
    HRESULT hr = Create(CLSID_FilterGraph, IID_IGraphBuilder, Graph.put_void());
    if (SUCCEEDED(hr)) hr = Create(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2, Builder.put_void());
    if (SUCCEEDED(hr)) hr = Builder->SetFiltergraph(Graph.get());
    if (SUCCEEDED(hr)) hr = Graph->AddFilter(capture, name);
    if (SUCCEEDED(hr)) hr = Create(kSampleGrabber, IID_IBaseFilter, Grabber.put_void());
    if (SUCCEEDED(hr)) hr = Create(kNullRenderer, IID_IBaseFilter, Renderer.put_void());
    if (SUCCEEDED(hr)) hr = Graph->AddFilter(Grabber.get(), L"Sample Grabber");
    if (SUCCEEDED(hr)) hr = Graph->AddFilter(Renderer.get(), L"Null Renderer");
    if (FAILED(hr)) return hr;
    ComPtr<ISampleGrabber> grabber;
    if (FAILED(hr = Grabber.query(__uuidof(ISampleGrabber), &grabber))) return hr;
    AM_MEDIA_TYPE audio = {};
    audio.majortype = MEDIATYPE_Audio;
    audio.subtype = MEDIASUBTYPE_PCM;
    if (FAILED(hr = grabber->SetMediaType(&audio))) return hr;
    if (FAILED(hr = grabber->SetCallback(&Collector, 0))) return hr;
    return Graph.query(IID_IMediaControl, &Control);
}

HRESULT CaptureGraph::Render() {
    return Builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, Capture.get(), Grabber.get(), Renderer.get());
}

HRESULT CaptureGraph::Run() {
    Collector.Take();
    const HRESULT ran = Control->Run();
    if (FAILED(ran)) return ran;
    OAFilterState state = State_Stopped;
    return Control->GetState(kHangGuardMs, &state);
}

HRESULT CaptureGraph::Stop() { return Control ? Control->Stop() : S_OK; }

bool CaptureGraph::WaitForBytes(size_t bytes) {
    const DWORD start = GetTickCount();
    while (Collector.ByteCount() < bytes) {
        if (GetTickCount() - start > kHangGuardMs) return false;
        Sleep(10);
    }
    return true;
}

HRESULT CaptureGraph::ConnectedType(AM_MEDIA_TYPE* type) {
    ComPtr<ISampleGrabber> grabber;
    const HRESULT hr = Grabber.query(__uuidof(ISampleGrabber), &grabber);
    return FAILED(hr) ? hr : grabber->GetConnectedMediaType(type);
}

CaptureGraph::~CaptureGraph() {
    Stop();
    if (Grabber) {
        ComPtr<ISampleGrabber> grabber;
        if (SUCCEEDED(Grabber.query(__uuidof(ISampleGrabber), &grabber))) grabber->SetCallback(nullptr, 0);
    }
}

std::vector<double> ChannelValues(const std::vector<BYTE>& bytes, WORD channels, WORD bits, WORD channel) {
    std::vector<double> values;
    const size_t sampleBytes = bits / 8;
    const size_t frameBytes = sampleBytes * channels;
    for (size_t at = channel * sampleBytes; at + sampleBytes <= bytes.size(); at += frameBytes) {
        if (bits == 8) {
            values.push_back((bytes[at] - 128) / 128.0);
            continue;
        }
        INT64 value = 0;
        for (size_t byte = 0; byte < sampleBytes; ++byte) value |= static_cast<INT64>(bytes[at + byte]) << (8 * byte);
        const INT64 sign = INT64{1} << (bits - 1);
        values.push_back(static_cast<double>((value ^ sign) - sign) / static_cast<double>(sign));
    }
    return values;
}

ToneMeasure MeasureTone(const std::vector<double>& values, double sampleRate, double frequency) {
    ToneMeasure measure;
    double power = 0;
    double cosine = 0;
    double sine = 0;
    for (size_t index = 0; index < values.size(); ++index) {
        const double phase = 2 * kPi * frequency * static_cast<double>(index) / sampleRate;
        power += values[index] * values[index];
        cosine += values[index] * std::cos(phase);
        sine += values[index] * std::sin(phase);
        measure.Peak = std::max(measure.Peak, std::abs(values[index]));
    }
    if (power > 0 && !values.empty()) {
        measure.Share = 2 * (cosine * cosine + sine * sine) / (static_cast<double>(values.size()) * power);
    }
    return measure;
}
