// The one thread of a source and the manual-reset event that asks it to stop.
#pragma once

#include "Handles.h"

class SourceThread {
public:
    SourceThread() = default;
    SourceThread(const SourceThread&) = delete;
    SourceThread& operator=(const SourceThread&) = delete;
    ~SourceThread() { Stop(); }

    // Runs source->Body() on a new thread.
    template <class Source, void (Source::*Body)()>
    HRESULT Start(Source* source) {
        return Launch(&Trampoline<Source, Body>, source);
    }
    // Sets the stop event and returns once the thread has ended. Idempotent.
    void Stop();

    HANDLE StopEvent() const { return stop_.get(); }
    HANDLE Thread() const { return thread_.get(); }

private:
    template <class Source, void (Source::*Body)()>
    static DWORD WINAPI Trampoline(void* source) {
        (static_cast<Source*>(source)->*Body)();
        return 0;
    }
    HRESULT Launch(LPTHREAD_START_ROUTINE body, void* argument);

    UniqueHandle stop_;
    UniqueHandle thread_;
};
