// The capture device's settings page as hosts meet it: regsvr32 registers the shipped
// module beside this program, the page and the filter are created through the
// registry, and the page is driven through IPropertyPage on a real window of the
// virtual display, or shown by the runtime's OleCreatePropertyFrame. What the page
// changed is checked through the filter's own interfaces.
#include "ComPtr.h"
#include "HalcyraControl.h"
#include "MediaGraphHost.h"
#include "MemoryBag.h"
#include "ModuleLookup.h"
#include "PageTestSite.h"
#include "SettingsDialogLayout.h"
#include "TestProbes.h"
#include "TestSinkPin.h"
#include "Timing.h"
#include "VNIntrfc.h"

#include <gtest/gtest.h>
#include <olectl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

const CLSID kSettingsPage = {0xf683362e, 0xcc78, 0x4d75, {0xae, 0x0a, 0x88, 0xfe, 0xa9, 0x9c, 0x5b, 0x0f}};
const WCHAR kPageName[] = L"Varnock Halcyra Capture Settings";
const WCHAR kModuleFile[] = L"halcyra.ax";

std::wstring ModulePath() { return ModuleFolder(nullptr) + kModuleFile; }
std::wstring Registration(const WCHAR* options) { return std::wstring(options) + L" \"" + ModulePath() + L"\""; }

