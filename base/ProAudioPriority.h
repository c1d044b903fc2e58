// The platform's multimedia class scheduler for the calling thread, task "Pro Audio",
// for as long as the object lives: a thread that must keep an audio period's time
// runs ahead of ordinary work on a busy machine. Looked up at run time, because not
// every system has it (avrt.dll); without it the thread keeps its priority.
#pragma once

#include "Handles.h"

#include <windows.h>

class ProAudioPriority {
public:
    ProAudioPriority();
    ~ProAudioPriority();
    ProAudioPriority(const ProAudioPriority&) = delete;
    ProAudioPriority& operator=(const ProAudioPriority&) = delete;

    // Whether the scheduler took the thread.
    bool Registered() const { return task_ != nullptr; }

private:
    UniqueModule avrt_;
    // Not a handle to close: the scheduling class ends with its revert.
    HANDLE task_ = nullptr;
};
