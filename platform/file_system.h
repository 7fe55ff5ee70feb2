#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the installer needs to know about entries on disk to touch only its
// own: what a path is without following a link at its end, which file
// system holds it, moves that never replace, and writes that reach the disk.
namespace platform {

enum class EntryKind {
    Missing,
    File,       // a regular file
    Directory,  // a real directory (not a link to one)
    Link,       // a symbolic link; on Windows also a junction or mount point
    Other,      // a device, pipe, socket, ...
};

// The kind of the entry at path itself; a link at its end is not followed.
EntryKind entryKind(const std::wstring &path);

// An identity of the mount (volume) that holds the entry at path itself,
// comparable between entries: Linux the mount id (statx STATX_MNT_ID, so
// that a bind mount of the same file system differs; st_dev on kernels
// without it), Windows the volume serial number. No value when the entry
// cannot be looked at.
std::optional<std::uint64_t> fileSystemOf(const std::wstring &path);

enum class Move {
    Moved,
    TargetExists,     // nothing moved
    OtherFileSystem,  // the two places lie on different file systems
    // Another program holds the file open without sharing its renaming
    // (Windows; never on Linux, where nothing holds a name).
    InUse,
    Failed,  // the source is missing, no permission, ...
};

// Renames a file or directory, never replacing what is at `to`. Linux:
// renameat2 with RENAME_NOREPLACE (a check and rename where the file system
// lacks it). Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING.
Move moveWithoutReplacing(const std::wstring &from, const std::wstring &to);

// Writes bytes to the end of the file at path (created when missing) and
// returns only once they are on the disk; a file that was created has its
// name made durable too (Linux: fsync of its folder). False on any failure.
bool appendDurably(const std::wstring &path, const std::string &bytes);

// Writes bytes to the end of the file at path (created when missing) and
// returns once the system has them, before they reach the disk: a kill
// afterwards loses nothing, a power loss may. A later appendDurably to the
// same file takes them to the disk as well.
bool appendToFile(const std::wstring &path, const std::string &bytes);

// True when only the user running this process can change the entry at
// path: Linux, it belongs to the effective user and neither its group nor
// others may write it. Windows: true (the installer's state folder lies in
// the user's own profile, which others cannot write).
bool writableOnlyByUser(const std::wstring &path);

// Makes the names in the folder (entries moved in or out) durable. Linux:
// fsync of the folder. Windows: nothing to do, moveWithoutReplacing writes
// through. False when the folder cannot be opened or synced.
bool flushFolder(const std::wstring &path);

// flushFolder for many folders at once. Linux: past a few folders, one
// syncfs per file system instead (one commit of the file system's journal
// rather than one per folder). False when a folder cannot be flushed.
bool flushFolders(const std::vector<std::wstring> &paths);

// Replaces the file at path with bytes as one step: a temporary file beside
// it is written, made durable and renamed over it. False on any failure, the
// old file then being untouched.
bool replaceFileDurably(const std::wstring &path, const std::string &bytes);

}  // namespace platform
