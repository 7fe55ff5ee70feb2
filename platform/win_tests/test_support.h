#pragma once
// Helpers shared by the Windows tests: temporary folders and child processes
// made from the stand-in program orv_test_child.exe.
#include <windows.h>

#include <functional>
#include <string>

namespace orv_test {

// The folder holding the running test program (and orv_test_child.exe).
std::wstring moduleDirectory();

// A fresh, empty folder under the temporary folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::wstring &path() const { return path_; }
    std::wstring file(const std::wstring &name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// Runs `work` on a thread of its own and waits up to `ms` milliseconds for it.
// False when it has not finished by then; the thread is left behind.
bool finishesWithin(DWORD ms, std::function<void()> work);

// Copies the stand-in program to `path`; false if that fails.
bool copyTestChild(const std::wstring &path);

// A started program; terminated and closed by the destructor if still running.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts `exe` with the optional argument text; false if that fails.
    bool start(const std::wstring &exe, const std::wstring &arguments = std::wstring());
    // Waits up to `ms` milliseconds for the program to end.
    bool waitForExit(DWORD ms) const;
    bool running() const { return !waitForExit(0); }
    DWORD exitCode() const;
    // Ends the program with `code` unless it has ended already, and returns
    // the code it ended with: a different code means someone else ended it.
    DWORD stop(DWORD code);
    DWORD id() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_{};
};

}  // namespace orv_test
