#include "installer/package/entry_inflater.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

#include <QFile>

#include <climits>

#include <libdeflate.h>

#include "platform/memory.h"

namespace {

constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
constexpr quint16 kEncryptedFlag = 0x0001;

// Deflate cannot expand data more than 1032 times (a 258-byte match in every
// two bits); a declared size beyond that is a lie whatever the data holds.
constexpr qint64 kMaxDeflateRatio = 1032;
constexpr qint64 kDeflateSlack = 1024;

// Sizes a reused buffer to `size` bytes; its content is not kept.
// QByteArray::resize gives memory back when a buffer shrinks to less than
// half its capacity, and the pages it takes again later are fresh: every
// first write to one is a page fault, which on a virtual machine costs as
// much as inflating the data. So the capacity is reserved, never shrinks,
// and grows by half again at a time, without copying the old content; the
// pages of a new buffer are made present in one go.
void sizeBuffer(QByteArray *buffer, qint64 size) {
    if (!buffer->isDetached()) {
        // Still shared with a stored entry handed on: let go, not copied.
        *buffer = QByteArray();
    }
    if (buffer->capacity() < size) {
        QByteArray larger;
        larger.reserve(int(
            qMin<qint64>(qMax<qint64>(size, buffer->capacity() * qint64(3) / 2), INT_MAX - 64)));
        *buffer = std::move(larger);
        platform::prefaultMemory(buffer->data(), size_t(buffer->capacity()));
    } else {
        buffer->reserve(buffer->capacity());  // marks the capacity reserved
    }
    buffer->resize(int(size));
}

}  // namespace

EntryReadResult readRawEntry(QuaZip &zip, const QuaZipFileInfo64 &info, RawEntry *raw,
                             qint64 memoryLimit, QIODevice *archiveFile) {
    if ((info.method != kStored && info.method != kDeflated) || (info.flags & kEncryptedFlag)) {
        return EntryReadResult::Stream;
    }
    // Sizes larger than any real archive holds are treated like large ones:
    // the streaming reader then meets the data that is really there.
    const quint64 stored = info.compressedSize;
    const quint64 unpacked = info.uncompressedSize;
    if (stored > quint64(memoryLimit) || unpacked > quint64(memoryLimit) ||
        stored + unpacked > quint64(memoryLimit)) {
        return EntryReadResult::Stream;
    }
    if (info.method == kStored
            ? stored != unpacked
            : qint64(unpacked) > qint64(stored) * kMaxDeflateRatio + kDeflateSlack) {
        return EntryReadResult::Damaged;
    }

    // Nor can the stored bytes be more than the archive holds: checked before
    // any buffer is sized by them.
    const QIODevice *device = zip.getIoDevice();
    if (device && !device->isSequential() && stored > quint64(device->size())) {
        return EntryReadResult::Damaged;
    }

    QuaZipFile entry(&zip);
    int method = 0;
    int level = 0;
    if (!entry.open(QIODevice::ReadOnly, &method, &level, true) || method != info.method) {
        return EntryReadResult::Damaged;
    }
    raw->method = info.method;
    raw->crc = info.crc;
    raw->uncompressedSize = qint64(unpacked);
    sizeBuffer(&raw->stored, qint64(stored));
    qint64 got = 0;
    if (archiveFile) {
        // QuaZIP has checked the local header and knows where the data starts.
        const qint64 start = qint64(unzGetCurrentFileZStreamPos64(zip.getUnzFile()));
        if (start > 0 && start <= archiveFile->size() - qint64(stored) &&
            archiveFile->seek(start)) {
            got = archiveFile->read(raw->stored.data(), qint64(stored));
        }
    } else {
        while (got < qint64(stored)) {
            const qint64 n = entry.read(raw->stored.data() + got, qint64(stored) - got);
            if (n <= 0) {
                break;
            }
            got += n;
        }
    }
    entry.close();
    if (got != qint64(stored) || entry.getZipError() != UNZ_OK) {
        raw->stored.clear();
        return EntryReadResult::Damaged;
    }
    return EntryReadResult::Done;
}

EntryInflater::EntryInflater() : decompressor(libdeflate_alloc_decompressor()) {}

EntryInflater::~EntryInflater() {
    libdeflate_free_decompressor(decompressor);
}

EntryReadResult EntryInflater::inflate(const RawEntry &raw, QByteArray *data) {
    if (raw.method == kStored) {
        if (raw.stored.size() != raw.uncompressedSize) {
            data->clear();
            return EntryReadResult::Damaged;
        }
        *data = raw.stored;  // shared, not copied
    } else if (raw.method == kDeflated && decompressor) {
        sizeBuffer(data, raw.uncompressedSize);
        // With no "actual size" out-parameter, libdeflate fails unless the
        // stream unpacks to exactly the declared size, and never writes past it.
        const libdeflate_result result = libdeflate_deflate_decompress(
            decompressor, raw.stored.constData(), size_t(raw.stored.size()), data->data(),
            size_t(data->size()), nullptr);
        if (result != LIBDEFLATE_SUCCESS) {
            data->clear();
            return EntryReadResult::Damaged;
        }
    } else {
        data->clear();
        return EntryReadResult::Stream;
    }
    if (zipCrc32(data->constData(), data->size()) != raw.crc) {
        data->clear();
        return EntryReadResult::Damaged;
    }
    return EntryReadResult::Done;
}

quint32 zipCrc32(const char *data, qint64 size) {
    return libdeflate_crc32(0, data, size_t(size));
}
