/*
 * Registers itself as a class factory in its constructor, answers CreateInstance by querying the
 * one held object, and revokes the registration in its destructor.
 */
#include "ClassOverride.h"

#include "Results.h"

// cookie_ is declared before registered_, so its zero is set first and the cookie written by
// CoRegisterClassObject survives. With the order reversed, the destructor would revoke cookie 0.
ClassOverride::ClassOverride(REFCLSID classId, IUnknown* object)
    : object_(object),
      registered_(CoRegisterClassObject(classId, static_cast<IClassFactory*>(this), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie_)) {}

ClassOverride::~ClassOverride() {
    if (SUCCEEDED(registered_)) CoRevokeClassObject(cookie_);
}

HRESULT STDMETHODCALLTYPE ClassOverride::QueryInterface(REFIID iid, void** out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ClassOverride::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    *out = nullptr;
    RETURN_HR_IF(CLASS_E_NOAGGREGATION, outer != nullptr);
    // No object is made: each creation gets another interface pointer to the same object, so its
    // state is shared between creators.
    return object_->QueryInterface(iid, out);
}
