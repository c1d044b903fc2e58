// Turns Ctrl+C, Ctrl+Break and the closing of the console window into an event that
// the capture loop waits on, so that the capture stops through the graph and the file
// is finished. A second Ctrl+C ends the process the usual way. One instance at a time.
#pragma once

#include "Handles.h"

class ConsoleStop {
public:
    ConsoleStop();
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    HANDLE Event() const { return stop_.get(); }
    bool Requested() const { return WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0; }
    // The file is finished: a console that is closing may now end the process.
    void Done();

private:
    static BOOL WINAPI Handler(DWORD type);

    UniqueHandle stop_;
    UniqueHandle done_;
};
