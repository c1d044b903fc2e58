#include "DeviceLibrary.h"

#include <initguid.h>

#include "VNIntrfc.h"

#include "ErrorText.h"
#include "ModuleLookup.h"
#include "Results.h"

namespace {

const wchar_t LibraryFile[] = L"VNIntrfc.dll";

// Explain recognises these two values by comparison, so the methods below return them unchanged.
const HRESULT LibraryMissing = HResultFromWin32(ERROR_MOD_NOT_FOUND);
const HRESULT EntryMissing = HResultFromWin32(ERROR_PROC_NOT_FOUND);

// Results other than success and lack of memory all become E_FAIL, so the library's own code does
// not reach Explain.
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

// The value is stored as decimal text, so 48000 becomes "48000".
HRESULT SetVariable(const wchar_t* name, DWORD value) {
    RETURN_IF_WIN32_BOOL_FALSE(SetEnvironmentVariableW(name, std::to_wstring(value).c_str()));
    return S_OK;
}

}  // namespace

void DeviceLibrary::Load(const std::wstring& folder) {
    if (module_) return;
    path_ = folder + LibraryFile;
    module_.reset(LoadLibraryExW(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

template <class Function>
Function DeviceLibrary::Export(const char* name) const {
    if (!module_) return nullptr;
    return ProcAddress<Function>(module_.get(), name);
}

HRESULT DeviceLibrary::NewDevice(ComPtr<IRecordingDevice>* device) const {
    RETURN_HR_IF(LibraryMissing, !Present());
    const auto create = Export<PFN_VNCREATEINSTANCE>("VNCreateInstance");
    RETURN_HR_IF_NULL(EntryMissing, create);
    return CreationResult(create(CLSID_VNRecordingDevice, nullptr, 0, IID_IRecordingDevice, device->put_void()));
}

HRESULT DeviceLibrary::ListSources(std::vector<DeviceSourceInfo>* sources) {
    RETURN_HR_IF_NULL(E_POINTER, sources);
    sources->clear();
    ComPtr<IRecordingDevice> device;
    RETURN_IF_FAILED(NewDevice(&device));
    UINT32 count = 0;
    RETURN_IF_FAILED(device->GetSourceCount(&count));
    // A failure midway returns at once and leaves the sources read so far in the list.
    for (UINT32 index = 0; index < count; ++index) {
        UINT32 openValue = 0;
        wchar_t name[VN_MAX_NAME] = {};
        RETURN_IF_FAILED(device->GetSourceInfo(index, &openValue, name, VN_MAX_NAME));
        sources->push_back({openValue, name});
    }
    return S_OK;
}

HRESULT DeviceLibrary::ReadFormat(PcmFormat* format) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    ComPtr<IRecordingDevice> device;
    RETURN_IF_FAILED(NewDevice(&device));
    WAVEFORMATEXTENSIBLE block = {};
    RETURN_IF_FAILED(device->GetFormat(&block));
    *format = PcmFormat{};
    format->SampleRate = block.Format.nSamplesPerSec;
    format->Channels = block.Format.nChannels;
    format->BitsPerSample = block.Format.wBitsPerSample;
    return S_OK;
}

// The three variables are set one after another; if one fails, those before it keep their new
// values.
HRESULT DeviceLibrary::WriteFormat(const PcmFormat& format) {
    RETURN_HR_IF(LibraryMissing, !Present());
    RETURN_IF_FAILED(SetVariable(L"VNINTRFC_SAMPLE_RATE", format.SampleRate));
    RETURN_IF_FAILED(SetVariable(L"VNINTRFC_CHANNELS", format.Channels));
    return SetVariable(L"VNINTRFC_BITS_PER_SAMPLE", format.BitsPerSample);
}

HRESULT DeviceLibrary::ReadOverruns(DeviceOverruns* overruns) {
    RETURN_HR_IF_NULL(E_POINTER, overruns);
    RETURN_HR_IF(LibraryMissing, !Present());
    const auto totals = Export<PFN_VNGETPROCESSSTATISTICS>("VNGetProcessStatistics");
    RETURN_HR_IF_NULL(EntryMissing, totals);
    VNRECORDINGSTATISTICS statistics = {};
    // The caller's structure is written only after this call succeeds.
    RETURN_IF_FAILED(totals(&statistics));
    overruns->Overruns = statistics.Overruns;
    overruns->FramesLost = statistics.OverrunFrames;
    return S_OK;
}

std::wstring DeviceLibrary::Explain(HRESULT failure) const {
    if (failure == LibraryMissing) return L"the device library " + path_ + L" is missing or does not load";
    if (failure == EntryMissing) return L"the device library " + path_ + L" is too old for this tool";
    if (failure == VN_E_BAD_SETTING) {
        return L"a setting of the device library is malformed or out of range (the VNINTRFC_* environment "
               L"variables or HKCU\\Software\\Varnock\\VNIntrfc)";
    }
    return L"VNIntrfc.dll failed: " + ErrorText(failure);
}
