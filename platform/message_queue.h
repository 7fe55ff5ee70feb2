#pragma once

// The calling thread's message queue, as the engine's message-loop dispatcher
// uses it. Windows: the thread's own Win32 queue. Linux: a small queue per
// thread with the same rules (a thread gets its queue on its first peek or
// wait; posting to a thread without one fails; a peek without removal copies
// the next message and leaves it queued).

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

#ifdef _WIN32
using ThreadMessage = MSG;
using ThreadId = DWORD;
#else
// The fields of the Win32 message record.
struct ThreadMessage {
    void *hwnd = nullptr;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::uint32_t time = 0;
    struct {
        long x = 0;
        long y = 0;
    } pt;
};
using ThreadId = std::uint64_t;
#endif

// Message numbers the dispatcher cares about (the Win32 values).
constexpr std::uint32_t kMessagePaint = 0x000F;
constexpr std::uint32_t kMessageQuit = 0x0012;
constexpr std::uint32_t kMessageNcMouseMove = 0x00A0;
constexpr std::uint32_t kMessageMouseMove = 0x0200;
constexpr std::uint32_t kMessageUser = 0x0400;

ThreadId currentThreadId();

// Copies the next message of the calling thread (any window, any number) into
// |message| and removes it when |remove|; false when the queue is empty.
bool peekThreadMessage(ThreadMessage *message, bool remove);

// Waits for the next message and removes it; false when it is the quit message.
bool waitThreadMessage(ThreadMessage *message);

// Key translation and delivery to the message's window. Thread messages have
// no window; on Linux both do nothing.
bool translateThreadMessage(const ThreadMessage &message);
std::intptr_t dispatchThreadMessage(const ThreadMessage &message);

// Queues a message for |thread|; false when that thread has no queue.
bool postThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);

}  // namespace platform
