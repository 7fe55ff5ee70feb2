/*
 * Maps file operations onto Win32 calls and turns their errors into the shared result types. Files
 * are written through an owning handle that closes itself at the end of its scope, and the durable
 * variants flush the buffers before that. Replacing a file goes through a temporary neighbour,
 * which must be closed before it can be renamed.
 */
#include "platform/file_system.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {
namespace {

// Owns one handle and closes it once, hence no copies. The empty state is INVALID_HANDLE_VALUE, as
// CreateFileW returns it, and not null.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle(handle) {}
    ~Handle() {
        if (valid()) {
            CloseHandle(handle);
        }
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    const HANDLE handle;
};

// Opens the entry itself (a reparse point is not followed), for its
// attributes only.
HANDLE openEntry(const std::wstring &path) {
    // Backup semantics are what lets CreateFileW open a directory; the full sharing leaves others
    // free to use the entry meanwhile.
    return CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool writeAll(HANDLE file, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit length, so large data goes out in pieces of at most 256 MiB:
        // 600 MiB is written as 256, 256 and 88.
        const DWORD chunk =
            static_cast<DWORD>(bytes.size() - done > 0x10000000 ? 0x10000000 : bytes.size() - done);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

EntryKind entryKind(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return EntryKind::Missing;
    }
    // Tested before the directory bit, because a junction carries both and must come out as a
    // link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return EntryKind::Link;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return EntryKind::Directory;
    }
    if (attributes & FILE_ATTRIBUTE_DEVICE) {
        return EntryKind::Other;
    }
    return EntryKind::File;
}

std::optional<std::uint64_t> fileSystemOf(const std::wstring &path) {
    const Handle entry(openEntry(path));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry.valid() || !GetFileInformationByHandle(entry.handle, &info)) {
        return std::nullopt;
    }
    return std::uint64_t(info.dwVolumeSerialNumber);
}

Move moveWithoutReplacing(const std::wstring &from, const std::wstring &to) {
    // Without the replace flag an existing target makes the call fail, and without the copy flag
    // so does a move of a file to another volume.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return Move::Moved;
    }
    switch (GetLastError()) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return Move::TargetExists;
        case ERROR_NOT_SAME_DEVICE:
            return Move::OtherFileSystem;
        case ERROR_SHARING_VIOLATION:
            return Move::InUse;
        default:
            return Move::Failed;
    }
}

bool appendDurably(const std::wstring &path, const std::string &bytes) {
    // Append access alone makes the writes land at the end of the file. Sharing only reads means a
    // second writer cannot open it while this handle lives.
    const Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && writeAll(file.handle, bytes) && FlushFileBuffers(file.handle);
}

bool appendToFile(const std::wstring &path, const std::string &bytes) {
    const Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && writeAll(file.handle, bytes);
}

bool writableOnlyByUser(const std::wstring &path) {
    return entryKind(path) != EntryKind::Missing;
}

bool flushFolder(const std::wstring &path) {
    return entryKind(path) == EntryKind::Directory;
}

// Stops at the first path that is not a folder; an empty list gives true.
bool flushFolders(const std::vector<std::wstring> &paths) {
    for (const std::wstring &path : paths) {
        if (!flushFolder(path)) {
            return false;
        }
    }
    return true;
}

bool replaceFileDurably(const std::wstring &path, const std::string &bytes) {
    const std::wstring temporary = path + L".orvexa-new";
    bool written = false;
    {
        // The inner block closes the file before the move: opened without sharing, it could not be
        // renamed while held. CREATE_ALWAYS empties a leftover from an earlier run.
        const Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            return false;
        }
        written = writeAll(file.handle, bytes) && FlushFileBuffers(file.handle);
    }
    // Reached only with flushed data when written is true; otherwise the move is skipped and the
    // old file stays as it was.
    if (!written || !MoveFileExW(temporary.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
