#include "platform/termination.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> requested{false};
std::atomic<bool> done{false};

// Runs on a thread of its own. Returning from a close, log-off or shut-down
// event ends the process at once, so it waits for the installation to
// have undone its work first, within the few seconds the system allows.
BOOL WINAPI onConsoleEvent(DWORD event) {
    requested = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        for (int waited = 0; waited < 4500 && !done; waited += 50) {
            Sleep(50);
        }
    }
    return TRUE;
}

}  // namespace

void catchTerminationRequests() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool terminationRequested() {
    return requested;
}

void endOfTerminationWait() {
    done = true;
}

}  // namespace platform
