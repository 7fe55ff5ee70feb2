/*
 * Opens the entry just to read its attributes and joins volume serial number and file id as
 * decimal text; a failed open or query gives an empty string.
 */
#include "platform/entry_identity.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

namespace platform {

std::wstring entryIdentity(const std::wstring &path) {
    // Backup semantics are needed to open a directory; the reparse point flag opens a link itself,
    // not its target.
    HANDLE entry = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
        return std::wstring();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(entry, &info) != 0;
    CloseHandle(entry);
    if (!read) {
        return std::wstring();
    }
    const std::uint64_t index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return std::to_wstring(info.dwVolumeSerialNumber) + L":" + std::to_wstring(index);
}

}  // namespace platform
