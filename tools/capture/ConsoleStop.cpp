#include "ConsoleStop.h"

#include "Event.h"

#include <atomic>

namespace {

std::atomic<ConsoleStop*> ActiveStop{nullptr};

// The system ends the process 5 s after a close event; the handler waits a little less.
constexpr DWORD CloseGraceMilliseconds = 4000;

}  // namespace

ConsoleStop::ConsoleStop(std::function<void()> onEvent)
    : onEvent_(std::move(onEvent)),
      stop_(NewEvent(EventReset::Manual)),
      done_(NewEvent(EventReset::Manual)) {
    ActiveStop = this;
    SetConsoleCtrlHandler(&ConsoleStop::Handler, TRUE);
}

ConsoleStop::~ConsoleStop() {
    SetConsoleCtrlHandler(&ConsoleStop::Handler, FALSE);
    ActiveStop = nullptr;
    Done();
}

void ConsoleStop::Done() { SetEvent(done_.get()); }

BOOL WINAPI ConsoleStop::Handler(DWORD type) {
    ConsoleStop* stop = ActiveStop.load();
    if (stop == nullptr) return FALSE;
    if (stop->onEvent_) stop->onEvent_();
    if (stop->Requested()) return FALSE;
    SetEvent(stop->stop_.get());
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        // Returning ends the process at once: wait until the file is finished.
        WaitForSingleObject(stop->done_.get(), CloseGraceMilliseconds);
    }
    return TRUE;
}
