/*
 * Starts a copy of the running program that can wait for this process to end. startCopyAfterExit
 * copies the executable to the temporary folder, duplicates an inheritable handle to this process
 * and passes the handle's number as the last argument. The copy inherits that one handle under the
 * same number, so waitForProcessToEnd can turn the text back into a handle and wait on it. When a
 * step fails after the file was copied, the file is deleted again.
 */
#include "platform/copy_after_exit.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cwchar>

#include "platform/locations.h"

namespace platform {
namespace {

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring &argument) {
    // An empty argument needs quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out.push_back(*it);
    }
    out.push_back(L'"');
    return out;
}

std::wstring temporaryFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // For a buffer that is too small GetTempPathW returns the size needed, so a larger length is a
    // failure. The path ends in a backslash, which lets callers append a file name directly.
    return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

// Copies the file to a new name in folder; an existing file is never
// replaced.
std::wstring copyToNewFile(const std::wstring &from, const std::wstring &folder) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = folder + L"orvexa_setup-finish-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(GetTickCount64() + attempt) + L".exe";
        if (CopyFileW(from.c_str(), name.c_str(), TRUE)) {
            return name;
        }
        // Only a taken name is worth another attempt, with the next number; other errors end the
        // loop.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            return {};
        }
    }
    return {};
}

// Starts program with commandLine, handing it `inherited` and no other
// handle.
bool startWithOnly(const std::wstring &program, std::wstring commandLine,
                   const std::wstring &folder, HANDLE inherited) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    // The byte size is rounded up to whole characters plus one spare: 48 bytes with a 2-byte
    // wchar_t give 49 / 2 + 1 = 25.
    std::wstring buffer((size + sizeof(wchar_t) - 1) / sizeof(wchar_t) + 1, L'\0');
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&buffer[0]);
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        return false;
    }
    bool started = false;
    // The list keeps a pointer to inherited, not its value, so the variable must live until the
    // list is deleted.
    if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherited,
                                  sizeof(inherited), nullptr, nullptr)) {
        STARTUPINFOEXW startup = {};
        startup.StartupInfo.cb = sizeof(startup);
        // The three standard handles stay null, so the copy gets none of this process's.
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.lpAttributeList = list;
        PROCESS_INFORMATION process = {};
        // Inheritance must be TRUE for the handle list to work; the list then narrows it to one
        // handle. CreateProcessW may write into the command line, hence the by-value parameter.
        started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                 EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS, nullptr,
                                 folder.c_str(), &startup.StartupInfo, &process) != 0;
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    DeleteProcThreadAttributeList(list);
    return started;
}

}  // namespace

bool startCopyAfterExit(const std::vector<std::wstring> &arguments) {
    const std::wstring folder = temporaryFolder();
    const std::wstring self = installerFilePath();
    if (folder.empty() || self.empty()) {
        return false;
    }
    const std::wstring copy = copyToNewFile(self, folder);
    if (copy.empty()) {
        return false;
    }
    // The copy waits on this handle, which only the copy inherits.
    HANDLE waitable = nullptr;
    // SYNCHRONIZE is needed for the wait, the query right for GetProcessId in the copy.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &waitable,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        DeleteFileW(copy.c_str());
        return false;
    }
    std::wstring commandLine = quoted(copy);
    for (const std::wstring &argument : arguments) {
        commandLine += L" " + quoted(argument);
    }
    commandLine += std::wstring(L" ") + kAfterProcessOption + L" " +
                   std::to_wstring(reinterpret_cast<std::uintptr_t>(waitable));
    const bool started = startWithOnly(copy, commandLine, folder, waitable);
    CloseHandle(waitable);
    if (!started) {
        DeleteFileW(copy.c_str());
    }
    return started;
}

bool waitForProcessToEnd(const std::wstring &value) {
    wchar_t *end = nullptr;
    const unsigned long long number = std::wcstoull(value.c_str(), &end, 10);
    if (value.empty() || !end || *end != L'\0' || number == 0) {
        return false;
    }
    const HANDLE process = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
    // Rejects a number that is not a handle to a process before waiting without a time limit.
    if (GetProcessId(process) == 0) {
        return false;
    }
    const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

}  // namespace platform
