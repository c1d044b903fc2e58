#include "CaptureSettingsPage.h"

#include "AllocationGuard.h"
#include "Results.h"
#include "ScopeExit.h"
#include "SettingsDialogLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

extern "C" IMAGE_DOS_HEADER __ImageBase;

const WCHAR CaptureSettingsDisplayName[] = L"Varnock Halcyra Capture Settings";

namespace {

constexpr WCHAR kTitle[] = L"Capture Settings";
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 100;
// The buffer lengths that the pin takes, in milliseconds.
constexpr ULONG kShortestBufferMs = 2;
constexpr ULONG kLongestBufferMs = 2000;
constexpr ULONG kMostPercent = 100;
constexpr ULONG kMostMeterChannels = 8;
constexpr LONG kPinsOwn = -1;

constexpr WCHAR kRunningNote[] = L"Running: stop the graph to change the source, format or buffer.";
constexpr WCHAR kNotOffered[] = L"Not offered by this filter.";

HINSTANCE ThisModuleInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// A whole number written in decimal digits only, at most the bound.
bool ParseWhole(const std::wstring& text, ULONG bound, ULONG* value) {
    if (text.empty() || text.size() > 10) return false;
    unsigned long long parsed = 0;
    for (const WCHAR c : text) {
        if (c < L'0' || c > L'9') return false;
        parsed = parsed * 10 + static_cast<unsigned>(c - L'0');
    }
    if (parsed > bound) return false;
    *value = static_cast<ULONG>(parsed);
    return true;
}

std::wstring Figures(const WCHAR* format, double value) {
    WCHAR text[64] = L"";
    swprintf(text, 64, format, value);
    return text;
}

std::wstring HexCode(HRESULT result) {
    WCHAR text[16] = L"";
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(result));
    return text;
}

}  // namespace

CRefObject* CreateCaptureSettingsPage(IUnknown* outer, HRESULT* status) {
    auto* page = new (std::nothrow) CaptureSettingsPage(outer);
    if (page == nullptr) *status = E_OUTOFMEMORY;
    return page;
}

CaptureSettingsPage::CaptureSettingsPage(IUnknown* outer) : CRefObject(outer) {}

CaptureSettingsPage::~CaptureSettingsPage() {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
}

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::InnerQueryInterface(REFIID iid, void** out) {
    if (iid == IID_IPropertyPage) return HandOutInterface(static_cast<IPropertyPage*>(this), out);
    return CRefObject::InnerQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::SetPageSite(IPropertyPageSite* site) {
    RETURN_HR_IF(E_UNEXPECTED, site != nullptr && site_);
    site_ = ComPtr<IPropertyPageSite>(site);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::GetPageInfo(PROPPAGEINFO* info) {
    RETURN_HR_IF_NULL(E_POINTER, info);
    auto* title = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof kTitle));
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, title);
    std::copy(std::begin(kTitle), std::end(kTitle), title);
    info->cb = sizeof *info;
    info->pszTitle = title;
    info->size = SettingsPagePixels();
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