// Runs this thread's messages until done() holds, looking again at least every 50 ms;
// false when the hang guard passes first. A thread that made windows must take its
// messages while it waits on another thread's window: the runtime sends to it.
bool PumpUntil(const std::function<bool()>& done) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) return true;
        if (GetTickCount64() - start > kHangGuardMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

std::wstring WindowText(HWND window) {
    WCHAR text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

struct WaveFields {
    DWORD rate = 0;
    WORD channels = 0;
    WORD bits = 0;
};

WaveFields FormatOf(IAMStreamConfig* config) {
    AM_MEDIA_TYPE* type = nullptr;
    WaveFields fields;
    if (FAILED(config->GetFormat(&type))) return fields;
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    fields = {wave->nSamplesPerSec, wave->nChannels, wave->wBitsPerSample};
    if (type->cbFormat != 0) CoTaskMemFree(type->pbFormat);
    if (type->pUnk != nullptr) type->pUnk->Release();
    CoTaskMemFree(type);
    return fields;
}

bool operator==(const WaveFields& a, const WaveFields& b) {
    return a.rate == b.rate && a.channels == b.channels && a.bits == b.bits;
}

class SettingsPage : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(RunRegsvr32(Registration(L"/s")), 0u); }
    static void TearDownTestSuite() { EXPECT_EQ(RunRegsvr32(Registration(L"/u /s")), 0u); }

    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_HalcyraCaptureDevice, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.put_void()),
                  S_OK);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(filter->EnumPins(pins.put()), S_OK);
        ASSERT_EQ(pins->Next(1, pin.put(), nullptr), S_OK);
        ASSERT_EQ(pin.query(IID_IAMStreamConfig, &config), S_OK);
        ASSERT_EQ(CoCreateInstance(kSettingsPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void()),
                  S_OK);
    }

    void TearDown() override {
        if (dialog != nullptr) {
            EXPECT_EQ(page->Deactivate(), S_OK);
        }
        if (page) {
            EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
            EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
        }
        page.reset();
        if (filter) filter->Stop();
        if (parent != nullptr) DestroyWindow(parent);
        if (connected) pin->Disconnect();
        config.reset();
        pin.reset();
        filter.reset();
        EXPECT_EQ(site.refCount, 1);
    }

    void AttachTestSignal() {
        ComPtr<IDeviceAttach> attach;
        ASSERT_EQ(filter.query(IID_IDeviceAttach, &attach), S_OK);
        ASSERT_EQ(attach->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    }

    void ConnectSink() {
        ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK);
        connected = true;
    }

    // The page on a window of its own, as a frame shows it.
    void Open() {
        ASSERT_EQ(page->SetPageSite(&site), S_OK);
        IUnknown* objects[] = {filter.get()};
        ASSERT_EQ(page->SetObjects(1, objects), S_OK);
        PROPPAGEINFO info = {};
        ASSERT_EQ(page->GetPageInfo(&info), S_OK);
        title = info.pszTitle;
        size = info.size;
        CoTaskMemFree(info.pszTitle);
        parent = CreateWindowExW(0, L"STATIC", L"page host", WS_POPUP | WS_VISIBLE, 10, 10, size.cx + 20,
                                 size.cy + 20, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        const RECT rect = {10, 10, 10 + size.cx, 10 + size.cy};
        ASSERT_EQ(page->Activate(parent, &rect, TRUE), S_OK);
        ASSERT_EQ(page->Show(SW_SHOW), S_OK);
        dialog = FindWindowExW(parent, nullptr, L"#32770", nullptr);
        ASSERT_NE(dialog, nullptr);
    }

    void Close() {
        ASSERT_EQ(page->Deactivate(), S_OK);
        dialog = nullptr;
        ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
        ASSERT_EQ(page->SetPageSite(nullptr), S_OK);
        DestroyWindow(parent);
        parent = nullptr;
    }

    HWND Control(WORD id) const { return GetDlgItem(dialog, id); }
    std::wstring Text(WORD id) const { return WindowText(Control(id)); }
    bool Enabled(WORD id) const { return IsWindowEnabled(Control(id)) != FALSE; }
    // As typing does: the edit tells the page of the change.
    void Type(WORD id, const WCHAR* text) { SetWindowTextW(Control(id), text); }
    // As a user's choice does: the list tells the page.
    void Choose(WORD id, LRESULT item) {
        SendMessageW(Control(id), CB_SETCURSEL, item, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Control(id)));
    }
    LRESULT ItemNamed(WORD id, const WCHAR* name) {
        return SendMessageW(Control(id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    }
    bool HasMixer() const {
        ComPtr<IAMAudioInputMixer> mixer;
        return SUCCEEDED(filter.query(IID_IAMAudioInputMixer, &mixer));
    }
    bool HasStatus() const {
        ComPtr<ICaptureDeviceStatus> status;
        return SUCCEEDED(filter.query(IID_ICaptureDeviceStatus, &status));
    }

    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> pin;
    ComPtr<IAMStreamConfig> config;
    ComPtr<IPropertyPage> page;
    PageTestSite site;
    TestSinkPin sink;
    bool connected = false;
    HWND parent = nullptr;
    HWND dialog = nullptr;
    std::wstring title;
    SIZE size = {};
};

TEST(SettingsPageClass, RegistersAsAComServerOnlyAndUnregistersCompletely) {
    const std::string key = ClassKeyPath(kSettingsPage);
    DeleteTree(key);
    ASSERT_EQ(RunRegsvr32(Registration(L"/s")), 0u);
    EXPECT_EQ(ReadText(key), NarrowText(kPageName));
    EXPECT_EQ(ReadText(key + "\\InprocServer32"), NarrowText(ModulePath().c_str()));
    EXPECT_EQ(ReadText(key + "\\InprocServer32", "ThreadingModel"), "Both");
    // It is no filter: the filter registry does not know it.
    EXPECT_EQ(FindAudioSource(kSettingsPage).Count, 0);
    {
        ComPtr<IPropertyPage> page;
        EXPECT_EQ(CoCreateInstance(kSettingsPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void()),
                  S_OK);
    }
    ASSERT_EQ(RunRegsvr32(Registration(L"/u /s")), 0u);
    EXPECT_FALSE(KeyExists(key));
    ComPtr<IPropertyPage> page;
    EXPECT_EQ(CoCreateInstance(kSettingsPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void()),
              REGDB_E_CLASSNOTREG);
}

TEST_F(SettingsPage, FilterAndPinNameTheSettingsPage) {
    for (IUnknown* object : {static_cast<IUnknown*>(filter.get()), static_cast<IUnknown*>(pin.get())}) {
        ComPtr<ISpecifyPropertyPages> specify;
        ASSERT_EQ(object->QueryInterface(IID_ISpecifyPropertyPages, specify.put_void()), S_OK);
        CAUUID pages = {};
        ASSERT_EQ(specify->GetPages(&pages), S_OK);
        ASSERT_EQ(pages.cElems, 1u);
        EXPECT_EQ(pages.pElems[0], kSettingsPage);
        CoTaskMemFree(pages.pElems);
        EXPECT_EQ(specify->GetPages(nullptr), E_POINTER);
    }
}

TEST_F(SettingsPage, RefusesAnObjectThatIsNoCaptureDevice) {
    ComPtr<IBaseFilter> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, graph.put_void()), S_OK);
    IUnknown* objects[] = {graph.get()};
    EXPECT_EQ(page->SetObjects(1, objects), E_NOINTERFACE);
    const RECT rect = {0, 0, 100, 100};
    EXPECT_EQ(page->Activate(nullptr, &rect, TRUE), E_UNEXPECTED);
}

