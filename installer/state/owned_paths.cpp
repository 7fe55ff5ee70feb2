/*
 * Classifies paths from an installation folder's root down, and changes entries below it through
 * folder handles. InstallRoot judges a relative path by first judging the folder it lies in, and
 * remembers folder answers in a table until refresh() clears it. The functions that move, remove
 * and make entries do not touch that table: they open the root anew on each call and walk down
 * from it. A caller that changes folders therefore has to call refresh() itself before it inspects
 * again.
 */
#include "installer/state/owned_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/entry_identity.h"
#include "platform/file_system.h"
#include "platform/folder_handle.h"

namespace {

InstallRoot::Place placeOf(platform::EntryKind kind) {
    switch (kind) {
        case platform::EntryKind::Missing:
            return InstallRoot::Place::Missing;
        case platform::EntryKind::File:
            return InstallRoot::Place::File;
        case platform::EntryKind::Directory:
            return InstallRoot::Place::Directory;
        case platform::EntryKind::Link:
            return InstallRoot::Place::Link;
        default:
            return InstallRoot::Place::Other;
    }
}

std::wstring nameOf(const QString &relative) {
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text: "a/b.txt" gives
    // "b.txt", and "b.txt" stays as it is.
    return relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1).toStdWString();
}

platform::FolderHandle folderOf(const platform::FolderHandle &top, const QString &relative) {
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    // An entry directly under the root has no slash; the empty path then stands for the root
    // folder itself.
    return top.openBelow(slash < 0 ? std::wstring() : relative.left(slash).toStdWString());
}

}  // namespace

MoveResult moveBelow(const QString &root, const QString &from, const QString &to) {
    const platform::FolderHandle top = platform::FolderHandle::open(systemPath(root));
    const platform::FolderHandle source = folderOf(top, from);
    const platform::FolderHandle target = folderOf(top, to);
    // Both folders must open before anything moves. The target's folder is not made here, so it
    // has to exist already.
    if (!source.valid() || !target.valid()) {
        return MoveResult::Failed;
    }
    switch (source.move(nameOf(from), target, nameOf(to))) {
        case platform::Move::Moved:
            return MoveResult::Moved;
        case platform::Move::TargetExists:
            return MoveResult::TargetExists;
        default:
            return MoveResult::Failed;
    }
}

bool removeFileBelow(const QString &root, const QString &relative) {
    const platform::FolderHandle top = platform::FolderHandle::open(systemPath(root));
    const platform::FolderHandle folder = folderOf(top, relative);
    return folder.valid() && folder.removeFile(nameOf(relative));
}

bool removeFolderBelow(const QString &root, const QString &relative) {
    const platform::FolderHandle top = platform::FolderHandle::open(systemPath(root));
    const platform::FolderHandle folder = folderOf(top, relative);
    // The kind is looked at first so that a link or a file of this name is refused rather than
    // handed to removeFolder.
    return folder.valid() && folder.kindOf(nameOf(relative)) == platform::EntryKind::Directory &&
           folder.removeFolder(nameOf(relative));
}

bool makeFoldersBelow(const QString &root, const QString &relative) {
    const platform::FolderHandle top = platform::FolderHandle::open(systemPath(root));
    platform::FolderHandle folder = top.openBelow(std::wstring());
    // Each round goes one folder deeper, so the handle is that of the next name's parent. An empty
    // relative makes nothing and only tells whether the root opens.
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!folder.valid()) {
            return false;
        }
        const std::wstring name = part.toStdWString();
        // Only a missing entry is made; whatever is there already is left for openBelow to accept
        // or refuse. When a later part fails, the folders made before it stay.
        if (folder.kindOf(name) == platform::EntryKind::Missing && !folder.makeFolder(name)) {
            return false;
        }
        folder = folder.openBelow(name);
    }
    return folder.valid();
}

