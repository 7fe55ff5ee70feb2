#include "installer/package/archive_file_device.h"

#include <cstring>

namespace {

constexpr qint64 kBlockSize = 4096;

}  // namespace

ArchiveFileDevice::ArchiveFileDevice(const QString &path, qint64 offset, qint64 size)
    : file(path), offset(offset), wantedSize(size) {}

bool ArchiveFileDevice::open(OpenMode mode) {
    if ((mode & ReadWrite) != ReadOnly) {
        setErrorString(QStringLiteral("the archive is opened for reading only"));
        return false;
    }
    if (!file.open(ReadOnly | Unbuffered)) {
        setErrorString(file.errorString());
        return false;
    }
    blockStart = -1;
    const qint64 rest = qMax<qint64>(0, file.size() - offset);
    fileSize = wantedSize < 0 ? rest : qMin(wantedSize, rest);
    // The device's own buffer would be dropped on every backward seek.
    return QIODevice::open(mode | Unbuffered);
}

void ArchiveFileDevice::close() {
    QIODevice::close();
    file.close();
    block.clear();
    blockStart = -1;
}

qint64 ArchiveFileDevice::size() const {
    return isOpen() ? fileSize : file.size() - offset;
}

bool ArchiveFileDevice::seek(qint64 pos) {
    return pos >= 0 && QIODevice::seek(pos);
}

qint64 ArchiveFileDevice::readData(char *data, qint64 maxSize) {
    // Most reads are a few bytes of a record in the block at hand.
    const qint64 inBlock = pos() - blockStart;
    if (blockStart >= 0 && inBlock >= 0 && maxSize <= block.size() - inBlock) {
        memcpy(data, block.constData() + inBlock, size_t(maxSize));
        return maxSize;
    }
    // minizip takes a short read for a damaged archive: a read that runs past
    // the block goes on in the file.
    qint64 done = 0;
    while (done < maxSize) {
        const qint64 at = pos() + done;
        // Nothing to ask the system for past the end. minizip reads a damaged
        // entry header byte by byte, and goes on reading past the end of the
        // file: tens of thousands of reads for one header.
        if (at >= fileSize) {
            break;
        }
        if (blockStart >= 0 && at >= blockStart && at < blockStart + block.size()) {
            const qint64 n = qMin(maxSize - done, blockStart + block.size() - at);
            memcpy(data + done, block.constData() + (at - blockStart), size_t(n));
            done += n;
            continue;
        }
        if (!file.seek(offset + at)) {
            break;
        }
        const qint64 left = maxSize - done;
        if (left >= kBlockSize) {
            // Large reads go straight to the caller.
            const qint64 got = file.read(data + done, qMin(left, fileSize - at));
            if (got <= 0) {
                break;
            }
            done += got;
            continue;
        }
        block.resize(int(kBlockSize));
        const qint64 got = file.read(block.data(), qMin(kBlockSize, fileSize - at));
        if (got <= 0) {
            block.clear();
            blockStart = -1;
            break;
        }
        block.resize(int(got));
        blockStart = at;
    }
    return done > 0 || file.error() == QFileDevice::NoError ? done : -1;
}

qint64 ArchiveFileDevice::writeData(const char *, qint64) {
    return -1;
}
