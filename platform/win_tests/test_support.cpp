#include "test_support.h"

#include <shellapi.h>

#include <chrono>
#include <future>
#include <thread>

namespace orv_test {

std::wstring moduleDirectory() {
    wchar_t buffer[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path(buffer, length);
    return path.substr(0, path.find_last_of(L"\\/"));
}

TempDir::TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // CreateDirectoryW fails for a name already taken, so a folder left by another run is never
    // adopted; the next attempt adds one to the tick count. After 100 failures the path stays
    // empty.
    for (unsigned attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        std::wstring candidate = std::wstring(base) + L"orv_test_" +
                                 std::to_wstring(GetCurrentProcessId()) + L"_" +
                                 std::to_wstring(GetTickCount() + attempt);
        if (CreateDirectoryW(candidate.c_str(), nullptr))
            path_ = candidate;
    }
}

TempDir::~TempDir() {
    if (path_.empty())
        return;
    // SHFileOperationW wants a list ending in two zero characters.
    std::wstring from = path_ + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

bool finishesWithin(DWORD ms, std::function<void()> work) {
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready) {
        // Destroying a joinable std::thread would end the test program. The future of a
        // packaged_task does not block in its destructor, so the return is immediate.
        thread.detach();
        return false;
    }
    thread.join();
    return true;
}

bool copyTestChild(const std::wstring &path) {
    std::wstring source = moduleDirectory() + L"\\orv_test_child.exe";
    return CopyFileW(source.c_str(), path.c_str(), FALSE) != 0;
}

ChildProcess::~ChildProcess() {
    if (!info_.hProcess)
        return;
    if (running()) {
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

bool ChildProcess::start(const std::wstring &exe, const std::wstring &arguments) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // CreateProcessW may write into the command line, so it gets the string's own buffer, not a
    // constant.
    return CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info_) != 0;
}

bool ChildProcess::waitForExit(DWORD ms) const {
    return info_.hProcess && WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0;
}

DWORD ChildProcess::stop(DWORD code) {
    if (!info_.hProcess)
        return STILL_ACTIVE;
    // On a program that has already ended this call changes nothing, and the earlier exit code is
    // returned.
    TerminateProcess(info_.hProcess, code);
    waitForExit(10 * 1000);
    return exitCode();
}

DWORD ChildProcess::exitCode() const {
    DWORD code = STILL_ACTIVE;
    if (info_.hProcess)
        GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

}  // namespace orv_test
