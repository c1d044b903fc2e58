// VNIntrfc.dll as a host loads it, through the library's client, and its recording
// device called as the capture pin calls it: through a table of entries laid out by
// position.
#pragma once

#include "ComPtr.h"
#include "DeviceLibraryClient.h"
#include "VNIntrfc.h"

#include <windows.h>

// The library loaded from the test program's own folder.
class LoadedLibrary : public DeviceLibraryClient {
public:
    LoadedLibrary();
    PFN_VNCREATEINSTANCE Create() const { return CreateInstanceEntry(); }
};

// A recording device made by the loaded library, none if it did not load. Declared
// after the library, the holder releases the device before the library unloads.
ComPtr<IRecordingDevice> NewLibraryDevice(const LoadedLibrary& library);

// The entries that the capture pin calls, at their positions in the table.
namespace by_position {

template <class Fn>
Fn Entry(void* object, int position) {
    return reinterpret_cast<Fn>((*static_cast<void***>(object))[position]);
}

inline ULONG Release(void* object) {
    return Entry<ULONG(STDMETHODCALLTYPE*)(void*)>(object, 2)(object);
}
inline HRESULT Open(void* object, UINT32 first, UINT32 second, UINT32 value) {
    return Entry<HRESULT(STDMETHODCALLTYPE*)(void*, UINT32, UINT32, UINT32)>(object, 3)(object, first, second, value);
}
inline HRESULT Close(void* object) { return Entry<HRESULT(STDMETHODCALLTYPE*)(void*)>(object, 4)(object); }
inline HRESULT Lock(void* object) { return Entry<HRESULT(STDMETHODCALLTYPE*)(void*)>(object, 11)(object); }
inline HRESULT Unlock(void* object) { return Entry<HRESULT(STDMETHODCALLTYPE*)(void*)>(object, 12)(object); }
inline HRESULT Read(void* object, BYTE* buffer, UINT32 count, UINT32 zero, UINT32* read) {
    return Entry<HRESULT(STDMETHODCALLTYPE*)(void*, BYTE*, UINT32, UINT32, UINT32*)>(object, 14)(object, buffer, count,
                                                                                              zero, read);
}
inline HRESULT GetAvailable(void* object, UINT32* count) {
    return Entry<HRESULT(STDMETHODCALLTYPE*)(void*, UINT32*)>(object, 17)(object, count);
}
inline HRESULT WaitForData(void* object, UINT32 first, UINT32 second) {
    return Entry<HRESULT(STDMETHODCALLTYPE*)(void*, UINT32, UINT32)>(object, 18)(object, first, second);
}

}  // namespace by_position
