// One object handed out for a class, in place of the platform's, to every creation of
// that class in this process while the override lives (CoRegisterClassObject). It puts
// a test double where a platform object creates its peers itself.
#pragma once

#include "ComPtr.h"

#include <windows.h>

class ClassOverride final : public IClassFactory {
public:
    ClassOverride(REFCLSID classId, IUnknown* object);
    ~ClassOverride();
    ClassOverride(const ClassOverride&) = delete;
    ClassOverride& operator=(const ClassOverride&) = delete;

    HRESULT Registered() const { return registered_; }

    // IUnknown: the override lives on the test's stack and counts nothing.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // IClassFactory
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    ComPtr<IUnknown> object_;
    DWORD cookie_ = 0;
    HRESULT registered_;
};
