/*
 * A minimal page site that counts dirty reports and otherwise gives a property page just the
 * answers it needs.
 */
#include "PageTestSite.h"

HRESULT STDMETHODCALLTYPE PageTestSite::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IPropertyPageSite) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IPropertyPageSite*>(this);
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PageTestSite::OnStatusChange(DWORD flags) {
    // The flags are a bit mask, so dirty counts even when combined with others.
    if (flags & PROPPAGESTATUS_DIRTY) ++dirtyReports;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PageTestSite::GetLocaleID(LCID* locale) {
    if (locale == nullptr) return E_POINTER;
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PageTestSite::GetPageContainer(IUnknown** container) {
    // Cleared despite the failure, so the caller never holds a stale pointer.
    if (container != nullptr) *container = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE PageTestSite::TranslateAccelerator(MSG*) { return S_FALSE; }
