/*
 * Implements a COM object that adds IPersist to the object core and can be told to report a failed
 * construction.
 */
#include "TestObject.h"

#include <new>

CTestObject::CTestObject(IUnknown* outer, HRESULT* status, const CLSID& classId, HRESULT construction)
    : CRefObject(outer), ClassId(classId) {
    // Success is not written, so a failure already in the status survives.
    if (FAILED(construction)) *status = construction;
}

HRESULT STDMETHODCALLTYPE CTestObject::InnerQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IPersist) return HandOutInterface(static_cast<IPersist*>(this), out);
    return CRefObject::InnerQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CTestObject::GetClassID(CLSID* classId) {
    if (classId == nullptr) return E_POINTER;
    *classId = ClassId;
    return S_OK;
}

CRefObject* CTestObject::Create(IUnknown* outer, HRESULT* status, const CLSID& classId, HRESULT construction) {
    CTestObject* object = new (std::nothrow) CTestObject(outer, status, classId, construction);
    // After a failed construction the object is still returned, so callers must look at the status
    // too.
    if (object == nullptr) *status = E_OUTOFMEMORY;
    return object;
}
