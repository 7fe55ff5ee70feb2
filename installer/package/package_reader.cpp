/*
 * Finds the trailer near the end of a package file and reads from it the configuration texts and
 * the place of the embedded archive. readPackageTrailer drives this: findMagic gives the position,
 * then readInt64 and readString consume the fields one after another from the file's current
 * position. Reads from the device go through readFully, so data that ends early is noticed, and
 * byte counts are checked before memory is set aside for them.
 */
#include "installer/package/package_reader.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <new>

namespace {

constexpr qint64 kMagic = 0x00000000C17D4BB8LL;
// Reads from sequential devices grow the buffer by this much at a time, so a
// forged count cannot make a large allocation up front.
constexpr qint64 kSequentialChunk = 64 * 1024;

void setOk(bool *ok, bool value) {
    if (ok) {
        *ok = value;
    }
}

// Searches backwards so that the last match wins if the value also occurs earlier. Every byte
// offset is tried, as the value need not be aligned. The start, n - 8, is the last place where
// eight bytes fit.
qint64 lastOccurrence(const uchar *data, qint64 n, qint64 value) {
    for (qint64 i = n - 8; i >= 0; --i) {
        if (qFromLittleEndian<qint64>(data + i) == value) {
            return i;
        }
    }
    return -1;
}

QString nativeName(const QIODevice &device) {
    if (auto file = qobject_cast<const QFile *>(&device)) {
        return QDir::toNativeSeparators(file->fileName());
    }
    return QStringLiteral("(device)");
}

// Returns fewer than n bytes when the device ends early; readBytes compares the sizes.
QByteArray readSequential(QIODevice &device, qint64 n) {
    QByteArray bytes;
    while (bytes.size() < n) {
        const int chunk = int(qMin(kSequentialChunk, n - bytes.size()));
        const int filled = bytes.size();
        // Grown by a whole chunk, then cut to what arrived, so the size is the number of bytes
        // really read. For n = 100000 the chunks are 65536 and 34464.
        bytes.resize(filled + chunk);
        const qint64 got = readFully(device, bytes.data() + filled, chunk);
        bytes.resize(filled + int(got));
        if (got < chunk) {
            break;
        }
    }
    return bytes;
}

}  // namespace

qint64 packageMagic() {
    return kMagic;
}

qint64 findMagic(QFile &file, qint64 value) {
    const qint64 size = file.size();
    const qint64 n = qMin(size, kMagicSearchWindow);
    if (n < 8) {
        return -1;
    }
    // Added back to a match to turn its place in the window into a file offset: with a window
    // starting at 600, a match at 150 gives 750.
    const qint64 start = size - n;
    if (uchar *mapped = file.map(start, n)) {
        const qint64 found = lastOccurrence(mapped, n, value);
        file.unmap(mapped);
        return found < 0 ? -1 : start + found;
    }

    QByteArray tail(int(n), Qt::Uninitialized);
    // Used when the file cannot be mapped. Mapping leaves the file position alone, so this way
    // restores it too, even after a failed read.
    const qint64 saved = file.pos();
    const bool complete = file.seek(start) && readFully(file, tail.data(), n) == n;
    file.seek(saved);
    if (!complete) {
        return -1;
    }
    const qint64 found =
        lastOccurrence(reinterpret_cast<const uchar *>(tail.constData()), n, value);
    return found < 0 ? -1 : start + found;
}

qint64 readFully(QIODevice &device, char *buffer, qint64 n) {
    if (n <= 0 || device.atEnd()) {
        return 0;
    }
    // One read may deliver less than was asked for, so reading goes on until n bytes are there. A
    // smaller result means the end or an error; the count does not tell which.
    qint64 done = 0;
    while (done < n) {
        const qint64 got = device.read(buffer + done, n - done);
        if (got <= 0) {  // no more data, or an error: never retry a read that yields nothing
            break;
        }
        done += got;
    }
    return done;
}

qint64 readInt64(QIODevice &device, bool *ok) {
    char bytes[8] = {};
    const bool complete = readFully(device, bytes, sizeof bytes) == qint64(sizeof bytes);
    setOk(ok, complete);
    // Little-endian whatever the host's byte order. A short read gives 0, which is also a valid
    // value, so only ok tells them apart.
    return complete ? qFromLittleEndian<qint64>(bytes) : 0;
}

