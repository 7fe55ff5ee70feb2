#include "platform/install_scope.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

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

}  // namespace platform
