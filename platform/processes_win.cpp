#include "platform/processes.h"

#include <windows.h>

#include <tlhelp32.h>

namespace platform {
namespace {

std::string toUtf8(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.resize(static_cast<size_t>(size - 1));  // drop the terminating zero
    return result;
}

}  // namespace

std::optional<std::vector<RunningProcess>> runningProcesses() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<RunningProcess> processes;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        processes.push_back({static_cast<ProcessId>(entry.th32ProcessID), toUtf8(entry.szExeFile)});
        entry.dwSize = sizeof(entry);
    }
    CloseHandle(snapshot);
    return processes;
}

bool terminateProcess(ProcessId id) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
    if (!process) {
        return false;
    }
    const BOOL ended = TerminateProcess(process, 0);
    CloseHandle(process);
    return ended != FALSE;
}

}  // namespace platform
