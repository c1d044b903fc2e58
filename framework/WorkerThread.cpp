#include "WorkerThread.h"

#include "ModuleLookup.h"

#include <objbase.h>

#include <utility>

namespace {

using CoInitializeExFunction = HRESULT(WINAPI*)(void*, DWORD);
using CoUninitializeFunction = void(WINAPI*)();

// Joins the multithreaded apartment only where ole32 is loaded already, and finds both
// of its calls there: the worker neither loads ole32 nor imports it, so only what else
// the module links (the framework's media types do) brings it in. Gives the call that
// leaves the apartment, or null when the thread did not join one.
CoUninitializeFunction InitializeLoadedCom() {
    const HMODULE ole32 = GetModuleHandleA("ole32.dll");
    if (ole32 == nullptr) return nullptr;
    const auto coInitializeEx = ProcAddress<CoInitializeExFunction>(ole32, "CoInitializeEx");
    const auto coUninitialize = ProcAddress<CoUninitializeFunction>(ole32, "CoUninitialize");
    if (coInitializeEx == nullptr || coUninitialize == nullptr) return nullptr;
    if (FAILED(coInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE))) return nullptr;
    return coUninitialize;
}

}  // namespace

CWorkerThread::~CWorkerThread() {
    CloseThread();
}

BOOL CWorkerThread::StartThread() {
    SectionLock lock(AccessLock);
    if (ThreadHandle) return FALSE;
    // Without both events no request could be posted or answered.
    if (RequestEvent.Handle() == nullptr || ReplyEvent.Handle() == nullptr) return FALSE;
    ThreadHandle.reset(CreateThread(nullptr, 0, ThreadStart, this, 0, nullptr));
    return ThreadHandle ? TRUE : FALSE;
}

HRESULT CWorkerThread::SendRequest(DWORD code) {
    SectionLock lock(AccessLock);
    if (!ThreadHandle) return E_FAIL;
    RequestCode = code;
    RequestRaised = true;
    SetEvent(RequestEvent.Handle());
    // The reply comes first in the array: a worker that answers and then ends has
    // answered, whichever of the two the wait notices.
    const HANDLE awaited[] = {ReplyEvent.Handle(), ThreadHandle.get()};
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
        // A sender in flight still waits on the handle: let it finish first. Every
        // writer of the handle holds this lock, so it is taken out exactly once.
        SectionLock lock(AccessLock);
        thread = std::move(ThreadHandle);
    }
    if (thread) WaitForSingleObject(thread.get(), INFINITE);
}

DWORD WINAPI CWorkerThread::ThreadStart(void* parameter) {
    const CoUninitializeFunction leaveApartment = InitializeLoadedCom();
    const DWORD exitCode = static_cast<CWorkerThread*>(parameter)->WorkerMain();
    if (leaveApartment != nullptr) leaveApartment();
    return exitCode;
}
