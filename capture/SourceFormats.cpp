#include "SourceFormats.h"

#include "DeviceLibraryClient.h"
#include "MediaTypeRecord.h"

#include <cstdlib>
#include <cwchar>

SourceFormats::SourceFormats(RecordingSourceChoice source) : source_(std::move(source)) {
    IRecordingDevice* created = nullptr;
    if (FAILED(CreateDeviceBesideThisModule(&created))) return;
    device_.attach(created);
    if (FAILED(created->QueryInterface(IID_IRecordingDeviceSetup, setup_.put_void()))) device_.reset();
}

HRESULT SourceFormats::Test(const WAVEFORMATEX& block) {
    if (!setup_) return S_OK;
    const LPCWSTR endpointId = source_.EndpointId.empty() ? nullptr : source_.EndpointId.c_str();
    const HRESULT checked = setup_->CheckFormat(source_.OpenValue, endpointId, &block);
    if (SUCCEEDED(checked)) return S_OK;
    if (checked == E_INVALIDARG) return E_INVALIDARG;
    return IsFormatRefusal(checked) ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

bool SourceFormats::IsFormatRefusal(HRESULT failure) {
    if (failure == VN_E_RATE_UNSUPPORTED) return true;
    if (failure != VN_E_WAV_FORMAT && failure != VN_E_BAD_SETTING) return false;
    ComPtr<IRecordingDiagnostics> diagnostics;
    if (FAILED(device_->QueryInterface(IID_IRecordingDiagnostics, diagnostics.put_void()))) return false;
    VNSETTINGREPORT report = {};
    // Without room for the value the report is still written.
    diagnostics->GetLastFailure(&report, nullptr, 0);
    if (report.Result != failure) return false;
    // A file of PCM in another format; one that holds none delivers nothing at all.
    if (failure == VN_E_WAV_FORMAT) return report.FileFormat.Format.nSamplesPerSec != 0;
    // The test signal's tone, or another setting, that does not suit the rate.
    return wcscmp(report.Bound, VN_ENV_SAMPLE_RATE) == 0;
}

CaptureFormat SourceFormats::OwnFormat() {
    CaptureFormat own;
    if (!setup_) return own;
    const LPCWSTR endpointId = source_.EndpointId.empty() ? nullptr : source_.EndpointId.c_str();
    WAVEFORMATEXTENSIBLE block = {};
    if (FAILED(setup_->GetSourceFormat(source_.OpenValue, endpointId, &block)) &&
        FAILED(device_->GetFormat(&block))) {
        return own;
    }
    CMediaTypeRecord type;
    if (SUCCEEDED(MakeAudioMediaType(&block.Format, &type, TRUE))) AdoptFormat(own, type);
    return own;
}

bool SourceFormats::Delivers(const PcmLayout& layout) {
    WAVEFORMATEXTENSIBLE block;
    layout.WriteExtensible(DefaultChannelMask(layout.Channels), &block);
    return Test(block.Format) == S_OK;
}

DWORD SourceFormats::FarthestRate(PcmLayout layout, DWORD limit) {
    const DWORD own = layout.SampleRate;
    layout.SampleRate = limit;
    if (Delivers(layout)) return limit;
    // Bisected between the two, as a converter's range is one interval.
    INT64 delivered = own;
    INT64 refused = limit;
    while (std::abs(refused - delivered) > 1) {
        layout.SampleRate = static_cast<DWORD>((delivered + refused) / 2);
        if (Delivers(layout)) {
            delivered = layout.SampleRate;
        } else {
            refused = layout.SampleRate;
        }
    }
    return static_cast<DWORD>(delivered);
}

CapabilityRanges SourceFormats::Ranges(const PcmLayout& own) {
    CapabilityRanges ranges = LibraryRanges();
    if (!Delivers(own)) {
        return {{own.Channels, own.Channels}, {own.BitsPerSample, own.BitsPerSample}, {own.SampleRate, own.SampleRate}};
    }
    const auto span = [&](ULONG (&range)[2], auto field, ULONG ownValue) {
        PcmLayout low = own;
        PcmLayout high = own;
        low.*field = static_cast<WORD>(range[0]);
        high.*field = static_cast<WORD>(range[1]);
        if (!Delivers(low) || !Delivers(high)) range[0] = range[1] = ownValue;
    };
    span(ranges.Channels, &PcmLayout::Channels, own.Channels);
    span(ranges.Bits, &PcmLayout::BitsPerSample, own.BitsPerSample);
    ranges.Rates[0] = FarthestRate(own, ranges.Rates[0]);
    ranges.Rates[1] = FarthestRate(own, ranges.Rates[1]);
    return ranges;
}
