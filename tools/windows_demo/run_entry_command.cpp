// Runs a command line of a product's uninstall entry the way the system and
// deployment tools do: read from the registry and handed to CreateProcessW as
// it stands, extra arguments appended; waits for it and exits with its exit
// code. Used by the Windows tests:
//   run_entry_command PRODUCT VALUE [ARGUMENT...]
// (the entry of PRODUCT under HKLM, else HKCU, in the 32-bit view; prints the
// command line it runs).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring entryValue(const std::wstring &product, const std::wstring &name) {
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        wchar_t data[4096];
        DWORD size = sizeof(data);
        if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY,
                         nullptr, data, &size) == ERROR_SUCCESS) {
            return data;
        }
    }
    return {};
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 3) {
        return 64;
    }
    std::wstring line = entryValue(argv[1], argv[2]);
    if (line.empty()) {
        std::fputs("no such entry value\n", stderr);
        return 65;
    }
    for (int i = 3; i < argc; ++i) {
        line += L" ";
        line += argv[i];
    }
    std::fwprintf(stdout, L"running: %ls\n", line.c_str());
    std::fflush(stdout);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "CreateProcessW failed: %lu\n", GetLastError());
        return 66;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
