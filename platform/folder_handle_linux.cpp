/*
 * Keeps a folder as a descriptor together with the id of its mount, and works on its entries
 * through the *at calls, so a rename of the folder does not redirect them. Folders below are
 * reached through openat2, or part by part when the kernel lacks it. The stored mount id is what
 * the walk, the kind lookup and the tree removal compare against to notice a mount point. A
 * descriptor of -1 marks an invalid handle, which the operations check first.
 */
#include "platform/folder_handle.h"

#include <QFile>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

QByteArray encoded(const std::wstring &path) {
    return QFile::encodeName(QString::fromStdWString(path));
}

// The mount of the open folder fd; *mode (when given) receives its mode.
bool mountOf(int fd, unsigned long long *mount, unsigned *mode = nullptr) {
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID | STATX_MODE, &stx) != 0) {
        return false;
    }
    // A kernel without mount ids: the device tells file systems apart.
    *mount = (stx.stx_mask & STATX_MNT_ID) != 0
                 ? stx.stx_mnt_id
                 : (1ull << 63) | (std::uint64_t(stx.stx_dev_major) << 32) | stx.stx_dev_minor;
    if (mode) {
        *mode = stx.stx_mode;
    }
    return true;
}

// With O_NOFOLLOW and O_DIRECTORY together, a link as the last part of the path makes the open
// fail; links earlier in a path are not covered by them.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// openat2 where the kernel has it: -2 when it does not.
int openBeneath(int fd, const QByteArray &relative) {
#ifdef SYS_openat2
    struct open_how how {};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    const long result = ::syscall(SYS_openat2, fd, relative.constData(), &how, sizeof how);
    // Only ENOSYS leads to the walk in openBelow. Any other error, such as a link met on the way,
    // is a final answer and comes back as -1.
    if (result >= 0 || errno != ENOSYS) {
        return int(result);
    }
#endif
    return -2;
}

// Removes name in the folder parent (of the given mount) with everything in
// it, one descriptor per level: the entries' kinds come from the listing, so
// a file costs one unlinkat and a folder a handful of calls.
bool removeTreeAt(int parent, unsigned long long mount, const char *name, unsigned char type) {
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that is already gone counts as removed, here and below.
            return errno == ENOENT;
        }
        // Everything but a folder goes through the same unlinkat, so DT_REG stands for all of it.
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type != DT_DIR) {
        return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    }
    int folder = ::openat(parent, name, kFolderFlags);
    if (folder < 0 && errno == EACCES) {
        // A folder without read or search rights for its owner; a link put
        // in its place meanwhile is not followed.
        ::fchmodat(parent, name, 0700, AT_SYMLINK_NOFOLLOW);
        folder = ::openat(parent, name, kFolderFlags);
    }
    if (folder < 0) {
        return errno == ENOENT;
    }
    unsigned long long folderMount = 0;
    unsigned mode = 0;
    if (!mountOf(folder, &folderMount, &mode) || folderMount != mount) {
        ::close(folder);
        return false;  // a mount point: never entered
    }
    // Emptying a folder takes read, write and search rights for the owner. The other bits are
    // kept: 0555 becomes 0755.
    if ((mode & 0700) != 0700) {
        ::fchmod(folder, (mode & 07777) | 0700);
    }
    // On success the listing owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DIR *listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return false;
    }
    bool removed = true;
    // The names are copied, since the next readdir may overwrite the entry.
    std::vector<std::pair<QByteArray, unsigned char>> entries;
    while (const dirent *entry = ::readdir(listing)) {
        const char *entryName = entry->d_name;
        if (std::strcmp(entryName, ".") != 0 && std::strcmp(entryName, "..") != 0) {
            entries.emplace_back(QByteArray(entryName), entry->d_type);
        }
    }
    // Removed after the listing ends: a listing changed while it is read
    // may skip entries.
    for (const auto &entry : entries) {
        // The call comes before removed, so one failure does not keep the other entries from being
        // removed.
        removed =
            removeTreeAt(::dirfd(listing), mount, entry.first.constData(), entry.second) && removed;
    }
    ::closedir(listing);
    // Tried only when everything inside went, so a mount point further down keeps the folders that
    // lead to it.
    return removed && (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

}  // namespace

FolderHandle::~FolderHandle() {
    if (fd >= 0) {
        ::close(fd);
    }
}

FolderHandle::FolderHandle(FolderHandle &&other) noexcept : fd(other.fd), mount(other.mount) {
    // Leaves the source invalid, so the descriptor is closed by one owner only.
    other.fd = -1;
}

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept {
    // Without this check a self-assignment would close its own descriptor and end up invalid.
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = other.fd;
        mount = other.mount;
        other.fd = -1;
    }
    return *this;
}

FolderHandle FolderHandle::open(const std::wstring &path) {
    FolderHandle folder;
    const int opened = ::open(encoded(path).constData(), kFolderFlags);
    if (opened < 0) {
        return folder;
    }
    // Stored before the mount is read, so the destructor closes it when that fails.
    folder.fd = opened;
    if (!mountOf(opened, &folder.mount)) {
        return FolderHandle();
    }
    return folder;
}