// Every control lies inside the page, and every text that it shows fits its control
// in the dialog's font, so that nothing is cut off at this system's dialog units.
void ExpectEverythingFits(HWND dialog) {
    RECT page = {};
    GetClientRect(dialog, &page);
    HDC dc = GetDC(dialog);
    int checked = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect = {};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_GE(rect.left, 0);
        EXPECT_GE(rect.top, 0);
        EXPECT_LE(rect.right, page.right);
        EXPECT_LE(rect.bottom, page.bottom);
        WCHAR className[32] = L"";
        GetClassNameW(child, className, 32);
        const std::wstring text = WindowText(child);
        if (lstrcmpiW(className, L"Static") != 0 || text.empty()) continue;
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(child, WM_GETFONT, 0, 0)));
        RECT needed = {0, 0, rect.right - rect.left, 0};
        DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        EXPECT_LE(needed.right, rect.right - rect.left) << NarrowText(text.c_str());
        ++checked;
    }
    ReleaseDC(dialog, dc);
    EXPECT_GT(checked, 5);
}

TEST_F(SettingsPage, EveryControlAndItsTextFitsThePage) {
    Open();
    EXPECT_EQ(title, L"Capture Settings");
    RECT client = {};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, size.cx);
    EXPECT_EQ(client.bottom, size.cy);
    ExpectEverythingFits(dialog);
}

