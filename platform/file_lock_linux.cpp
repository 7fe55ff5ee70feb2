/*
 * Takes an flock on a lock file and accepts it only if the path still names that file. On success
 * tryLock keeps the descriptor and the path; unlock, also run by the destructor, needs both to
 * remove the name and close. A descriptor of 0 or more is the sole mark of a held lock.
 */
#include "platform/file_lock.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::wstring errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error)).toStdWString();
}

QByteArray encoded(const std::wstring &path) {
    return QFile::encodeName(QString::fromStdWString(path));
}

}  // namespace

FileLock::~FileLock() {
    unlock();
}

FileLock::Result FileLock::tryLock(const std::wstring &lockPath, std::wstring *error) {
    // An object that already holds a lock reports success at once, whatever path it is given now.
    if (fd >= 0) {
        return Result::Locked;
    }
    const QByteArray name = encoded(lockPath);
    // The holder removes the file before it lets go: a lock taken on a file
    // that is no longer the one at the path is taken again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int file =
            ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (file < 0) {
            if (error) {
                *error = errorText(errno);
            }
            return Result::Failed;
        }
        if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
            // Saved first because close may overwrite errno.
            const int why = errno;
            ::close(file);
            if (why == EWOULDBLOCK) {
                return Result::HeldByAnother;
            }
            if (error) {
                *error = errorText(why);
            }
            return Result::Failed;
        }
        struct stat held {};
        struct stat named {};
        // Without this comparison two processes could each hold a lock, one on the removed file
        // and one on its successor.
        if (::fstat(file, &held) == 0 && ::lstat(name.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd = file;
            path = lockPath;
            return Result::Locked;
        }
        ::close(file);
    }
    if (error) {
        *error = L"the lock file keeps changing";
    }
    return Result::Failed;
}

bool FileLock::isLocked() const {
    return fd >= 0;
}

void FileLock::unlock() {
    // The name goes while the lock is still held; after closing, the path could already be a file
    // another process has locked.
    if (fd >= 0) {
        ::unlink(encoded(path).constData());
        ::close(fd);  // releases the lock
        fd = -1;
    }
}

}  // namespace platform
