#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

// A folder held open, and the entries directly in it changed relative to it:
// never through a path looked up again. Opening a folder below a held one
// never goes through a link, a junction or mount point (a reparse point), or
// into another mount (a bind mount of the same file system included): the
// open fails instead, so a folder that turned into one of those while a run
// held the folder above it is never entered.
//
// Linux: a descriptor of the folder; openat2 with RESOLVE_BENEATH,
// RESOLVE_NO_SYMLINKS and RESOLVE_NO_XDEV where the kernel has it, else a
// walk of openat(O_NOFOLLOW | O_DIRECTORY) with a mount id check at each
// step; renameat2, mkdirat, unlinkat and fchmod relative to it. Windows:
// handles of the folder and of every folder on the way down from the held
// one, opened with FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS
// and without FILE_SHARE_DELETE, so that none of them can be renamed,
// replaced or deleted while held; entries renamed and deleted by handle
// (SetFileInformationByHandle with FileRenameInfo and FileDispositionInfo).
namespace platform {

class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle &&other) noexcept;
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    // The folder at an absolute path; invalid when it is not a plain folder
    // (a link or reparse point at its end is not followed).
    static FolderHandle open(const std::wstring &path);
    // The folder at relative ("a/b", "/" separators; "" for this one) below
    // this one; invalid when it is missing, or any part of the way is not a
    // plain folder of this folder's mount.
    FolderHandle openBelow(const std::wstring &relative) const;
    bool valid() const;

    // What is at name (one part of a path) in this folder, a link not
    // followed; a folder of another mount is EntryKind::Other.
    EntryKind kindOf(const std::wstring &name) const;
    // Renames name in this folder to toName in the folder `to` (of the same
    // mount), never replacing what is there.
    Move move(const std::wstring &name, const FolderHandle &to, const std::wstring &toName) const;
    bool makeFolder(const std::wstring &name) const;
    // A file or a link itself; a read-only file (Windows) is made writable
    // first.
    bool removeFile(const std::wstring &name) const;
    // Only an empty folder.
    bool removeFolder(const std::wstring &name) const;
    // name with everything in it: a link is removed as a link, never
    // followed; a folder of another mount is never entered, and stays with
    // the folders that lead to it. Read-only folders and files on the way are
    // made writable first. True when name is gone.
    bool removeTree(const std::wstring &name) const;
    // Sets the permission bits of the folder name (Windows: a folder without
    // the owner's write bit gets the read-only attribute).
    bool setFolderMode(const std::wstring &name, unsigned mode) const;

private:
#ifdef _WIN32
    std::wstring path;            // of the folder, for the system calls that take one
    std::vector<void *> handles;  // the way down; the last is the folder
    unsigned long volume = 0;
#else
    int fd = -1;
    unsigned long long mount = 0;
#endif
};

}  // namespace platform
