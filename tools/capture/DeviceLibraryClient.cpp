#include "DeviceLibraryClient.h"

#include <initguid.h>

#include "VNIntrfc.h"

#include "ErrorText.h"
#include "FormatSettings.h"
#include "ModuleLookup.h"
#include "Results.h"

namespace {

const wchar_t LibraryFile[] = L"VNIntrfc.dll";

const HRESULT LibraryMissing = HResultFromWin32(ERROR_MOD_NOT_FOUND);
const HRESULT EntryMissing = HResultFromWin32(ERROR_PROC_NOT_FOUND);

HRESULT CreationResult(VNINTRFCRESULT result) {
    switch (result) {
    case VNINTRFC_OK:
        return S_OK;
    case VNINTRFC_E_OUTOFMEMORY:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

}  // namespace

void DeviceLibraryClient::Load(const std::wstring& folder) {
    if (module_) return;
    path_ = folder + LibraryFile;
    module_.reset(LoadLibraryExW(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

template <class Function>
Function DeviceLibraryClient::Export(const char* name) const {
    if (!module_) return nullptr;
    return ProcAddress<Function>(module_.get(), name);
}

HRESULT DeviceLibraryClient::NewDevice(ComPtr<IRecordingDevice>* device) const {
    RETURN_HR_IF(LibraryMissing, !Present());
    const auto create = Export<PFN_VNCREATEINSTANCE>("VNCreateInstance");
    RETURN_HR_IF_NULL(EntryMissing, create);
    return CreationResult(create(CLSID_VNRecordingDevice, nullptr, 0, IID_IRecordingDevice, device->put_void()));
}

HRESULT DeviceLibraryClient::ListSources(std::vector<DeviceSourceInfo>* sources) {
    RETURN_HR_IF_NULL(E_POINTER, sources);
    sources->clear();
    ComPtr<IRecordingDevice> device;
    RETURN_IF_FAILED(NewDevice(&device));
    UINT32 count = 0;
    RETURN_IF_FAILED(device->GetSourceCount(&count));
    for (UINT32 index = 0; index < count; ++index) {
        UINT32 openValue = 0;
        wchar_t name[VN_MAX_NAME] = {};
        RETURN_IF_FAILED(device->GetSourceInfo(index, &openValue, name, VN_MAX_NAME));
        sources->push_back({openValue, name});
    }
    return S_OK;
}

HRESULT DeviceLibraryClient::ReadFormat(PcmLayout* format) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    ComPtr<IRecordingDevice> device;
    RETURN_IF_FAILED(NewDevice(&device));
    WAVEFORMATEXTENSIBLE block = {};
    RETURN_IF_FAILED(device->GetFormat(&block));
    *format = PcmLayout::Of(block.Format);
    return S_OK;
}

HRESULT DeviceLibraryClient::WriteFormat(const PcmLayout& format) {
    RETURN_HR_IF(LibraryMissing, !Present());
    return SetFormatSettings(format.SampleRate, format.Channels, format.BitsPerSample);
}

HRESULT DeviceLibraryClient::ReadTotals(VNRECORDINGSTATISTICS* statistics) const {
    RETURN_HR_IF(LibraryMissing, !Present());
    const auto totals = Export<PFN_VNGETPROCESSSTATISTICS>("VNGetProcessStatistics");
    RETURN_HR_IF_NULL(EntryMissing, totals);
    return totals(statistics);
}

HRESULT DeviceLibraryClient::ReadOverruns(DeviceOverruns* overruns) {
    RETURN_HR_IF_NULL(E_POINTER, overruns);
    VNRECORDINGSTATISTICS statistics = {};
    RETURN_IF_FAILED(ReadTotals(&statistics));
    overruns->Overruns = statistics.Overruns;
    overruns->FramesLost = statistics.OverrunFrames;
    return S_OK;
}

HRESULT DeviceLibraryClient::ReadMark(DeviceMark* mark) {
    RETURN_HR_IF_NULL(E_POINTER, mark);
    VNRECORDINGSTATISTICS statistics = {};
    RETURN_IF_FAILED(ReadTotals(&statistics));
    mark->NextFrame = statistics.FramesRead + statistics.OverrunFrames + statistics.FramesFlushed;
    mark->Losses = statistics.DeviceLosses;
    return S_OK;
}

HRESULT DeviceLibraryClient::ReadLosses(UINT32 first, std::vector<DeviceLoss>* losses) {
    RETURN_HR_IF_NULL(E_POINTER, losses);
    losses->clear();
    VNRECORDINGSTATISTICS statistics = {};
    RETURN_IF_FAILED(ReadTotals(&statistics));
    const auto lossAt = Export<PFN_VNGETPROCESSLOSS>("VNGetProcessLoss");
    RETURN_HR_IF_NULL(EntryMissing, lossAt);
    for (UINT32 index = first; index < statistics.DeviceLosses; ++index) {
        VNDEVICELOSS loss = {};
        loss.Size = sizeof loss;
        const HRESULT hr = lossAt(index, &loss);
        if (hr == VN_E_LOSS_NOT_KEPT) continue;
        RETURN_IF_FAILED(hr);
        losses->push_back({loss.FirstFrame, loss.Frames, loss.Ongoing != 0});
    }
    return S_OK;
}

std::wstring DeviceLibraryClient::Explain(HRESULT failure) const {
    if (failure == LibraryMissing) return L"the device library " + path_ + L" is missing or does not load";
    if (failure == EntryMissing) return L"the device library " + path_ + L" is too old for this tool";
    if (failure == VN_E_BAD_SETTING) {
        return L"a setting of the device library is malformed or out of range (the VNINTRFC_* environment "
               L"variables or HKCU\\Software\\Varnock\\VNIntrfc)";
    }
    return L"VNIntrfc.dll failed: " + ErrorText(failure);
}
