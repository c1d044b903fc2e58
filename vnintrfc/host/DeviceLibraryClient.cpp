// The library's identifiers are defined in this file: its header's platform headers
// come first, so that initguid.h reaches the library's own DEFINE_GUIDs alone.
#include <windows.h>
#include <mmreg.h>
#include <objbase.h>
#include <unknwn.h>

#include <initguid.h>

#include "DeviceLibraryClient.h"

#include "FormatSettings.h"
#include "ModuleLookup.h"
#include "Results.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

namespace {

// Endpoint identifiers are far shorter than this.
constexpr UINT32 kLongestEndpointId = 1024;

// The library's creation entry has its own result codes; these are turned into an HRESULT so that
// the usual failure macros work on them.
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

// A report and its value, the value fetched again when it did not fit.
template <class Ask>
HRESULT AskReport(Ask ask, VNSETTINGREPORT* fields, std::wstring* value) {
    std::vector<wchar_t> text(MAX_PATH);
    HRESULT hr = ask(fields, text.data(), static_cast<UINT32>(text.size()));
    // On this code the library has put the needed length into ValueChars. There is one retry only:
    // if the value has grown again by then, the error goes to the caller, whose string is left as
    // it was.
    if (hr == HResultFromWin32(ERROR_INSUFFICIENT_BUFFER)) {
        text.resize(fields->ValueChars);
        hr = ask(fields, text.data(), static_cast<UINT32>(text.size()));
    }
    RETURN_IF_FAILED(hr);
    *value = text.data();
    return S_OK;
}

// With a variable this reads that setting, with null the device's last failure. Both come back in
// the same structure, so the rest of the work is shared.
HRESULT ReadReport(IRecordingDiagnostics* diagnostics, const wchar_t* variable, SettingReport* report) {
    VNSETTINGREPORT fields = {};
    RETURN_IF_FAILED(AskReport(
        [&](VNSETTINGREPORT* into, LPWSTR value, UINT32 chars) {
            return variable != nullptr ? diagnostics->ReadSetting(variable, into, value, chars)
                                       : diagnostics->GetLastFailure(into, value, chars);
        },
        &fields, &report->Value));
    report->Result = fields.Result;
    report->Setting = fields.Setting;
    report->Origin = fields.Origin;
    report->Bound = fields.Bound;
    report->FileFormatKnown = SUCCEEDED(PcmBlock::Read(&fields.FileFormat, sizeof fields.FileFormat, &report->FileFormat));
    // A report may name another setting that bounds this one. That one is read by the same
    // function, and only its value and origin are carried over. The recursion ends at a report
    // that names no bound; a failure to read the bound fails the whole call, although the fields
    // above are already filled.
    if (report->Bound.empty()) return S_OK;
    SettingReport bound;
    RETURN_IF_FAILED(ReadReport(diagnostics, report->Bound.c_str(), &bound));
    report->BoundValue = bound.Value;
    report->BoundOrigin = bound.Origin;
    return S_OK;
}

}  // namespace

// Two codes, so that a caller can tell a library that did not load from one that loaded but lacks
// the function asked for.
const HRESULT DeviceLibraryClient::LibraryMissing = HResultFromWin32(ERROR_MOD_NOT_FOUND);
const HRESULT DeviceLibraryClient::EntryMissing = HResultFromWin32(ERROR_PROC_NOT_FOUND);

