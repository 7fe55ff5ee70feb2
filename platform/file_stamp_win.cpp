/*
 * Builds a stamp from two queries on one handle, so identity, size and times belong to the same
 * file even if the path is renamed meanwhile. A failed open or query, a directory or a reparse
 * point gives the invalid default stamp.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/file_stamp.h"

namespace platform {

FileStamp fileStamp(const std::wstring &path) {
    HANDLE file = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return FileStamp();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Needed for ChangeTime, which BY_HANDLE_FILE_INFORMATION does not have.
    FILE_BASIC_INFO basic{};
    const bool read = GetFileInformationByHandle(file, &info) != 0 &&
                      GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0;
    CloseHandle(file);
    if (!read ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return FileStamp();
    }
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    // The id arrives in two 32-bit halves: high 1 and low 5 give 4294967301.
    stamp.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.modified = basic.LastWriteTime.QuadPart;
    stamp.changed = basic.ChangeTime.QuadPart;
    stamp.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    return stamp;
}

}  // namespace platform
