// CWorkerThread: a thread object with a one-slot request/reply handshake.
//
// Overview of operation. A graph thread calls SendRequest: holding the access lock, it
// stores the code, signals the manual-reset request event and waits for the auto-reset
// reply event. The worker thread runs WorkerMain, which finds the request with
// WaitRequest (blocking) or PeekRequest (between two units of work), acts on it and
// calls AnswerRequest; that withdraws the request before it releases the sender. Looking
// at a request does not consume it: it stays pending until it is answered.
//
// PeekRequest runs once per unit of work (once per delivered sample), and every kernel
// call is a round trip to the Wine server. So a flag mirrors the request event: raised
// before the event is signalled, lowered before it is reset. While the flag is down no
// request is posted, so PeekRequest asks the kernel only when the flag is up, and then
// the event alone decides.
//
// A sender also watches the thread: a thread that ends without answering makes
// SendRequest fail with ThreadEnded instead of waiting forever.
//
// The base destructor waits for the thread, but by then a derived class's fields are
// gone: a class whose WorkerMain uses them makes its worker end and calls CloseThread
// in its own destructor.
#pragma once

#include "Handles.h"
#include "WaitEvent.h"

#include <windows.h>

#include <atomic>

class CWorkerThread {
public:
    // HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED): the recorded thread has ended
    // without answering the request.
    static constexpr HRESULT ThreadEnded = static_cast<HRESULT>(0x800703E3);

    CWorkerThread() = default;
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Runs on the worker thread; its result is the thread's exit code.
    virtual DWORD WorkerMain() = 0;
    virtual ~CWorkerThread();

    // FALSE when a thread is already recorded or none could be created.
    BOOL StartThread();
    // E_FAIL when no thread is recorded; otherwise the worker's answer, or ThreadEnded.
    HRESULT SendRequest(DWORD code);
    DWORD WaitRequest();
    // code may be null.
    BOOL PeekRequest(DWORD* code);
    void AnswerRequest(HRESULT value);
    // Waits for a recorded thread to end and forgets it; it sends the thread nothing.
    void CloseThread();

protected:
    CWaitEvent RequestEvent{TRUE};
    std::atomic<bool> RequestRaised{false};
    CWaitEvent ReplyEvent{FALSE};
    DWORD RequestCode = 0;
    HRESULT ReplyValue = S_OK;
    UniqueHandle ThreadHandle;
    CriticalSection AccessLock;

private:
    static DWORD WINAPI ThreadStart(void* parameter);
};
