// The frame's side of a property page for tests that drive the page themselves: it
// records the status changes that the page reports. Owned by the test (its Release
// only counts).
#pragma once

#include <ocidl.h>

#include <atomic>

class PageTestSite final : public IPropertyPageSite {
public:
    std::atomic<int> dirtyReports{0};
    std::atomic<long> refCount{1};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refCount; }
    ULONG STDMETHODCALLTYPE Release() override { return --refCount; }

    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override;
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;
};
