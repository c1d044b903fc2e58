// Turns Ctrl+C, Ctrl+Break and the closing of the console window into an event that
// the capture loop waits on, so that the capture stops through the graph and the file
// is finished. A second Ctrl+C ends the process the usual way. One instance at a time.
#pragma once

#include "Handles.h"

#include <functional>

class ConsoleStop {
public:
    // onEvent runs on the system's handler thread at every console event, the second
    // Ctrl+C and a logoff included, before anything else: what it saves survives even
    // an end of the process that follows at once.
    explicit ConsoleStop(std::function<void()> onEvent = nullptr);
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    HANDLE Event() const { return stop_.get(); }
    bool Requested() const { return WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0; }
    // The file is finished: a console that is closing may now end the process.
    void Done();

private:
    static BOOL WINAPI Handler(DWORD type);

    std::function<void()> onEvent_;
    UniqueHandle stop_;
    UniqueHandle done_;
};
