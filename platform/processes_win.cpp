#include "platform/processes.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>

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

// The full path of an open process's executable, in the Win32 form
// ("C:\Orvexa\orvexa.exe"); empty when it cannot be read.
std::wstring imagePath(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, &path[0], &size)) {
        return {};
    }
    path.resize(size);
    return path;
}

// The file name (without folder) of an open process's executable.
std::string imageName(HANDLE process) {
    const std::wstring path = imagePath(process);
    const std::wstring::size_type cut = path.find_last_of(L"\\/");
    return toUtf8((cut == std::wstring::npos ? path : path.substr(cut + 1)).c_str());
}

// What the system knows of one listed process: its creation time and its
// executable's path.
struct ProcessDetails {
    std::uint64_t startTime = 0;
    std::string executablePath;
};

ProcessDetails detailsOf(DWORD id) {
    ProcessDetails details;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) {
        return details;
    }
    details.startTime = creationTime(process);
    details.executablePath = toUtf8(imagePath(process).c_str());
    CloseHandle(process);
    return details;
}

std::wstring fromUtf8(const std::string &text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0],
                            size);
    }
    return result;
}

// A folder in the form QueryFullProcessImageNameW gives its files: full,
// long names, backslashes, no trailing separator. Empty for an empty path and for the
// root of a drive or share, which would hold every program on it.
std::wstring fullFolder(const std::wstring &folder) {
    if (folder.empty()) {
        return {};
    }
    std::wstring given = folder;
    for (wchar_t &c : given) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (length == 0 || length >= full.size()) {
        return {};
    }
    full.resize(length);
    // Short names (8.3) as the long ones processes are listed by.
    std::wstring longer(32768, L'\0');
    const DWORD longLength =
        GetLongPathNameW(full.c_str(), &longer[0], static_cast<DWORD>(longer.size()));
    if (longLength > 0 && longLength < longer.size()) {
        longer.resize(longLength);
        full = longer;
    }
    while (!full.empty() && full.back() == L'\\') {
        full.pop_back();
    }
    // "C:" of "C:\", "\\server\share" or nothing at all: a root.
    const bool driveRoot = full.size() <= 2;
    const bool shareRoot =
        full.rfind(L"\\\\", 0) == 0 && std::count(full.begin() + 2, full.end(), L'\\') <= 1;
    return driveRoot || shareRoot ? std::wstring() : full;
}

// Compared as the file system compares names: ordinal, without regard to case.
bool liesInside(const std::wstring &path, const std::wstring &folder) {
    return path.size() > folder.size() + 1 && path[folder.size()] == L'\\' &&
           CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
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
        const ProcessDetails details = detailsOf(entry.th32ProcessID);
        RunningProcess process;
        process.id = static_cast<ProcessId>(entry.th32ProcessID);
        process.executableName = toUtf8(entry.szExeFile);
        process.executablePath = details.executablePath;
        process.startTime = details.startTime;
        processes.push_back(process);
        entry.dwSize = sizeof(entry);
    }
    CloseHandle(snapshot);
    return processes;
}

std::optional<std::vector<RunningProcess>> processesRunningFrom(
    const std::vector<std::wstring> &folders) {
    std::vector<std::wstring> full;
    for (const std::wstring &folder : folders) {
        const std::wstring path = fullFolder(folder);
        if (!path.empty()) {
            full.push_back(path);
        }
    }
    auto processes = runningProcesses();
    if (!processes) {
        return std::nullopt;
    }
    const ProcessId self = static_cast<ProcessId>(GetCurrentProcessId());
    std::vector<RunningProcess> inside;
    for (const RunningProcess &process : *processes) {
        if (process.id == self || process.executablePath.empty()) {
            continue;
        }
        const std::wstring path = fromUtf8(process.executablePath);
        for (const std::wstring &folder : full) {
            if (liesInside(path, folder)) {
                inside.push_back(process);
                break;
            }
        }
    }
    return inside;
}

std::size_t endProcesses(const std::vector<RunningProcess> &processes,
                         std::chrono::milliseconds grace, std::vector<RunningProcess> *ended) {
    std::vector<HANDLE> handles;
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
            handles.push_back(handle);
            if (ended) {
                ended->push_back(process);
            }
        } else {
            CloseHandle(handle);
        }
    }
    // Terminating only starts the end; the files stay in use until it is done.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(grace.count());
    for (HANDLE handle : handles) {
        const ULONGLONG now = GetTickCount64();
        WaitForSingleObject(handle, now < deadline ? static_cast<DWORD>(deadline - now) : 0);
        CloseHandle(handle);
    }
    return handles.size();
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
