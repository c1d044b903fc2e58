// Unnamed kernel events, held like every other handle.
#pragma once

#include "Handles.h"

enum class EventReset { Manual, Automatic };

// An event with default security that starts not signalled; empty when none could be made.
inline UniqueHandle NewEvent(EventReset reset) {
    return UniqueHandle(CreateEventA(nullptr, reset == EventReset::Manual, FALSE, nullptr));
}
