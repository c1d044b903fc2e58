// A small COM class built on the object core, for the factory and registration tests:
// it offers IPersist, whose GetClassID names the class it was created for.
#pragma once

#include "ObjectCore.h"

#include <objidl.h>

class CTestObject : public CRefObject, public IPersist {
public:
    // construction: the outcome that the constructor writes into the status.
    CTestObject(IUnknown* outer, HRESULT* status, const CLSID& classId, HRESULT construction);

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;

    FORWARD_IUNKNOWN_TO_OWNER()
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;

    // A factory table's creation function for the class, without the class identifier.
    static CRefObject* Create(IUnknown* outer, HRESULT* status, const CLSID& classId, HRESULT construction = S_OK);

private:
    const CLSID ClassId;
};