std::wstring systemPath(const QString &path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

QString entryIdentityOf(const QString &path) {
    return QString::fromStdWString(platform::entryIdentity(systemPath(path)));
}

bool isSameOrAbove(const QString &dir, const QString &path) {
    // The added slash keeps "/opt/app" from counting as above "/opt/app2"; a root such as "/"
    // already ends in one and must not get a second.
    return dir == path ||
           path.startsWith(dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'));
}

InstallRoot::InstallRoot(const QString &dir) : root(QDir::cleanPath(dir)) {
    refresh();
}

void InstallRoot::refresh() {
    known.clear();
    fileSystem.reset();
    // A root that is missing, a file or a link leaves fileSystem empty, so exists() is false and
    // paths below it read as Missing.
    if (platform::entryKind(systemPath(root)) == platform::EntryKind::Directory) {
        fileSystem = platform::fileSystemOf(systemPath(root));
    }
}

QString InstallRoot::absolute(const QString &relative) const {
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

InstallRoot::Place InstallRoot::inspect(const QString &relative) {
    if (relative.isEmpty()) {
        return placeOf(platform::entryKind(systemPath(root)));
    }
    const auto cached = known.constFind(relative);
    // A remembered answer is given without looking at the disk, so it can outlive the folder until
    // refresh() is called.
    if (cached != known.constEnd()) {
        return cached.value();
    }
    // The folder it lies in first, from the root down.
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash < 0 ? QString() : relative.left(slash);
    Place result;
    // For "a/b/c" this asks for "a/b", which asks for "a", which rests on exists(). The disk is
    // asked about "a/b/c" only when both folders above it are plain.
    const Place above =
        slash < 0 ? (exists() ? Place::Directory : Place::Missing) : inspect(parent);
    switch (above) {
        case Place::Directory: {
            const QString path = absolute(relative);
            result = placeOf(platform::entryKind(systemPath(path)));
            // A real folder on another file system is a mount point; entries below it inherit the
            // answer without being looked at.
            if (result == Place::Directory &&
                platform::fileSystemOf(systemPath(path)) != fileSystem) {
                result = Place::OtherFileSystem;
            }
            break;
        }
        case Place::Missing:
            result = Place::Missing;
            break;
        case Place::OtherFileSystem:
            result = Place::OtherFileSystem;
            break;
        case Place::Link:
        case Place::BlockedByLink:
            result = Place::BlockedByLink;
            break;
        // A file, a device or an already blocked path above: nothing can lie below it.
        default:
            result = Place::BlockedByFile;
            break;
    }
    // Only folders are remembered: files come and go as the tree changes.
    if (result == Place::Directory || result == Place::OtherFileSystem ||
        result == Place::BlockedByLink) {
        known.insert(relative, result);
    }
    return result;
}

InstallRoot::Place InstallRoot::inspectFile(const QString &relative, platform::FileStamp *stamp) {
    *stamp = platform::FileStamp();
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    const Place above =
        slash < 0 ? (exists() ? Place::Directory : Place::Missing) : inspect(relative.left(slash));
    // Remembered paths are folders or blocked, never files, so a stamp is only tried for an
    // unknown name in a plain folder.
    if (relative.isEmpty() || above != Place::Directory || known.contains(relative)) {
        return inspect(relative);
    }
    *stamp = platform::fileStamp(systemPath(absolute(relative)));
    // Without a valid stamp, inspect looks again to tell a missing entry from a folder, a link or
    // something else.
    return stamp->valid() ? Place::File : inspect(relative);
}

bool removeOwnTree(const QString &path) {
    const QFileInfo info(QDir::cleanPath(path));
    const platform::FolderHandle parent =
        platform::FolderHandle::open(systemPath(info.absolutePath()));
    // When the parent cannot be opened nothing is deleted, and the answer is true only if the
    // entry is missing anyway.
    if (!parent.valid()) {
        return platform::entryKind(systemPath(path)) == platform::EntryKind::Missing;
    }
    return parent.removeTree(info.fileName().toStdWString());
}
