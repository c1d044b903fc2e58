#include "WorkerThread.h"

#include "ModuleLookup.h"

#include <objbase.h>

namespace {

using CoInitializeExFunction = HRESULT(WINAPI*)(void*, DWORD);

// Joins the multithreaded apartment only when the process already uses COM: the
// worker never loads ole32 itself.
HRESULT InitializeLoadedCom() {
    const HMODULE ole32 = GetModuleHandleA("ole32.dll");
    if (ole32 == nullptr) return E_FAIL;
    const auto coInitializeEx = ProcAddress<CoInitializeExFunction>(ole32, "CoInitializeEx");
    if (coInitializeEx == nullptr) return E_FAIL;
    return coInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
}

}  // namespace

CWorkerThread::~CWorkerThread() {
    CloseThread();
}

BOOL CWorkerThread::StartThread() {
    SectionLock lock(AccessLock);
    if (ThreadHandle != nullptr) return FALSE;
    // Without both events no request could be posted or answered.
    if (RequestEvent.Handle() == nullptr || ReplyEvent.Handle() == nullptr) return FALSE;
    ThreadHandle = CreateThread(nullptr, 0, ThreadStart, this, 0, nullptr);
    return ThreadHandle != nullptr;
}

HRESULT CWorkerThread::SendRequest(DWORD code) {
    SectionLock lock(AccessLock);
    if (ThreadHandle == nullptr) return E_FAIL;
    RequestCode = code;
    RequestRaised = true;
    SetEvent(RequestEvent.Handle());
    // The reply comes first in the array: a worker that answers and then ends has
    // answered, whichever of the two the wait notices.
    const HANDLE awaited[] = {ReplyEvent.Handle(), ThreadHandle};
    if (WaitForMultipleObjects(2, awaited, FALSE, INFINITE) == WAIT_OBJECT_0) return ReplyValue;
    // Nobody is left to answer: withdraw the request so that nothing finds it later.
    RequestRaised = false;
    ResetEvent(RequestEvent.Handle());
    return ThreadEnded;
}

DWORD CWorkerThread::WaitRequest() {
    WaitForSingleObject(RequestEvent.Handle(), INFINITE);
    return RequestCode;
}

BOOL CWorkerThread::PeekRequest(DWORD* code) {
    if (!RequestRaised) return FALSE;
    // Raised a moment before the event is signalled: only the event says that the
    // request has been posted.
    if (WaitForSingleObject(RequestEvent.Handle(), 0) != WAIT_OBJECT_0) return FALSE;
    if (code != nullptr) *code = RequestCode;
    return TRUE;
}

void CWorkerThread::AnswerRequest(HRESULT value) {
    // The value is in place before the sender wakes, and the request is withdrawn
    // before the next sender can post one.
    ReplyValue = value;
    RequestRaised = false;
    ResetEvent(RequestEvent.Handle());
    SetEvent(ReplyEvent.Handle());
}

void CWorkerThread::CloseThread() {
    UniqueHandle thread;
    {
        // A sender in flight still waits on the handle: let it finish first.
        SectionLock lock(AccessLock);
        thread.reset(InterlockedExchangePointer(&ThreadHandle, nullptr));
    }
    if (thread) WaitForSingleObject(thread.get(), INFINITE);
}

DWORD WINAPI CWorkerThread::ThreadStart(void* parameter) {
    const HRESULT comInit = InitializeLoadedCom();
    const DWORD exitCode = static_cast<CWorkerThread*>(parameter)->WorkerMain();
    if (SUCCEEDED(comInit)) CoUninitialize();
    return exitCode;
}
