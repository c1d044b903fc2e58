// The settings page of the capture-device filter, "Varnock Halcyra Capture Settings":
// a property page that a host opens through the filter's or the pin's
// ISpecifyPropertyPages (OleCreatePropertyFrame). It works through the filter's own
// interfaces only, so it can do nothing that a host could not: IDeviceAttach for the
// source, the pin's IAMStreamConfig for the format and IAMBufferNegotiation for the
// buffer (these three only while the filter is stopped), IAMAudioInputMixer for the
// level and mute, ICaptureDeviceStatus for the meter and the counters. A control whose
// interface the filter does not offer is disabled and says so.
//
// Everything runs on the thread of the page's window. A window timer refreshes the
// meter and the counters, and sees the graph start or stop; the page only asks the
// filter for its state and its figures, and never waits on a graph thread.
#pragma once

#include "CaptureSourceList.h"
#include "HalcyraControl.h"
#include "LevelMeterView.h"
#include "ObjectCore.h"
#include "PinFormatChoice.h"

#include "ComPtr.h"

#include <ocidl.h>

#include <string>
#include <vector>

extern const WCHAR CaptureSettingsDisplayName[];
CRefObject* CreateCaptureSettingsPage(IUnknown* outer, HRESULT* status);

class CaptureSettingsPage : public CRefObject, public IPropertyPage {
public:
    explicit CaptureSettingsPage(IUnknown* outer);
    ~CaptureSettingsPage() override;

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;
    FORWARD_IUNKNOWN_TO_OWNER()

    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
    // The capture-device filter, or its pin; E_NOINTERFACE for any other object, and
    // the page then holds none. 0 objects release what it holds.
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT command) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    // Checks every control against what the source delivers before anything is set:
    // input outside the ranges is refused with a message in the page and E_INVALIDARG,
    // and the filter is left as it was. A filter that refuses a change: its code, and
    // the message names the change.
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDir) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

private:
    // What the filter holds, as the controls show it.
    struct Values {
        int Source = -1;  // index into sources_, -1 when unknown
        PcmChoice Format;
        DWORD ByteRate = 0;
        std::wstring Buffer;
        std::wstring Level;
        bool Muted = false;
    };

    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND dialog);
    void OnCommand(WORD id, WORD code);
    void OnDrawItem(const DRAWITEMSTRUCT* item);

    void ReleaseObjects();
    bool Stopped() const;
    bool PinConnected() const;
    Values ReadFilter() const;
    void ShowValues(const Values& values);
    Values ReadControls() const;
    // Enables the controls for the filter's state and says why others are not.
    void ShowState();
    void Refresh();
    HRESULT Refuse(HRESULT result, const std::wstring& message);
    // The changes in the order that they depend on each other, from checked input.
    HRESULT ApplyValues(const Values& wanted, ULONG bufferMs, ULONG levelPercent);

    void SetText(WORD id, const std::wstring& text);
    std::wstring Text(WORD id) const;
    void Enable(WORD id, bool enabled);

    ComPtr<IPropertyPageSite> site_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IPin> pin_;
    ComPtr<IAMStreamConfig> config_;
    ComPtr<IAMBufferNegotiation> buffers_;
    ComPtr<IDeviceAttach> attach_;
    ComPtr<IAMAudioInputMixer> mixer_;
    ComPtr<ICaptureDeviceStatus> status_;

    HWND dialog_ = nullptr;
    std::vector<CaptureSourceChoice> sources_;
    PinFormatChoice formats_;
    Values shown_;
    LevelMeterView meter_;
    bool dirty_ = false;
    bool filling_ = false;
    int stateShown_ = -1;  // the Stopped() and PinConnected() that the controls show
};
