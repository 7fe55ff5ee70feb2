/*
 * Connects missing standard streams to the parent's console and returns the raw command line.
 */
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include "platform/console.h"

#include <windows.h>

#include <cstdio>

namespace platform {
namespace {

bool hasHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void useParentConsole() {
    // Both handles are checked before AttachConsole, which may itself set them.
    const bool out = hasHandle(STD_OUTPUT_HANDLE);
    const bool err = hasHandle(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    SetConsoleOutputCP(CP_UTF8);
    FILE *ignored = nullptr;
    // With output redirected to a file and error not, only stderr is reopened here.
    if (!out) {
        freopen_s(&ignored, "CONOUT$", "w", stdout);
    }
    if (!err) {
        freopen_s(&ignored, "CONOUT$", "w", stderr);
    }
}

std::wstring givenCommandLine() {
    const wchar_t *line = GetCommandLineW();
    return line ? std::wstring(line) : std::wstring();
}

}  // namespace platform
