#include "ScriptedDevice.h"

#include "Event.h"

ScriptedDevice::ScriptedDevice()
    : cancelled_(NewEvent(EventReset::Automatic)),
      waitBegun_(NewEvent(EventReset::Manual)),
      stalled_(NewEvent(EventReset::Manual)),
      resumed_(NewEvent(EventReset::Manual)) {}

bool ScriptedDevice::WaitForWaiter(DWORD timeoutMs) {
    return WaitForSingleObject(waitBegun_.get(), timeoutMs) == WAIT_OBJECT_0;
}

bool ScriptedDevice::WaitForStall(DWORD timeoutMs) {
    return WaitForSingleObject(stalled_.get(), timeoutMs) == WAIT_OBJECT_0;
}

void ScriptedDevice::Resume() { SetEvent(resumed_.get()); }

STDMETHODIMP ScriptedDevice::QueryInterface(REFIID iid, void** out) {
    if (iid != IID_IUnknown && iid != IID_IRecordingDevice) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IRecordingDevice*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ScriptedDevice::AddRef() { return ++refCount; }
// Reaching 0 deletes nothing, as the tests own the device and read refCount afterwards.
STDMETHODIMP_(ULONG) ScriptedDevice::Release() { return --refCount; }
STDMETHODIMP ScriptedDevice::Open(UINT32, UINT32, UINT32) { return S_OK; }

STDMETHODIMP ScriptedDevice::Close() {
    ++closeCount;
    return S_OK;
}

STDMETHODIMP ScriptedDevice::GetSourceCount(UINT32*) { return E_NOTIMPL; }
STDMETHODIMP ScriptedDevice::GetSourceInfo(UINT32, UINT32*, LPWSTR, UINT32) { return E_NOTIMPL; }
STDMETHODIMP ScriptedDevice::GetSourceName(LPWSTR, UINT32) { return E_NOTIMPL; }
STDMETHODIMP ScriptedDevice::GetFormat(WAVEFORMATEXTENSIBLE*) { return E_NOTIMPL; }
STDMETHODIMP ScriptedDevice::GetState(UINT32*) { return E_NOTIMPL; }
STDMETHODIMP ScriptedDevice::GetStatistics(VNRECORDINGSTATISTICS*) { return E_NOTIMPL; }

STDMETHODIMP ScriptedDevice::Lock() {
    ++lockDepth;
    return S_OK;
}

STDMETHODIMP ScriptedDevice::Unlock() {
    --lockDepth;
    return S_OK;
}

STDMETHODIMP ScriptedDevice::Flush() { return S_OK; }

STDMETHODIMP ScriptedDevice::Read(BYTE* buffer, UINT32 byteCount, UINT32, UINT32* bytesRead) {
    readRequests.push_back(byteCount);
    // A short read copies what is ready: a request for 9600 with 100 ready copies 100. overclaim
    // changes only the reported count.
    const UINT32 copied = byteCount < ready ? byteCount : ready.load();
    for (UINT32 i = 0; i < copied; ++i) buffer[i] = nextByte++;
    ready -= copied;
    *bytesRead = copied + overclaim;
    return S_OK;
}

STDMETHODIMP ScriptedDevice::GetBufferSize(UINT32*, UINT32*) { return E_NOTIMPL; }
STDMETHODIMP ScriptedDevice::GetPosition(UINT64*, INT64*) { return E_NOTIMPL; }

STDMETHODIMP ScriptedDevice::GetAvailable(UINT32* byteCount) {
    ++availableCount;
    // exchange clears the flag, so one call stalls and later ones pass.
    if (stallNextAvailable.exchange(false)) {
        SetEvent(stalled_.get());
        WaitForSingleObject(resumed_.get(), INFINITE);
    }
    *byteCount = ready;
    return S_OK;
}

STDMETHODIMP ScriptedDevice::WaitForData(UINT32 wait, UINT32) {
    if (wait == 0) {
        ++cancelCount;
        SetEvent(cancelled_.get());
        return S_OK;
    }
    ++waitCount;
    if (lockDepth != 0) lockedWhileWaiting = true;
    SetEvent(waitBegun_.get());
    ready += arrivingPerWait;
    if (endsWhenEmpty && ready == 0) return VN_S_ENDED;
    if (!waitUntilCancelled) return S_OK;
    WaitForSingleObject(cancelled_.get(), INFINITE);
    return VN_S_CANCELLED;
}