void CaptureSettingsPage::ReleaseObjects() {
    status_.reset();
    mixer_.reset();
    attach_.reset();
    buffers_.reset();
    config_.reset();
    pin_.reset();
    filter_.reset();
}

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::SetObjects(ULONG count, IUnknown** objects) {
    RETURN_HR_IF(E_POINTER, count > 0 && objects == nullptr);
    RETURN_HR_IF(E_UNEXPECTED, dialog_ != nullptr && count > 0);
    ReleaseObjects();
    if (count == 0) return S_OK;
    ScopeExit forget([this] { ReleaseObjects(); });
    // The pin's page is given the pin: its filter is the object then.
    ComPtr<IPin> given;
    RETURN_HR_IF_NULL(E_POINTER, objects[0]);
    if (SUCCEEDED(objects[0]->QueryInterface(IID_IPin, given.put_void()))) {
        PIN_INFO info = {};
        RETURN_IF_FAILED(given->QueryPinInfo(&info));
        filter_.attach(info.pFilter);
    } else {
        RETURN_IF_FAILED(objects[0]->QueryInterface(IID_IBaseFilter, filter_.put_void()));
    }
    RETURN_HR_IF(E_NOINTERFACE, !filter_);
    RETURN_IF_FAILED(filter_.query(IID_IDeviceAttach, &attach_));
    // The capture device's one pin.
    ComPtr<IEnumPins> pins;
    RETURN_IF_FAILED(filter_->EnumPins(pins.put()));
    RETURN_HR_IF(E_NOINTERFACE, pins->Next(1, pin_.put(), nullptr) != S_OK);
    RETURN_IF_FAILED(pin_.query(IID_IAMStreamConfig, &config_));
    RETURN_IF_FAILED(pin_.query(IID_IAMBufferNegotiation, &buffers_));
    // Optional: the controls that need them are disabled without them.
    filter_.query(IID_IAMAudioInputMixer, &mixer_);
    filter_.query(IID_ICaptureDeviceStatus, &status_);
    forget.dismiss();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    RETURN_HR_IF_NULL(E_POINTER, rect);
    RETURN_HR_IF(E_UNEXPECTED, dialog_ != nullptr || !filter_);
    RETURN_IF_FAILED(formats_.Load(config_.get()));
    RETURN_IF_FAILED(GuardAllocation([&] {
        sources_ = ListCaptureSources();
        return S_OK;
    }));
    const SettingsDialogTemplate layout(true);
    HWND dialog = CreateDialogIndirectParamW(ThisModuleInstance(), layout.get(), parent, DialogProc,
                                             reinterpret_cast<LPARAM>(this));
    RETURN_HR_IF(HResultFromLastError(), dialog == nullptr);
    MoveWindow(dialog, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::Deactivate() {
    RETURN_HR_IF(E_UNEXPECTED, dialog_ == nullptr);
    HWND dialog = dialog_;
    DestroyWindow(dialog);
    dialog_ = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::Show(UINT command) {
    RETURN_HR_IF(E_UNEXPECTED, dialog_ == nullptr);
    ShowWindow(dialog_, command);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::Move(LPCRECT rect) {
    RETURN_HR_IF_NULL(E_POINTER, rect);
    RETURN_HR_IF(E_UNEXPECTED, dialog_ == nullptr);
    MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::Help(LPCOLESTR) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::TranslateAccelerator(MSG* message) {
    RETURN_HR_IF_NULL(E_POINTER, message);
    if (dialog_ != nullptr && IsDialogMessageW(dialog_, message)) return S_OK;
    return S_FALSE;
}

INT_PTR CALLBACK CaptureSettingsPage::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<CaptureSettingsPage*>(lParam);
        SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
        page->OnInitDialog(dialog);
        return FALSE;
    }
    auto* page = reinterpret_cast<CaptureSettingsPage*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    if (page == nullptr) return FALSE;
    switch (message) {
    case WM_COMMAND:
        page->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_TIMER:
        if (wParam == kRefreshTimer) page->Refresh();
        return TRUE;
    case WM_DRAWITEM:
        page->OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DESTROY:
        KillTimer(dialog, kRefreshTimer);
        SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

void CaptureSettingsPage::OnInitDialog(HWND dialog) {
    dialog_ = dialog;
    // A page activated again starts from the filter's values, with every control to set.
    dirty_ = false;
    stateShown_ = -1;
    filling_ = true;
    HWND sourceList = GetDlgItem(dialog_, kSourceList);
    for (const CaptureSourceChoice& source : sources_) {
        SendMessageW(sourceList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(source.Name.c_str()));
    }
    HWND bitsList = GetDlgItem(dialog_, kBitsList);
    for (const WORD bits : formats_.SampleSizes()) {
        const std::wstring text = std::to_wstring(bits) + L"-bit";
        const auto item = SendMessageW(bitsList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(bitsList, CB_SETITEMDATA, item, bits);
    }
    SetText(kRangesText, L"The source delivers " + std::to_wstring(formats_.LowestRate()) + L" to " +
                             std::to_wstring(formats_.HighestRate()) + L" Hz, " +
                             std::to_wstring(formats_.FewestChannels()) + L" to " +
                             std::to_wstring(formats_.MostChannels()) + L" channels.");
    SendDlgItemMessageW(dialog_, kRateEdit, EM_LIMITTEXT, 6, 0);
    SendDlgItemMessageW(dialog_, kChannelsEdit, EM_LIMITTEXT, 1, 0);
    SendDlgItemMessageW(dialog_, kBufferEdit, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessageW(dialog_, kLevelEdit, EM_LIMITTEXT, 3, 0);
    if (!mixer_) SetText(kInputNote, kNotOffered);
    ShowValues(ReadFilter());
    filling_ = false;
    Refresh();
    SetTimer(dialog_, kRefreshTimer, kRefreshMs, nullptr);
}

void CaptureSettingsPage::OnCommand(WORD id, WORD code) {
    if (filling_) return;
    const bool changed = ((id == kSourceList || id == kBitsList) && code == CBN_SELCHANGE) ||
                         ((id == kRateEdit || id == kChannelsEdit || id == kBufferEdit || id == kLevelEdit) &&
                          code == EN_CHANGE) ||
                         (id == kMuteCheck && code == BN_CLICKED);
    if (!changed) return;
    SetText(kMessageText, L"");
    if (dirty_) return;
    dirty_ = true;
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

void CaptureSettingsPage::OnDrawItem(const DRAWITEMSTRUCT* item) {
    if (item != nullptr && item->CtlID == kMeterView) meter_.Paint(item->hDC, item->rcItem);
}

bool CaptureSettingsPage::Stopped() const {
    FILTER_STATE state = State_Stopped;
    // Answered from the filter's state field: no wait on a transition.
    return FAILED(filter_->GetState(0, &state)) || state == State_Stopped;
}

bool CaptureSettingsPage::PinConnected() const {
    ComPtr<IPin> peer;
    return pin_->ConnectedTo(peer.put()) == S_OK;
}

CaptureSettingsPage::Values CaptureSettingsPage::ReadFilter() const {
    Values values;
    DWORD openValue = 0;
    BSTR endpoint = nullptr;
    if (status_ && SUCCEEDED(status_->GetSource(&openValue, &endpoint))) {
        ScopeExit free([endpoint] { SysFreeString(endpoint); });
        const std::wstring id = endpoint != nullptr ? endpoint : L"";
        for (size_t index = 0; index < sources_.size(); ++index) {
            const bool same = id.empty() ? sources_[index].OpenValue == openValue : sources_[index].EndpointId == id;
            if (same) values.Source = static_cast<int>(index);
        }
    }
    CurrentPcmChoice(config_.get(), &values.Format, &values.ByteRate);
    ALLOCATOR_PROPERTIES agreed = {};
    if (SUCCEEDED(buffers_->GetAllocatorProperties(&agreed)) && values.ByteRate != 0 && agreed.cbBuffer > 0) {
        values.Buffer = std::to_wstring(static_cast<ULONGLONG>(agreed.cbBuffer) * 1000 / values.ByteRate);
    }
    double level = 0;
    BOOL enabled = TRUE;
    if (mixer_ && SUCCEEDED(mixer_->get_MixLevel(&level)) && SUCCEEDED(mixer_->get_Enable(&enabled))) {
        values.Level = std::to_wstring(std::lround(std::clamp(level, 0.0, 1.0) * kMostPercent));
        values.Muted = !enabled;
    }
    return values;
}

void CaptureSettingsPage::ShowValues(const Values& values) {
    const bool wasFilling = std::exchange(filling_, true);
    SendDlgItemMessageW(dialog_, kSourceList, CB_SETCURSEL, values.Source, 0);
    SetText(kRateEdit, values.Format.SampleRate != 0 ? std::to_wstring(values.Format.SampleRate) : L"");
    SetText(kChannelsEdit, values.Format.Channels != 0 ? std::to_wstring(values.Format.Channels) : L"");
    const auto& sizes = formats_.SampleSizes();
    const auto bits = std::find(sizes.begin(), sizes.end(), values.Format.BitsPerSample);
    SendDlgItemMessageW(dialog_, kBitsList, CB_SETCURSEL, bits == sizes.end() ? -1 : bits - sizes.begin(), 0);
    SetText(kBufferEdit, values.Buffer);
    SetText(kLevelEdit, values.Level);
    CheckDlgButton(dialog_, kMuteCheck, values.Muted ? BST_CHECKED : BST_UNCHECKED);
    shown_ = values;
    filling_ = wasFilling;
}

CaptureSettingsPage::Values CaptureSettingsPage::ReadControls() const {
    Values values = shown_;
    values.Source = static_cast<int>(SendDlgItemMessageW(dialog_, kSourceList, CB_GETCURSEL, 0, 0));
    const auto bits = SendDlgItemMessageW(dialog_, kBitsList, CB_GETCURSEL, 0, 0);
    values.Format.BitsPerSample =
        bits == CB_ERR ? 0 : static_cast<WORD>(SendDlgItemMessageW(dialog_, kBitsList, CB_GETITEMDATA, bits, 0));
    values.Buffer = Text(kBufferEdit);
    values.Level = Text(kLevelEdit);
    values.Muted = IsDlgButtonChecked(dialog_, kMuteCheck) == BST_CHECKED;
    return values;
}

void CaptureSettingsPage::ShowState() {
    const bool stopped = Stopped();
    const bool connected = PinConnected();
    const int state = (stopped ? 1 : 0) | (connected ? 2 : 0);
    if (state == stateShown_) return;
    stateShown_ = state;
    Enable(kSourceList, stopped && !sources_.empty());
    Enable(kRateEdit, stopped);
    Enable(kChannelsEdit, stopped);
    Enable(kBitsList, stopped);
    // The pin takes a buffer suggestion only before it is connected.
    Enable(kBufferEdit, stopped && !connected);
    Enable(kLevelEdit, static_cast<bool>(mixer_));
    Enable(kMuteCheck, static_cast<bool>(mixer_));
    SetText(kBufferNote, connected ? L"Agreed at connection." : L"2 to 2000; empty: the pin's own.");
    SetText(kStateNote, stopped ? L"" : kRunningNote);
}

void CaptureSettingsPage::Refresh() {
    ShowState();
    if (!status_) {
        SetText(kCountersText, L"Levels and counters: not offered by this filter.");
        return;
    }
    float peaks[kMostMeterChannels] = {};
    ULONG count = 0;
    if (FAILED(status_->GetPeakLevels(kMostMeterChannels, peaks, &count))) count = 0;
    meter_.Update(peaks, std::min<ULONG>(count, kMostMeterChannels));
    InvalidateRect(GetDlgItem(dialog_, kMeterView), nullptr, FALSE);
    ULONGLONG overrun = 0;
    ULONGLONG dropped = 0;
    ULONGLONG lost = 0;
    if (FAILED(status_->GetCounters(&overrun, &dropped, &lost))) return;
    const double rate = shown_.Format.SampleRate != 0 ? shown_.Format.SampleRate : 1.0;
    SetText(kCountersText, L"Overruns: " + std::to_wstring(overrun) + L" frames    Dropped: " +
                               std::to_wstring(dropped) + L" frames    Lost: " +
                               Figures(L"%.3f s", static_cast<double>(lost) / rate));
}

HRESULT CaptureSettingsPage::Refuse(HRESULT result, const std::wstring& message) {
    SetText(kMessageText, message);
    return result;
}

HRESULT STDMETHODCALLTYPE CaptureSettingsPage::Apply() {
    RETURN_HR_IF(E_UNEXPECTED, !filter_);
    if (!dirty_ || dialog_ == nullptr) return S_OK;
    Values wanted = ReadControls();
    ULONG rate = 0;
    ULONG channels = 0;
    if (!ParseWhole(Text(kRateEdit), formats_.HighestRate(), &rate) || rate < formats_.LowestRate()) {
        return Refuse(E_INVALIDARG, L"The rate must be " + std::to_wstring(formats_.LowestRate()) + L" to " +
                                        std::to_wstring(formats_.HighestRate()) + L" Hz.");
    }
    if (!ParseWhole(Text(kChannelsEdit), formats_.MostChannels(), &channels) || channels < formats_.FewestChannels()) {
        return Refuse(E_INVALIDARG, L"The channels must be " + std::to_wstring(formats_.FewestChannels()) + L" to " +
                                        std::to_wstring(formats_.MostChannels()) + L".");
    }
    wanted.Format.SampleRate = rate;
    wanted.Format.Channels = static_cast<WORD>(channels);
    const std::wstring refusal = formats_.Refusal(wanted.Format);
    if (!refusal.empty()) return Refuse(E_INVALIDARG, refusal);
    ULONG ms = 0;
    if (!wanted.Buffer.empty() && (!ParseWhole(wanted.Buffer, kLongestBufferMs, &ms) || ms < kShortestBufferMs)) {
        return Refuse(E_INVALIDARG, L"The buffer must be " + std::to_wstring(kShortestBufferMs) + L" to " +
                                        std::to_wstring(kLongestBufferMs) + L" ms, or empty.");
    }
    ULONG percent = 0;
    if (mixer_ && !ParseWhole(wanted.Level, kMostPercent, &percent)) {
        return Refuse(E_INVALIDARG, L"The level must be 0 to 100 %.");
    }
    const bool stoppedChanges = wanted.Source != shown_.Source || wanted.Format != shown_.Format ||
                                (wanted.Buffer != shown_.Buffer && !wanted.Buffer.empty());
    if (stoppedChanges && !Stopped()) return Refuse(VFW_E_NOT_STOPPED, kRunningNote);
    const HRESULT applied = ApplyValues(wanted, ms, percent);
    if (FAILED(applied)) return applied;
    ShowValues(ReadFilter());
    SetText(kMessageText, L"");
    dirty_ = false;
    return S_OK;
}

HRESULT CaptureSettingsPage::ApplyValues(const Values& wanted, ULONG bufferMs, ULONG levelPercent) {
    // The source first: the format is checked against what it delivers.
    if (wanted.Source != shown_.Source && wanted.Source >= 0 && wanted.Source < static_cast<int>(sources_.size())) {
        const HRESULT attached = attach_->AttachDevice(sources_[wanted.Source].OpenValue);
        if (FAILED(attached)) return Refuse(attached, L"The filter refused the source (" + HexCode(attached) + L").");
        shown_.Source = wanted.Source;
    }
    if (wanted.Format != shown_.Format) {
        const HRESULT set = formats_.Apply(config_.get(), wanted.Format);
        if (FAILED(set)) return Refuse(set, L"The filter refused the format (" + HexCode(set) + L").");
    }
    if (wanted.Buffer != shown_.Buffer && !wanted.Buffer.empty()) {
        const UINT64 frames = static_cast<UINT64>(wanted.Format.SampleRate) * bufferMs / 1000;
        const UINT64 frameBytes = static_cast<UINT64>(wanted.Format.Channels) * wanted.Format.BitsPerSample / 8;
        ALLOCATOR_PROPERTIES suggestion = {kPinsOwn, static_cast<LONG>(frames * frameBytes), kPinsOwn, kPinsOwn};
        const HRESULT suggested = buffers_->SuggestAllocatorProperties(&suggestion);
        if (FAILED(suggested)) return Refuse(suggested, L"The pin refused the buffer (" + HexCode(suggested) + L").");
    }
    if (mixer_ && (wanted.Level != shown_.Level || wanted.Muted != shown_.Muted)) {
        HRESULT set = mixer_->put_MixLevel(static_cast<double>(levelPercent) / kMostPercent);
        if (SUCCEEDED(set)) set = mixer_->put_Enable(wanted.Muted ? FALSE : TRUE);
        if (FAILED(set)) return Refuse(set, L"The filter refused the level (" + HexCode(set) + L").");
    }
    return S_OK;
}

void CaptureSettingsPage::SetText(WORD id, const std::wstring& text) {
    if (Text(id) != text) SetDlgItemTextW(dialog_, id, text.c_str());
}

std::wstring CaptureSettingsPage::Text(WORD id) const {
    HWND control = GetDlgItem(dialog_, id);
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

void CaptureSettingsPage::Enable(WORD id, bool enabled) { EnableWindow(GetDlgItem(dialog_, id), enabled ? TRUE : FALSE); }
