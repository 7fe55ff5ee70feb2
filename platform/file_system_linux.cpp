/*
 * Wraps file calls in functions that report the outcome by return value, with paths turned into
 * the bytes the system calls take. The durable writers rest on two steps: the data is synced
 * through its descriptor, then the folder holding the name, since the name is stored there and not
 * in the file. Moves ask the kernel to refuse an existing target, and errno of the last rename
 * decides the answer.
 */
#include "platform/file_system.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

// The returned array must outlive the pointer taken from it: a temporary lasts for the one call it
// is written in, so names used twice are kept in variables.
QByteArray encoded(const std::wstring &path) {
    return QFile::encodeName(QString::fromStdWString(path));
}

// One write may take fewer bytes than asked: of 10 bytes it may take 4, and the next round starts
// at offset 4 with 6 left. Empty input succeeds without a write. After a failure the bytes written
// so far stay in the file.
bool writeAll(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, else the loop could spin without progress.
        if (n <= 0) {
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

bool syncFolderOf(const QByteArray &path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

// Any lstat failure gives Missing, so an entry behind an unsearchable folder looks the same as one
// that is absent.
EntryKind entryKind(const std::wstring &path) {
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0) {
        return EntryKind::Missing;
    }
    if (S_ISREG(st.st_mode)) {
        return EntryKind::File;
    }
    if (S_ISDIR(st.st_mode)) {
        return EntryKind::Directory;
    }
    if (S_ISLNK(st.st_mode)) {
        return EntryKind::Link;
    }
    return EntryKind::Other;
}

std::optional<std::uint64_t> fileSystemOf(const std::wstring &path) {
    // The mount, not only the device: a bind mount of a folder of the same
    // file system has a mount id of its own.
    struct statx stx {};
    if (::statx(AT_FDCWD, encoded(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_MNT_ID, &stx) == 0 &&
        (stx.stx_mask & STATX_MNT_ID) != 0) {
        // The top bit keeps mount ids apart from the plain device numbers below: mount id 29
        // becomes 0x800000000000001D.
        return (std::uint64_t(1) << 63) | std::uint64_t(stx.stx_mnt_id);
    }
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return std::uint64_t(st.st_dev);
}

Move moveWithoutReplacing(const std::wstring &from, const std::wstring &to) {
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    int result =
        ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
        // A file system without RENAME_NOREPLACE: check, then rename.
        struct stat st {};
        if (::lstat(target.constData(), &st) == 0) {
            return Move::TargetExists;
        }
        result = ::rename(source.constData(), target.constData());
    }
    if (result == 0) {
        return Move::Moved;
    }
    // errno here belongs to the rename that failed last; the lstat in between cannot leave its own
    // value, because rename runs after it.
    switch (errno) {
        case EEXIST:
            return Move::TargetExists;
        case EXDEV:
            return Move::OtherFileSystem;
        default:
            return Move::Failed;
    }
}

bool appendDurably(const std::wstring &path, const std::string &bytes) {
    const QByteArray name = encoded(path);
    struct stat st {};
    // Asked before the open, because O_CREAT hides whether the file was there. Only a new name
    // needs the folder synced.
    const bool existed = ::lstat(name.constData(), &st) == 0;
    const int fd =
        ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Closed in a statement of its own, so a failed write does not skip it.
    const bool closed = ::close(fd) == 0;
    return written && closed && (existed || syncFolderOf(name));
}

bool appendToFile(const std::wstring &path, const std::string &bytes) {
    const int fd = ::open(encoded(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, bytes);
    // close stands first in the condition, so it runs whether or not the write succeeded.
    return ::close(fd) == 0 && written;
}

bool writableOnlyByUser(const std::wstring &path) {
    struct stat st {};
    // For example, mode 0644 passes and 0664 does not. A link itself has mode 0777 on Linux, so it
    // gives false.
    return ::lstat(encoded(path).constData(), &st) == 0 && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool flushFolder(const std::wstring &path) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Up to four folders get an fsync of their own. Beyond that one syncfs per device does the work:
// ten folders on two devices cost ten opens and two syncs. An empty list gives true.
bool flushFolders(const std::vector<std::wstring> &paths) {
    if (paths.size() <= 4) {
        for (const std::wstring &path : paths) {
            if (!flushFolder(path)) {
                return false;
            }
        }
        return true;
    }
    std::vector<dev_t> synced;
    for (const std::wstring &path : paths) {
        const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0;
        if (ok && std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
            ok = ::syncfs(fd) == 0;
            synced.push_back(st.st_dev);
        }
        ::close(fd);
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool replaceFileDurably(const std::wstring &path, const std::string &bytes) {
    const QByteArray name = encoded(path);
    // In the same folder as the target, so the rename stays within one file system. A leftover of
    // that name is unlinked first, since O_EXCL would fail on it.
    const QByteArray temporary = name + ".orvexa-new";
    ::unlink(temporary.constData());
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    // The data must be on disk before the rename, or a power loss could leave the name leading to
    // an empty or short file.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), name.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    // False from here means the folder sync failed; the new content is already under the name.
    return syncFolderOf(name);
}

}  // namespace platform
