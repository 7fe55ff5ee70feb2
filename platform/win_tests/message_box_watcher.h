#pragma once
// Answers the next message box shown by the thread that creates the watcher,
// from a thread of its own, as a user would: it waits until the dialog is
// visible, notes its caption and text, and presses the given button.
#include <windows.h>

#include <string>
#include <thread>

namespace orv_test {

class MessageBoxWatcher {
public:
    struct Seen {
        std::wstring caption;
        std::wstring text;
        bool yesAndNoButtons = false;
    };

    // `button` is the command to press, e.g. IDYES or IDNO. If no message box
    // appears within 20 seconds the test program ends with a failure, since
    // the thread waiting in it would never return.
    explicit MessageBoxWatcher(int button);
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher &) = delete;
    MessageBoxWatcher &operator=(const MessageBoxWatcher &) = delete;

    // Waits for the watcher to finish and returns what it saw.
    Seen result();

private:
    void watch(DWORD threadId, int button);

    Seen seen_;
    std::thread thread_;
};

}  // namespace orv_test
