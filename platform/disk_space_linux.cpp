#include "platform/disk_space.h"

#include <QFile>
#include <QString>

#include <sys/statvfs.h>

namespace platform {

std::int64_t freeDiskSpace(const std::wstring &path) {
    const QByteArray local = QFile::encodeName(QString::fromStdWString(path));
    struct statvfs info {};
    if (local.isEmpty() || statvfs(local.constData(), &info) != 0) {
        return -1;
    }
    // Without a free inode no file can be created, whatever room is left.
    if (info.f_files != 0 && info.f_favail == 0) {
        return 0;
    }
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

}  // namespace platform
