/*
 * Signal handlers set one atomic flag that the process polls; nothing here clears it again.
 */
#include "platform/termination.h"

#include <signal.h>

#include <atomic>
#include <initializer_list>

namespace platform {
namespace {

std::atomic<bool> requested{false};

void onSignal(int) {
    requested = true;
}

}  // namespace

void catchTerminationRequests() {
    // Zeroed flags leave SA_RESTART off, so a blocking call may return with EINTR when a signal
    // arrives.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

bool terminationRequested() {
    return requested;
}

void endOfTerminationWait() {}

}  // namespace platform
