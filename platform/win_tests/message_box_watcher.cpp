/*
 * Polls the windows of the creating thread from a second thread until a visible dialog turns up,
 * then records it and presses a button in it. Only the second thread writes the record. Readers
 * join that thread first, so the record needs no lock.
 */
#include "message_box_watcher.h"

#include <cstdio>

namespace orv_test {
namespace {

// The control holding a message box's text.
constexpr int messageBoxTextId = 0xFFFF;

BOOL CALLBACK findVisibleDialog(HWND window, LPARAM found) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND *>(found) = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring windowText(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

}  // namespace

// The id is taken here, on the creating thread; inside watch() the same call would name the
// watcher's own thread.
MessageBoxWatcher::MessageBoxWatcher(int button)
    : thread_(&MessageBoxWatcher::watch, this, GetCurrentThreadId(), button) {}

MessageBoxWatcher::~MessageBoxWatcher() {
    if (thread_.joinable())
        thread_.join();
}

MessageBoxWatcher::Seen MessageBoxWatcher::result() {
    if (thread_.joinable())
        thread_.join();
    return seen_;
}

void MessageBoxWatcher::watch(DWORD threadId, int button) {
    const ULONGLONG deadline = GetTickCount64() + 20 * 1000;
    HWND dialog = nullptr;
    while (!dialog && GetTickCount64() < deadline) {
        EnumThreadWindows(threadId, findVisibleDialog, reinterpret_cast<LPARAM>(&dialog));
        if (!dialog)
            Sleep(10);
    }
    if (!dialog) {
        std::fprintf(stderr, "MessageBoxWatcher: no message box appeared within 20 s\n");
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    seen_.caption = windowText(dialog);
    seen_.text = windowText(GetDlgItem(dialog, messageBoxTextId));
    seen_.yesAndNoButtons = GetDlgItem(dialog, IDYES) && GetDlgItem(dialog, IDNO) &&
                            !GetDlgItem(dialog, IDOK) && !GetDlgItem(dialog, IDCANCEL);
    // Posted after everything is read, because the press closes the box and its controls go with
    // it.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

}  // namespace orv_test
