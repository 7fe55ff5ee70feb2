/*
 * Syncs through a descriptor opened just for the call; unwritten data elsewhere on that file
 * system goes out too, and a directory that cannot be opened gives false.
 */
#include "platform/flush_to_disk.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool flushToDisk(const std::wstring &dir) {
    const QByteArray path = QFile::encodeName(QString::fromStdWString(dir));
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool flushed = ::syncfs(fd) == 0;
    ::close(fd);
    return flushed;
}

}  // namespace platform