QByteArray readBytes(QIODevice &device, qint64 n, bool *ok) {
    // Set first so that each early return below reports failure.
    setOk(ok, false);
    // The count may come straight from the file, so it is checked before it is narrowed to int or
    // used as a size.
    if (n < 0 || n > kMaxBlockSize) {
        qWarning().noquote() << QStringLiteral("Invalid byte count %1 at offset %2 in %3")
                                    .arg(n)
                                    .arg(device.pos())
                                    .arg(nativeName(device));
        return {};
    }
    // A device of known size can refuse a count before anything is allocated: with 100 bytes left,
    // 101 fails here. A sequential device has no such size and is read in chunks instead.
    if (!device.isSequential() && n > device.size() - device.pos()) {
        qWarning().noquote() << QStringLiteral(
                                    "Byte count %1 at offset %2 exceeds the %3 bytes "
                                    "left in %4")
                                    .arg(n)
                                    .arg(device.pos())
                                    .arg(device.size() - device.pos())
                                    .arg(nativeName(device));
        return {};
    }

    QByteArray bytes;
    if (device.isSequential()) {
        bytes = readSequential(device, n);
    } else {
        try {
            // A count the device can back may still exceed the free memory; that becomes a failed
            // read rather than an exception for the caller.
            bytes.resize(int(n));
        } catch (const std::bad_alloc &) {
            qWarning().noquote() << QStringLiteral("Cannot allocate %1 bytes").arg(n);
            return {};
        }
        bytes.resize(int(readFully(device, bytes.data(), n)));
    }
    // Partial data is dropped, so the caller gets all n bytes or none.
    if (bytes.size() != n) {
        qWarning().noquote() << QStringLiteral("Data ends after %1 of %2 bytes in %3")
                                    .arg(bytes.size())
                                    .arg(n)
                                    .arg(nativeName(device));
        return {};
    }
    setOk(ok, true);
    return bytes;
}

// Reads a block stored as an eight-byte count followed by its bytes: a count of 3 and "abc" take
// 11 bytes. A count of 0 succeeds with an empty array, so check ok, not emptiness.
QByteArray readByteArray(QIODevice &device, bool *ok) {
    bool countRead = false;
    const qint64 count = readInt64(device, &countRead);
    if (!countRead) {
        qWarning().noquote()
            << QStringLiteral("Data ends before a byte count in %1").arg(nativeName(device));
        setOk(ok, false);
        return {};
    }
    return readBytes(device, count, ok);
}

QString readString(QIODevice &device, bool *ok) {
    const QByteArray bytes = readByteArray(device, ok);
    // The text ends at the first zero byte, if there is one, but the whole block has been
    // consumed, so the next field is still found: the three bytes "ab" and zero give "ab".
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), bytes.size())));
}

bool openForReading(QFile &file) {
    if (file.open(QIODevice::ReadOnly)) {
        return true;
    }
    qWarning().noquote() << QStringLiteral("Cannot open file \"%1\" for reading: %2")
                                .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
    return false;
}

bool openForWriting(QFile &file) {
    // WriteOnly by itself empties an existing file as it opens.
    if (file.open(QIODevice::WriteOnly)) {
        return true;
    }
    qWarning().noquote() << QStringLiteral("Cannot open file \"%1\" for writing: %2")
                                .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
    return false;
}

// The file must already be open for reading. The results are stored only after every check has
// passed, so on failure the caller's values stay as they were.
bool readPackageTrailer(QFile &file, ConfigInfo *info, qint64 *zipSize, qint64 *zipOffset) {
    const QString name = QDir::toNativeSeparators(file.fileName());
    const qint64 pos = findMagic(file, packageMagic());
    qDebug() << "magic pos = " << pos;
    if (pos < 0 || !file.seek(pos)) {
        qWarning().noquote() << QStringLiteral("No package trailer found in \"%1\"").arg(name);
        return false;
    }
    // Read again to move past it to the first text; findMagic has already matched the value.
    const qint64 magic = readInt64(file);
    qDebug().noquote() << "magic = " << QStringLiteral("0x%1").arg(magic, 16, 16, QLatin1Char('0'));

    ConfigInfo texts;
    // The order of kTrailerFields is the order in the file. A field's start is known only from the
    // length of the one before, so reading cannot go on after a damaged text.
    for (const ConfigField &field : kTrailerFields) {
        bool ok = false;
        texts.*field.member = readString(file, &ok);
        if (!ok) {
            qWarning().noquote() << QStringLiteral(
                                        "Package trailer of \"%1\" is damaged at the text %2")
                                        .arg(name, QLatin1String(field.key));
            return false;
        }
    }
    qDebug() << "read configInfo " << texts;

    bool sizeRead = false;
    bool offsetRead = false;
    const qint64 size = readInt64(file, &sizeRead);
    qDebug() << "zipSize = " << size;
    const qint64 offset = readInt64(file, &offsetRead);
    qDebug() << "zipOffset = " << offset;
    if (!sizeRead || !offsetRead) {
        qWarning().noquote() << QStringLiteral(
                                    "Package trailer of \"%1\" ends before the archive's place")
                                    .arg(name);
        return false;
    }
    // The archive lies between the program image and the trailer.
    if (size < 0 || size > kMaxBlockSize || offset < 0 || offset > pos - size) {
        // The test subtracts size from pos because adding it to a huge offset could overflow. With
        // pos 1000 and size 300, offset 700 still fits and 701 is refused.
        qWarning().noquote() << QStringLiteral(
                                    "Package \"%1\" declares an archive of %2 bytes at "
                                    "offset %3, outside the file's %4 bytes before its "
                                    "trailer")
                                    .arg(name)
                                    .arg(size)
                                    .arg(offset)
                                    .arg(pos);
        return false;
    }
    // On success the file is left positioned at the archive's first byte.
    if (!file.seek(offset)) {
        qWarning().noquote() << QStringLiteral("Cannot seek to the archive in \"%1\"").arg(name);
        return false;
    }
    *info = texts;
    *zipSize = size;
    *zipOffset = offset;
    return true;
}
