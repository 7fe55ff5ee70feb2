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
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], size, nullptr, nullptr);
    result.resize(static_cast<size_t>(size - 1));  // drop the terminating zero
    return result;
}

// The creation time of an open process as one number; 0 when it cannot be read.
std::uint64_t creationTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return 0;
    }
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::uint64_t creationTime(DWORD id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) {
        return 0;
    }
    const std::uint64_t time = creationTime(process);
    CloseHandle(process);
    return time;
}

// The file name (without folder) of an open process's executable.
std::string imageName(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, &path[0], &size)) {
        return {};
    }
    const wchar_t *name = path.c_str();
    for (const wchar_t *at = path.c_str(); *at; ++at) {
        if (*at == L'\\' || *at == L'/') {
            name = at + 1;
        }
    }
    return toUtf8(name);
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
        processes.push_back({static_cast<ProcessId>(entry.th32ProcessID), toUtf8(entry.szExeFile),
                             creationTime(entry.th32ProcessID)});
        entry.dwSize = sizeof(entry);
    }
    CloseHandle(snapshot);
    return processes;
}

std::size_t endProcesses(const std::vector<RunningProcess> &processes,
                         std::chrono::milliseconds grace) {
    std::vector<HANDLE> ended;
    for (const RunningProcess &process : processes) {
        if (process.startTime == 0) {
            continue;
        }
        // The handle pins one process: once it matches, the id can no longer
        // pass to another process before it is terminated.
        HANDLE handle =
            OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                        static_cast<DWORD>(process.id));
        if (!handle) {
            continue;
        }
        if (creationTime(handle) == process.startTime &&
            imageName(handle) == process.executableName && TerminateProcess(handle, 0)) {
            ended.push_back(handle);
        } else {
            CloseHandle(handle);
        }
    }
    // Terminating only starts the end; the files stay in use until it is done.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(grace.count());
    for (HANDLE handle : ended) {
        const ULONGLONG now = GetTickCount64();
        WaitForSingleObject(handle, now < deadline ? static_cast<DWORD>(deadline - now) : 0);
        CloseHandle(handle);
    }
    return ended.size();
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
