/*
 * Tells why a path cannot be written by asking the system, without creating anything. Name lengths
 * come first, as they need no disk access; then the path is cut back to a folder that exists, and
 * its volume flags and access rights are examined. A question the system does not answer counts as
 * no obstacle.
 */
#include "platform/write_access.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace platform {
namespace {

// Cutting "C:\a\b" repeatedly gives "C:\a", "C:" and then an empty string, which ends the search
// in writeBlock.
std::wstring parentOf(const std::wstring &path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool isFolder(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the current user may add entries to the folder: its security
// descriptor checked against the process's token.
bool mayAddEntries(const std::wstring &folder) {
    const SECURITY_INFORMATION wanted =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    // Called without a buffer only to learn the size needed; its failure is expected.
    GetFileSecurityW(folder.c_str(), wanted, nullptr, 0, &needed);
    if (needed == 0) {
        return true;  // nothing to tell
    }
    std::vector<BYTE> descriptor(needed);
    if (!GetFileSecurityW(folder.c_str(), wanted, descriptor.data(), needed, &needed)) {
        return true;
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token)) {
        return true;
    }
    HANDLE impersonation = nullptr;
    // AccessCheck accepts only an impersonation token, and the process has a primary one, hence
    // the duplicate.
    const BOOL duplicated = DuplicateToken(token, SecurityImpersonation, &impersonation);
    CloseHandle(token);
    if (!duplicated) {
        return true;
    }
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    DWORD access = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    MapGenericMask(&access, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = TRUE;
    const BOOL checked = AccessCheck(descriptor.data(), impersonation, access, &mapping,
                                     &privileges, &privilegesSize, &granted, &allowed);
    CloseHandle(impersonation);
    // A check that could not be carried out counts as permission, so only a definite refusal is
    // reported.
    return !checked || allowed;
}

}  // namespace

WriteBlock writeBlock(const std::wstring &path) {
    if (path.empty()) {
        return WriteBlock::None;
    }
    size_t start = 0;
    // Measures each part between separators. For "C:\ab", five characters long, the parts start at
    // 0 and 3; the next start, 6, ends the loop.
    while (start <= path.size()) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        if (end - start > 255) {
            return WriteBlock::NameTooLong;
        }
        start = end + 1;
    }
    std::wstring folder = path;
    while (!folder.empty() && !isFolder(folder)) {
        folder = parentOf(folder);
    }
    if (folder.empty()) {
        return WriteBlock::None;
    }
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD flags = 0;
    if (GetVolumePathNameW(folder.c_str(), volume, MAX_PATH) &&
        GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_READ_ONLY_VOLUME)) {
        return WriteBlock::ReadOnlyFileSystem;
    }
    return mayAddEntries(folder) ? WriteBlock::None : WriteBlock::PermissionDenied;
}

}  // namespace platform