// Does nothing once a library is loaded, even for another folder; after a failed load it can be
// called again. No separator is added between the folder and the file name.
void DeviceLibraryClient::Load(const std::wstring& folder) {
    if (module_) return;
    path_ = folder + VN_LIBRARY_FILE;
    // The flag makes the search for the library's own dependencies start in its folder instead of
    // the program's. It needs an absolute path to work as documented.
    module_.reset(LoadLibraryExW(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

// Null both without a library and without the export, so callers that want to tell the two apart
// test Present() first.
template <class Function>
Function DeviceLibraryClient::Export(const char* name) const {
    if (!module_) return nullptr;
    return ProcAddress<Function>(module_.get(), name);
}

PFN_VNCREATEINSTANCE DeviceLibraryClient::CreateInstanceEntry() const {
    return Export<PFN_VNCREATEINSTANCE>(VN_ENTRY_CREATE_INSTANCE);
}

PFN_VNGETPROCESSSTATISTICS DeviceLibraryClient::ProcessStatisticsEntry() const {
    return Export<PFN_VNGETPROCESSSTATISTICS>(VN_ENTRY_PROCESS_STATISTICS);
}

PFN_VNGETPROCESSSTATISTICSEX DeviceLibraryClient::ProcessStatisticsExEntry() const {
    return Export<PFN_VNGETPROCESSSTATISTICSEX>(VN_ENTRY_PROCESS_STATISTICS_EX);
}

// Looked up separately from the totals: in a library that lacks it, ReadLosses fails with
// EntryMissing while ReadMark and ReadOverruns still work.
PFN_VNGETPROCESSLOSS DeviceLibraryClient::ProcessLossEntry() const {
    return Export<PFN_VNGETPROCESSLOSS>(VN_ENTRY_PROCESS_LOSS);
}

HRESULT DeviceLibraryClient::CreateDevice(ComPtr<IRecordingDevice>* device) const {
    RETURN_HR_IF_NULL(E_POINTER, device);
    // Tested before the entry, which would be null as well and turn a missing library into
    // EntryMissing.
    RETURN_HR_IF(LibraryMissing, !Present());
    const PFN_VNCREATEINSTANCE create = CreateInstanceEntry();
    RETURN_HR_IF_NULL(EntryMissing, create);
    // What a failed creation leaves is released, not closed: it was never opened.
    ComPtr<IRecordingDevice> created;
    // The caller's pointer is set only after success, so a failure leaves it as it was.
    RETURN_IF_FAILED(
        CreationResult(create(CLSID_VNRecordingDevice, nullptr, 0, IID_IRecordingDevice, created.put_void())));
    *device = std::move(created);
    return S_OK;
}

HRESULT DeviceLibraryClient::ListSources(std::vector<DeviceSourceInfo>* sources) const {
    RETURN_HR_IF_NULL(E_POINTER, sources);
    sources->clear();
    ComPtr<IRecordingDevice> device;
    RETURN_IF_FAILED(CreateDevice(&device));
    UINT32 count = 0;
    RETURN_IF_FAILED(device->GetSourceCount(&count));
    for (UINT32 index = 0; index < count; ++index) {
        UINT32 openValue = 0;
        wchar_t name[VN_MAX_NAME] = {};
        // One unreadable source ends the listing with its error, and the list keeps those read
        // before it; ListSetupEndpoints skips such an entry instead.
        RETURN_IF_FAILED(device->GetSourceInfo(index, &openValue, name, VN_MAX_NAME));
        sources->push_back({openValue, name});
    }
    return S_OK;
}

HRESULT DeviceLibraryClient::ListEndpoints(std::vector<DeviceEndpointInfo>* endpoints) const {
    return ListSetupEndpoints(&IRecordingDeviceSetup::GetEndpointCount, &IRecordingDeviceSetup::GetEndpointInfo,
                              endpoints);
}

HRESULT DeviceLibraryClient::ListRenderEndpoints(std::vector<DeviceEndpointInfo>* endpoints) const {
    return ListSetupEndpoints(&IRecordingDeviceSetup::GetRenderEndpointCount,
                              &IRecordingDeviceSetup::GetRenderEndpointInfo, endpoints);
}

// The body shared by both endpoint lists, which differ only in the pair of interface methods
// passed in. A library without the setup interface gives the error of QueryInterface and an empty
// list.
HRESULT DeviceLibraryClient::ListSetupEndpoints(EndpointCount count, EndpointInfo info,
                                                std::vector<DeviceEndpointInfo>* endpoints) const {
    RETURN_HR_IF_NULL(E_POINTER, endpoints);
    endpoints->clear();
    ComPtr<IRecordingDevice> device;
    RETURN_IF_FAILED(CreateDevice(&device));
    ComPtr<IRecordingDeviceSetup> setup;
    RETURN_IF_FAILED(device->QueryInterface(IID_IRecordingDeviceSetup, setup.put_void()));
    UINT32 listed = 0;
    RETURN_IF_FAILED((setup.get()->*count)(&listed));
    std::vector<WCHAR> id(kLongestEndpointId);
    std::vector<WCHAR> name(VN_MAX_NAME);
    // A device that went away since the count is left out.
    for (UINT32 index = 0; index < listed; ++index) {
        // The two buffers are reused for each device, so an entry is added only after success;
        // otherwise it could repeat the text of the device before.
        if (SUCCEEDED((setup.get()->*info)(index, id.data(), kLongestEndpointId, name.data(), VN_MAX_NAME))) {
            endpoints->push_back({id.data(), name.data()});
        }
    }
    return S_OK;
}

// Has to be asked of the very device whose call failed, while it is still held, since a new one
// would not know of that failure. The report is reset first, so S_OK with an empty report is
// possible. The pointer must not be null.
HRESULT DeviceLibraryClient::LastFailure(IRecordingDevice* device, SettingReport* failure) const {
    *failure = SettingReport();
    ComPtr<IRecordingDiagnostics> diagnostics;
    // A library without diagnostics tells the code alone.
    if (FAILED(device->QueryInterface(IID_IRecordingDiagnostics, diagnostics.put_void()))) return S_OK;
    return ReadReport(diagnostics.get(), nullptr, failure);
}

HRESULT DeviceLibraryClient::ReadFormat(PcmLayout* format, SettingReport* failure) const {
    RETURN_HR_IF_NULL(E_POINTER, format);
    ComPtr<IRecordingDevice> device;
    RETURN_IF_FAILED(CreateDevice(&device));
    WAVEFORMATEXTENSIBLE block = {};
    const HRESULT read = device->GetFormat(&block);
    if (FAILED(read)) {
        // The result of asking for details is ignored on purpose: the caller should get the error
        // of reading the format, not one from the diagnostics.
        if (failure != nullptr) LastFailure(device.get(), failure);
        return read;
    }
    *format = PcmLayout::Of(block.Format);
    return S_OK;
}

// The format goes to the settings, not through a device. The library is required all the same, so
// that nothing is written for one that is absent.
HRESULT DeviceLibraryClient::WriteFormat(DWORD sampleRate, WORD channels, WORD bitsPerSample) const {
    RETURN_HR_IF(LibraryMissing, !Present());
    return SetFormatSettings(sampleRate, channels, bitsPerSample);
}

// Opens the device only to learn whether it can be opened, and closes it again at once. On failure
// the report's result equals the returned code, including when the device could not even be
// created.
HRESULT DeviceLibraryClient::TryOpen(DWORD openValue, SettingReport* failure) const {
    RETURN_HR_IF_NULL(E_POINTER, failure);
    *failure = SettingReport();
    ComPtr<IRecordingDevice> device;
    failure->Result = CreateDevice(&device);
    RETURN_IF_FAILED(failure->Result);
    const HRESULT opened = device->Open(0, 0, openValue);
    if (SUCCEEDED(opened)) {
        device->Close();
        return S_OK;
    }
    LastFailure(device.get(), failure);
    // Set after LastFailure, which resets the report and may fill in a result of its own.
    failure->Result = opened;
    return opened;
}

// Here a library without diagnostics is an error, unlike in LastFailure, because there is nothing
// else to answer with.
HRESULT DeviceLibraryClient::ReadSetting(const wchar_t* variable, SettingReport* report) const {
    RETURN_HR_IF(E_POINTER, variable == nullptr || report == nullptr);
    *report = SettingReport();
    ComPtr<IRecordingDevice> device;
    RETURN_IF_FAILED(CreateDevice(&device));
    ComPtr<IRecordingDiagnostics> diagnostics;
    RETURN_IF_FAILED(device->QueryInterface(IID_IRecordingDiagnostics, diagnostics.put_void()));
    return ReadReport(diagnostics.get(), variable, report);
}

// The totals come from a library function and not from a device, so no device is created for them.
HRESULT DeviceLibraryClient::ReadTotals(VNRECORDINGSTATISTICS* statistics) const {
    RETURN_HR_IF(LibraryMissing, !Present());
    const PFN_VNGETPROCESSSTATISTICS totals = ProcessStatisticsEntry();
    RETURN_HR_IF_NULL(EntryMissing, totals);
    return totals(statistics);
}

HRESULT DeviceLibraryClient::ReadOverruns(DeviceOverruns* overruns) const {
    RETURN_HR_IF_NULL(E_POINTER, overruns);
    VNRECORDINGSTATISTICS statistics = {};
    RETURN_IF_FAILED(ReadTotals(&statistics));
    overruns->Overruns = statistics.Overruns;
    overruns->FramesLost = statistics.OverrunFrames;
    return S_OK;
}

HRESULT DeviceLibraryClient::ReadMark(DeviceMark* mark) const {
    RETURN_HR_IF_NULL(E_POINTER, mark);
    VNRECORDINGSTATISTICS statistics = {};
    RETURN_IF_FAILED(ReadTotals(&statistics));
    // Frames lost or flushed take up positions just like those read: 48000 read, 480 lost and 960
    // flushed make the next frame 49440.
    mark->NextFrame = statistics.FramesRead + statistics.OverrunFrames + statistics.FramesFlushed;
    // Passed to ReadLosses later as its first index, this count yields just the losses that came
    // after the mark.
    mark->Losses = statistics.DeviceLosses;
    return S_OK;
}

// A first index at or past the current count gives an empty list and S_OK, provided the library
// has the entry.
HRESULT DeviceLibraryClient::ReadLosses(UINT32 first, std::vector<DeviceLoss>* losses) const {
    RETURN_HR_IF_NULL(E_POINTER, losses);
    losses->clear();
    VNRECORDINGSTATISTICS statistics = {};
    RETURN_IF_FAILED(ReadTotals(&statistics));
    const PFN_VNGETPROCESSLOSS lossAt = ProcessLossEntry();
    RETURN_HR_IF_NULL(EntryMissing, lossAt);
    for (UINT32 index = first; index < statistics.DeviceLosses; ++index) {
        VNDEVICELOSS loss = {};
        // Set anew on each round, as the structure is zeroed each time and the library is told its
        // size before filling it.
        loss.Size = sizeof loss;
        const HRESULT hr = lossAt(index, &loss);
        // Losses the library no longer keeps are passed over, so the list can be shorter than the
        // count suggests: from 2 up to a total of 5, with 2 and 3 gone, only one entry results. A
        // position in the list is therefore not a loss index.
        if (hr == VN_E_LOSS_NOT_KEPT) continue;
        RETURN_IF_FAILED(hr);
        losses->push_back({loss.FirstFrame, loss.Frames, loss.Ongoing != 0});
    }
    return S_OK;
}

namespace {

// Owns the one shared client; null until a load succeeds and again after the release.
std::atomic<const DeviceLibraryClient*> libraryBesideThisModule{nullptr};

}  // namespace

// Loads on first use. A failure is not remembered, so the next call tries again. The pointer stays
// the property of this module: callers use it but do not delete it.
const DeviceLibraryClient* DeviceLibraryBesideThisModule() {
    const DeviceLibraryClient* known = libraryBesideThisModule.load();
    if (known != nullptr) return known;

    const std::wstring folder = ThisModuleFolder();
    if (folder.empty()) return nullptr;
    std::unique_ptr<DeviceLibraryClient> library(new (std::nothrow) DeviceLibraryClient);
    if (!library) return nullptr;
    library->Load(folder);
    if (!library->Present()) return nullptr;
    // Kept until ReleaseDeviceLibraryBesideThisModule; a thread that lost the race drops
    // its extra count on the library with its own copy.
    if (!libraryBesideThisModule.compare_exchange_strong(known, library.get())) return known;
    return library.release();
}

// Taking the pointer out before deleting means that of two simultaneous calls only one deletes it.
// No thread may still be using the client, and devices created through it should be released
// first, as their code lives in the library. A later call to DeviceLibraryBesideThisModule loads
// it afresh.
void ReleaseDeviceLibraryBesideThisModule() {
    delete libraryBesideThisModule.exchange(nullptr);
}

// Every failure becomes E_FAIL with a null device, so the cause is not passed on. On success the
// reference is detached, and the caller has to release it.
HRESULT CreateDeviceBesideThisModule(IRecordingDevice** device) {
    *device = nullptr;
    const DeviceLibraryClient* library = DeviceLibraryBesideThisModule();
    ComPtr<IRecordingDevice> created;
    if (library == nullptr || FAILED(library->CreateDevice(&created))) return E_FAIL;
    *device = created.detach();
    return S_OK;
}
