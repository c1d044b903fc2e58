// An unnamed kernel event that starts not signalled. Its owner signals, resets and
// waits on the handle itself.
#pragma once

#include "Event.h"

class CWaitEvent {
public:
    explicit CWaitEvent(BOOL manualReset) : Event(NewEvent(manualReset ? EventReset::Manual : EventReset::Automatic)) {}

    // Null when the event could not be created.
    HANDLE Handle() const { return Event.get(); }

private:
    UniqueHandle Event;
};
