#include "platform/install_scope.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

namespace platform {
namespace {

std::wstring knownFolder(const KNOWNFOLDERID &id) {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path) {
        folder = path;
    }
    CoTaskMemFree(path);
    return folder;
}

bool allUsers() {
    return installScope() == InstallScope::AllUsers;
}

}  // namespace

std::wstring desktopShortcutFolder() {
    return knownFolder(allUsers() ? FOLDERID_PublicDesktop : FOLDERID_Desktop);
}

std::wstring programsMenuFolder() {
    return knownFolder(allUsers() ? FOLDERID_CommonPrograms : FOLDERID_Programs);
}

// An elevated token: an administrator whose rights are in force (with user
// account control, the token of an administrator started normally is not).
std::wstring allUsersWriteProblem() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return L"the process token cannot be read";
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = sizeof(elevation);
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
        elevation.TokenIsElevated != 0;
    CloseHandle(token);
    if (elevated) {
        return {};
    }
    // Without user account control every administrator's token is in force.
    BOOL member = FALSE;
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                 DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        if (!CheckTokenMembership(nullptr, administrators, &member)) {
            member = FALSE;
        }
        FreeSid(administrators);
    }
    return member ? std::wstring() : L"the run has no administrator rights (not elevated)";
}

bool canRunElevated() {
    return true;
}

// The "runas" verb makes user account control ask for an administrator's
// consent or credentials; the manifest of the program stays asInvoker.
bool runElevated(const std::wstring &arguments, int *exitCode) {
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, &program[0], static_cast<DWORD>(program.size()));
        if (length == 0) {
            return false;
        }
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = arguments.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || !info.hProcess) {
        return false;  // ERROR_CANCELLED when the user declined
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    *exitCode = static_cast<int>(code);
    return true;
}

}  // namespace platform
