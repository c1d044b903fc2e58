#include "ModuleEntry.h"

#include "ClassFactoryObject.h"
#include "SelfRegistration.h"

#include <new>

HINSTANCE ModuleInstance = nullptr;

void CallRowInitializers(BOOL loading) {
    for (int index = 0; index < FactoryCount; ++index) {
        const FactoryEntry& row = FactoryTable[index];
        if (row.InitFunction != nullptr) row.InitFunction(loading, row.ClassId);
    }
}

BOOL WINAPI ModuleEntry(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        ModuleInstance = instance;
        CallRowInitializers(TRUE);
        break;
    case DLL_PROCESS_DETACH:
        CallRowInitializers(FALSE);
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return ModuleEntry(instance, reason, reserved);
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* out) {
    if (out == nullptr) return E_POINTER;
    // Before the class lookup: an unsupported interface is reported even for an unknown class.
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;

    const FactoryEntry* row = nullptr;
    for (int index = 0; index < FactoryCount && row == nullptr; ++index) {
        if (*FactoryTable[index].ClassId == classId) row = &FactoryTable[index];
    }
    if (row == nullptr) return CLASS_E_CLASSNOTAVAILABLE;

    // With nothrow, failed allocation gives a null pointer, reported below as E_OUTOFMEMORY,
    // instead of an exception crossing the COM boundary.
    CClassFactoryObject* factory = new (std::nothrow) CClassFactoryObject(row);
    *out = static_cast<IClassFactory*>(factory);
    if (factory == nullptr) return E_OUTOFMEMORY;
    // The factory starts at count 0; this reference belongs to the caller.
    factory->AddRef();
    return S_OK;
}

namespace {

bool ReleasedIfIdle() {
    if (ServerLockCount > 0 || ActiveObjectCount != 0) return false;
    if (ReleaseWhenIdle != nullptr) ReleaseWhenIdle();
    return true;
}

HRESULT RegisterModuleAndRelease(BOOL registering) {
    const HRESULT result = RegisterModule(registering);
    // Registration loads what the module's objects use; a process that registers and
    // frees the module keeps none of it.
    ReleasedIfIdle();
    return result;
}

}  // namespace

extern "C" HRESULT WINAPI DllCanUnloadNow() { return ReleasedIfIdle() ? S_OK : S_FALSE; }

extern "C" HRESULT WINAPI DllRegisterServer() { return RegisterModuleAndRelease(TRUE); }

extern "C" HRESULT WINAPI DllUnregisterServer() { return RegisterModuleAndRelease(FALSE); }
