/*
 * Passes each call on to the Win32 message functions, with Windows itself keeping the queues.
 */
#include "platform/message_queue.h"

namespace platform {

ThreadId currentThreadId() {
    return GetCurrentThreadId();
}

bool peekThreadMessage(ThreadMessage *message, bool remove) {
    return PeekMessageW(message, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE) != FALSE;
}

bool waitThreadMessage(ThreadMessage *message) {
    // GetMessageW gives 0 for the quit message and -1 on an error, so both end as false.
    return GetMessageW(message, nullptr, 0, 0) > 0;
}

bool translateThreadMessage(const ThreadMessage &message) {
    // The character message made from a key press is posted to the queue and read by a later peek
    // or wait.
    return TranslateMessage(&message) != FALSE;
}

std::intptr_t dispatchThreadMessage(const ThreadMessage &message) {
    return static_cast<std::intptr_t>(DispatchMessageW(&message));
}

bool postThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    return PostThreadMessageW(thread, message, static_cast<WPARAM>(wParam),
                              static_cast<LPARAM>(lParam)) != FALSE;
}

}  // namespace platform
