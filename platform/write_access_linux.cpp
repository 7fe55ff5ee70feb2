/*
 * Finds out why a path cannot be written without trying to write. It climbs to the nearest
 * existing folder, then tests name lengths, the read-only flag and access rights in that order;
 * the first obstacle found is the answer.
 */
#include "platform/write_access.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

// "/a/b" gives "/a", while "/a" and a bare "a" both give "/", so the climb in nearestFolder always
// ends.
QByteArray parentOf(const QByteArray &path) {
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The nearest folder on the way to path that exists.
QByteArray nearestFolder(QByteArray path) {
    struct stat info {};
    while (path != "/" && (stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))) {
        path = parentOf(path);
    }
    return path;
}

}  // namespace

WriteBlock writeBlock(const std::wstring &path) {
    const QByteArray local = QFile::encodeName(QString::fromStdWString(path));
    if (local.isEmpty()) {
        return WriteBlock::None;
    }
    const QByteArray folder = nearestFolder(local);
    long nameMax = pathconf(folder.constData(), _PC_NAME_MAX);
    if (nameMax <= 0) {
        nameMax = NAME_MAX;
    }
    // Sizes are bytes, not characters, and PATH_MAX includes the closing zero, so a path of
    // exactly PATH_MAX bytes is already too long.
    if (local.size() >= PATH_MAX) {
        return WriteBlock::NameTooLong;
    }
    for (const QByteArray &name : local.split('/')) {
        if (name.size() > nameMax) {
            return WriteBlock::NameTooLong;
        }
    }
    struct statvfs fs {};
    if (statvfs(folder.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) {
        return WriteBlock::ReadOnlyFileSystem;
    }
    if (access(folder.constData(), W_OK | X_OK) != 0) {
        return errno == EROFS ? WriteBlock::ReadOnlyFileSystem : WriteBlock::PermissionDenied;
    }
    return WriteBlock::None;
}

}  // namespace platform
