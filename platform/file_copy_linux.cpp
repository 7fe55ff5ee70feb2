#include "platform/file_copy.h"

#include <QFile>
#include <QString>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    const int fd;
};

QByteArray localPath(const std::wstring &path) {
    return QFile::encodeName(QString::fromStdWString(path));
}

// The errors with which copy_file_range says it cannot copy between these
// two files at all (other file systems, an older kernel), as opposed to a
// read or write that failed.
bool refusedByKernel(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// The errors that are the target's: it cannot take more data.
bool targetFault(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS ||
           error == EPERM || error == ETXTBSY;
}

// Copies through a buffer what copy_file_range could not.
FileCopy copyThroughBuffer(int in, off_t offset, std::int64_t left, int out) {
    constexpr std::int64_t kChunk = 1 << 20;
    std::vector<char> buffer(size_t(std::min(kChunk, std::max<std::int64_t>(left, 1))));
    while (left > 0) {
        const ssize_t got =
            ::pread(in, buffer.data(), size_t(std::min<std::int64_t>(left, kChunk)), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return FileCopy::ReadFailed;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return FileCopy::WriteFailed;
            }
            done += put;
        }
        offset += got;
        left -= got;
    }
    return FileCopy::Copied;
}

}  // namespace

FileCopy copyFilePart(const std::wstring &from, std::int64_t offset, std::int64_t length,
                      const std::wstring &to) {
    const Descriptor in(::open(localPath(from).constData(), O_RDONLY | O_CLOEXEC));
    struct stat source {};
    if (in.fd < 0 || ::fstat(in.fd, &source) != 0 || !S_ISREG(source.st_mode) || offset < 0 ||
        offset > source.st_size) {
        return FileCopy::ReadFailed;
    }
    if (length < 0) {
        length = source.st_size - offset;
    }
    if (length > source.st_size - offset) {
        return FileCopy::ReadFailed;
    }
    // Emptied only once it is known not to be the source itself, and never
    // through a link.
    const Descriptor out(
        ::open(localPath(to).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat target {};
    if (out.fd < 0 || ::fstat(out.fd, &target) != 0 ||
        (target.st_dev == source.st_dev && target.st_ino == source.st_ino) ||
        (S_ISREG(target.st_mode) && ::ftruncate(out.fd, 0) != 0)) {
        return FileCopy::WriteFailed;
    }
    loff_t at = offset;
    std::int64_t left = length;
    while (left > 0) {
        const ssize_t copied = ::copy_file_range(in.fd, &at, out.fd, nullptr, size_t(left), 0);
        if (copied > 0) {
            left -= copied;
            continue;
        }
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0 && refusedByKernel(errno)) {
            const FileCopy rest = copyThroughBuffer(in.fd, at, left, out.fd);
            if (rest != FileCopy::Copied) {
                return rest;
            }
            break;
        }
        // Nothing copied means the source ended early.
        return copied == 0 || !targetFault(errno) ? FileCopy::ReadFailed : FileCopy::WriteFailed;
    }
    return FileCopy::Copied;
}

}  // namespace platform