FolderHandle FolderHandle::openBelow(const std::wstring &relative) const {
    FolderHandle below;
    if (fd < 0) {
        return below;
    }
    // Copying the mount is enough: both ways down refuse to leave it.
    below.mount = mount;
    // openat2 fails on an empty path, so an empty one becomes "." for this folder itself.
    const QByteArray path = encoded(relative.empty() ? std::wstring(L".") : relative);
    const int beneath = openBeneath(fd, path);
    if (beneath != -2) {
        below.fd = beneath;
        return below.fd >= 0 ? std::move(below) : FolderHandle();
    }
    // One part at a time, never through a link, never into another mount.
    int current = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // For "a/b" this opens a in a duplicate of our descriptor, closes the duplicate, then opens b
    // in a and closes a. The duplicate keeps fd itself open.
    for (const QByteArray &part : path.split('/')) {
        // Catches a failed duplicate or a failed open of the part before; a failure at the last
        // part is caught after the loop.
        if (current < 0) {
            return FolderHandle();
        }
        if (part.isEmpty() || part == ".") {
            continue;
        }
        if (part == "..") {
            ::close(current);
            return FolderHandle();
        }
        const int next = ::openat(current, part.constData(), kFolderFlags);
        ::close(current);
        current = next;
        unsigned long long nextMount = 0;
        if (current >= 0 && (!mountOf(current, &nextMount) || nextMount != mount)) {
            ::close(current);
            return FolderHandle();
        }
    }
    below.fd = current;
    return below.fd >= 0 ? std::move(below) : FolderHandle();
}

bool FolderHandle::valid() const {
    return fd >= 0;
}

EntryKind FolderHandle::kindOf(const std::wstring &name) const {
    struct statx stx {};
    if (fd < 0 || ::statx(fd, encoded(name).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                          STATX_TYPE | STATX_MNT_ID, &stx) != 0) {
        return EntryKind::Missing;
    }
    switch (stx.stx_mode & S_IFMT) {
        case S_IFREG:
            return EntryKind::File;
        case S_IFLNK:
            return EntryKind::Link;
        case S_IFDIR:
            // A folder is called Other only when the kernel reported a mount id and it differs
            // from ours.
            return (stx.stx_mask & STATX_MNT_ID) != 0 && stx.stx_mnt_id != mount
                       ? EntryKind::Other
                       : EntryKind::Directory;
        default:
            return EntryKind::Other;
    }
}

Move FolderHandle::move(const std::wstring &name, const FolderHandle &to,
                        const std::wstring &toName) const {
    if (fd < 0 || to.fd < 0) {
        return Move::Failed;
    }
    const QByteArray from = encoded(name);
    const QByteArray target = encoded(toName);
    int result = ::renameat2(fd, from.constData(), to.fd, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
        // A file system without RENAME_NOREPLACE: check, then rename.
        struct stat st {};
        if (::fstatat(to.fd, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            return Move::TargetExists;
        }
        result = ::renameat(fd, from.constData(), to.fd, target.constData());
    }
    if (result == 0) {
        return Move::Moved;
    }
    switch (errno) {
        case EEXIST:
        // Renaming a folder onto one that has entries can fail with ENOTEMPTY instead of EEXIST.
        case ENOTEMPTY:
            return Move::TargetExists;
        case EXDEV:
            return Move::OtherFileSystem;
        default:
            return Move::Failed;
    }
}

bool FolderHandle::makeFolder(const std::wstring &name) const {
    // The umask narrows these bits. An existing entry of that name makes the call fail.
    return fd >= 0 && ::mkdirat(fd, encoded(name).constData(), 0777) == 0;
}

bool FolderHandle::removeFile(const std::wstring &name) const {
    // Without AT_REMOVEDIR a folder is refused.
    return fd >= 0 && ::unlinkat(fd, encoded(name).constData(), 0) == 0;
}

bool FolderHandle::removeFolder(const std::wstring &name) const {
    return fd >= 0 && ::unlinkat(fd, encoded(name).constData(), AT_REMOVEDIR) == 0;
}

bool FolderHandle::removeTree(const std::wstring &name) const {
    const QByteArray encodedName = encoded(name);
    // A slash or ".." would lead out of this folder, and "." would name the folder itself. A name
    // that is missing is no failure: removeTreeAt looks up the kind first and takes ENOENT as
    // gone.
    if (fd < 0 || encodedName.isEmpty() || encodedName.contains('/') || encodedName == "." ||
        encodedName == "..") {
        return false;
    }
    return removeTreeAt(fd, mount, encodedName.constData(), DT_UNKNOWN);
}

bool FolderHandle::setFolderMode(const std::wstring &name, unsigned mode) const {
    if (fd < 0) {
        return false;
    }
    // Opened first: a link put in its place is never followed.
    const int folder = ::openat(fd, encoded(name).constData(), kFolderFlags);
    if (folder < 0) {
        return false;
    }
    // Only permission, set-id and sticky bits pass; file type bits in mode are dropped.
    const bool set = ::fchmod(folder, mode & 07777) == 0;
    ::close(folder);
    return set;
}

}  // namespace platform