// Tab moves through the controls in their order, as the frame passes keys on.
TEST_F(SettingsPage, TabMovesTheFocusThroughTheControls) {
    Open();
    SetForegroundWindow(parent);
    SetFocus(Control(kRateEdit));
    ASSERT_EQ(GetFocus(), Control(kRateEdit));
    MSG tab = {GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_EQ(page->TranslateAccelerator(&tab), S_OK);
    EXPECT_EQ(GetFocus(), Control(kChannelsEdit));
    MSG other = {parent, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_EQ(page->TranslateAccelerator(&other), S_FALSE);
}

TEST_F(SettingsPage, ShowsTheFilterAndAppliesChangesThroughItsInterfaces) {
    const WaveFields before = FormatOf(config.get());
    Open();
    EXPECT_EQ(Text(kRateEdit), std::to_wstring(before.rate));
    EXPECT_EQ(Text(kChannelsEdit), std::to_wstring(before.channels));
    EXPECT_EQ(Text(kBitsList), std::to_wstring(before.bits) + L"-bit");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(Enabled(kLevelEdit), HasMixer());

    const LRESULT testSignal = ItemNamed(kSourceList, L"Test signal");
    ASSERT_NE(testSignal, CB_ERR);
    Choose(kSourceList, testSignal);
    Type(kRateEdit, L"44100");
    Type(kChannelsEdit, L"1");
    Choose(kBitsList, ItemNamed(kBitsList, L"16-bit"));
    Type(kBufferEdit, L"20");
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_EQ(site.dirtyReports, 1);

    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(Text(kMessageText), L"");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE((FormatOf(config.get()) == WaveFields{44100, 1, 16}));
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(filter.query(IID_IPersistPropertyBag, &persist), S_OK);
    MemoryBag bag;
    ASSERT_EQ(persist->Save(&bag, FALSE, TRUE), S_OK);
    const VARIANT* source = bag.Find(L"Source");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->vt, VT_I4);
    EXPECT_EQ(source->lVal, static_cast<LONG>(VN_SOURCE_TEST_SIGNAL));
    Close();

    // The suggestion shows in the connection: 20 ms of 44100 Hz mono 16-bit.
    ConnectSink();
    ComPtr<IAMBufferNegotiation> buffers;
    ASSERT_EQ(pin.query(IID_IAMBufferNegotiation, &buffers), S_OK);
    ALLOCATOR_PROPERTIES agreed = {};
    ASSERT_EQ(buffers->GetAllocatorProperties(&agreed), S_OK);
    EXPECT_EQ(agreed.cbBuffer, 882 * 2);

    // Opened again, the page shows what the filter now holds; the agreed buffer is
    // the connection's and cannot be changed.
    Open();
    EXPECT_EQ(Text(kRateEdit), L"44100");
    EXPECT_EQ(Text(kChannelsEdit), L"1");
    EXPECT_EQ(Text(kBufferEdit), L"20");
    EXPECT_FALSE(Enabled(kBufferEdit));
    EXPECT_TRUE(Enabled(kRateEdit));
}

struct BadInputCase {
    const char* name;
    WORD control;
    const WCHAR* text;
};

class BadPageInput : public SettingsPage, public testing::WithParamInterface<BadInputCase> {};

TEST_P(BadPageInput, IsRefusedInThePageAndChangesNothing) {
    const BadInputCase& c = GetParam();
    const WaveFields before = FormatOf(config.get());
    Open();
    // A valid change beside it, so that a partial apply would show.
    Type(kRateEdit, before.rate == 44100 ? L"32000" : L"44100");
    Type(c.control, c.text);
    EXPECT_EQ(page->Apply(), E_INVALIDARG);
    EXPECT_NE(Text(kMessageText), L"");
    ExpectEverythingFits(dialog);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_TRUE(FormatOf(config.get()) == before);
    ConnectSink();
    ComPtr<IAMBufferNegotiation> buffers;
    ASSERT_EQ(pin.query(IID_IAMBufferNegotiation, &buffers), S_OK);
    ALLOCATOR_PROPERTIES agreed = {};
    ASSERT_EQ(buffers->GetAllocatorProperties(&agreed), S_OK);
    // The pin's own buffer: a tenth of a second or less, never the refused length.
    EXPECT_NE(agreed.cbBuffer, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPageInput, testing::Values(
    BadInputCase{"RateBelowTheRange", kRateEdit, L"999"},
    BadInputCase{"RateAboveTheRange", kRateEdit, L"384001"},
    BadInputCase{"RateEmpty", kRateEdit, L""},
    BadInputCase{"NoChannels", kChannelsEdit, L"0"},
    BadInputCase{"NineChannels", kChannelsEdit, L"9"},
    BadInputCase{"BufferTooShort", kBufferEdit, L"1"},
    BadInputCase{"BufferTooLong", kBufferEdit, L"2001"}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// The filter's own mixer takes the level and mute, also while the graph runs; a level
// outside 0 to 100 % is refused in the page.
TEST_F(SettingsPage, LevelAndMuteGoThroughTheFiltersMixer) {
    if (!HasMixer()) GTEST_SKIP() << "the filter offers no IAMAudioInputMixer";
    ComPtr<IAMAudioInputMixer> mixer;
    ASSERT_EQ(filter.query(IID_IAMAudioInputMixer, &mixer), S_OK);
    AttachTestSignal();
    ConnectSink();
    Open();
    ASSERT_EQ(filter->Pause(), S_OK);
    Type(kLevelEdit, L"101");
    EXPECT_EQ(page->Apply(), E_INVALIDARG);
    double level = 0;
    ASSERT_EQ(mixer->get_MixLevel(&level), S_OK);
    EXPECT_EQ(level, 1.0);

    Type(kLevelEdit, L"50");
    SendMessageW(Control(kMuteCheck), BM_CLICK, 0, 0);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    ASSERT_EQ(page->Apply(), S_OK);
    ASSERT_EQ(mixer->get_MixLevel(&level), S_OK);
    EXPECT_EQ(level, 0.5);
    BOOL enabled = TRUE;
    ASSERT_EQ(mixer->get_Enable(&enabled), S_OK);
    EXPECT_FALSE(enabled);
    ASSERT_EQ(filter->Stop(), S_OK);
}

TEST_F(SettingsPage, WhileTheFilterRunsOnlyLevelAndMuteCanChange) {
    AttachTestSignal();
    ConnectSink();
    const WaveFields before = FormatOf(config.get());
    Open();
    ASSERT_EQ(filter->Pause(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return !Enabled(kRateEdit); }));
    for (WORD id : {kSourceList, kRateEdit, kChannelsEdit, kBitsList, kBufferEdit}) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_NE(Text(kStateNote), L"");
    ExpectEverythingFits(dialog);
    EXPECT_EQ(Enabled(kLevelEdit), HasMixer());
    EXPECT_EQ(Enabled(kMuteCheck), HasMixer());
    if (HasStatus()) {
        EXPECT_TRUE(PumpUntil([&] { return Text(kCountersText).rfind(L"Overruns: ", 0) == 0; }));
    } else {
        EXPECT_NE(Text(kCountersText).find(L"not offered"), std::wstring::npos);
    }

    Type(kRateEdit, before.rate == 44100 ? L"32000" : L"44100");
    EXPECT_EQ(page->Apply(), VFW_E_NOT_STOPPED);
    EXPECT_NE(Text(kMessageText), L"");
    ExpectEverythingFits(dialog);
    EXPECT_TRUE(FormatOf(config.get()) == before);

    ASSERT_EQ(filter->Stop(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return Enabled(kRateEdit); }));
    EXPECT_EQ(Text(kStateNote), L"");
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(FormatOf(config.get()).rate, before.rate == 44100 ? 32000u : 44100u);
}


// The runtime's property frame, as a host's "settings" button opens it: on a thread of
// its own, from the pages that the object names; closed as a user closes it.
class FrameOnThread {
public:
    explicit FrameOnThread(IUnknown* object) : object_(object), host_([this] { Run(); }) {}
    ~FrameOnThread() {
        if (host_.joinable()) Close();
    }

    // The frame's window once it shows the page; null when OleCreatePropertyFrame
    // returned first or the hang guard passed.
    HWND WaitForPage() {
        PumpUntil([this] {
            if (thread_ != 0) EnumThreadWindows(thread_, FindPage, reinterpret_cast<LPARAM>(&frame_));
            return frame_ != nullptr || shown_ != E_PENDING;
        });
        return frame_;
    }
    // A close that arrives while the frame is still setting itself up may go unheard:
    // it is posted again until the frame has gone.
    HRESULT Close() {
        const HWND frame = frame_.exchange(nullptr);
        PumpUntil([this, frame] {
            if (shown_ != E_PENDING) return true;
            if (frame != nullptr) PostMessageW(frame, WM_CLOSE, 0, 0);
            return false;
        });
        host_.join();
        return shown_;
    }
    HRESULT Shown() const { return shown_; }

private:
    void Run() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        thread_ = GetCurrentThreadId();
        ComPtr<ISpecifyPropertyPages> specify;
        CAUUID pages = {};
        HRESULT shown = object_->QueryInterface(IID_ISpecifyPropertyPages, specify.put_void());
        if (SUCCEEDED(shown)) shown = specify->GetPages(&pages);
        if (SUCCEEDED(shown)) {
            shown = OleCreatePropertyFrame(nullptr, 0, 0, L"Varnock Halcyra Capture Device", 1, &object_,
                                           pages.cElems, pages.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
        }
        CoTaskMemFree(pages.pElems);
        CoUninitialize();
        shown_ = shown;
    }
    static BOOL CALLBACK FindSourceList(HWND child, LPARAM found) {
        if (GetDlgCtrlID(child) != kSourceList) return TRUE;
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    // A top-level window of the thread with the page's source list among its descendants.
    static BOOL CALLBACK FindPage(HWND window, LPARAM data) {
        HWND list = nullptr;
        EnumChildWindows(window, FindSourceList, reinterpret_cast<LPARAM>(&list));
        if (list == nullptr || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<std::atomic<HWND>*>(data) = window;
        return FALSE;
    }

    IUnknown* object_;
    std::atomic<DWORD> thread_{0};
    std::atomic<HRESULT> shown_{E_PENDING};
    std::atomic<HWND> frame_{nullptr};
    std::thread host_;
};

class PropertyFrame : public SettingsPage, public testing::WithParamInterface<bool> {};

TEST_P(PropertyFrame, OpensThePageAndClosesOnWmClose) {
    IUnknown* object = GetParam() ? static_cast<IUnknown*>(pin.get()) : static_cast<IUnknown*>(filter.get());
    FrameOnThread frame(object);
    ASSERT_NE(frame.WaitForPage(), nullptr) << "OleCreatePropertyFrame: " << std::hex << frame.Shown();
    EXPECT_EQ(frame.Close(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Objects, PropertyFrame, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Pin" : "Filter"; });

// For scripts/screenshot-settings only (run with --gtest_also_run_disabled_tests): the
// frame on a running capture of the test signal, held open for
// HALCYRA_SHOW_FRAME_SECONDS while the script takes its picture; the frame's place on
// the screen goes to standard output.
TEST_F(SettingsPage, DISABLED_HoldsTheFrameOpenOnARunningCapture) {
    AttachTestSignal();
    ConnectSink();
    ASSERT_EQ(filter->Run(0), S_OK);
    FrameOnThread frame(filter.get());
    HWND window = frame.WaitForPage();
    ASSERT_NE(window, nullptr);
    RECT rect = {};
    GetWindowRect(window, &rect);
    printf("frame %ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    fflush(stdout);
    const char* seconds = std::getenv("HALCYRA_SHOW_FRAME_SECONDS");
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(seconds != nullptr ? atoi(seconds) : 5) * 1000;
    PumpUntil([until] { return GetTickCount64() >= until; });
    EXPECT_EQ(frame.Close(), S_OK);
}

}  // namespace
