/*
 * Fills a stamp from one lstat call; a failure or anything but a regular file gives the default
 * stamp, whose size of -1 marks it invalid.
 */
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include "platform/file_stamp.h"

namespace platform {

FileStamp fileStamp(const std::wstring &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(QString::fromStdWString(path)).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        return FileStamp();
    }
    FileStamp stamp;
    stamp.device = std::uint64_t(st.st_dev);
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.size = std::int64_t(st.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    stamp.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.mode = unsigned(st.st_mode & 07777);
    return stamp;
}

}  // namespace platform
