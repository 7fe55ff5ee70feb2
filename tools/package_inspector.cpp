/*
 * Reads finished packages, either to list what they hold or to prove them intact. Both entry
 * points open the file and parse its trailer through openPackage, which gives the archive's offset
 * and size. Inspecting loads the archive into memory and prints the entry list without unpacking
 * anything. Verifying works inward from the layout around the archive to the contents of every
 * entry, and reports only after all checks have passed.
 */
#include "tools/package_inspector.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTextStream>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include "installer/package/package_reader.h"
#include "tools/package_writer.h"

namespace {

// Permissions in the style of ls: type, then rwx for owner, group, others.
QString permissionText(const QuaZipFileInfo64 &entry) {
    const QFile::Permissions p = entry.getPermissions();
    // The order matters: the index modulo 3 picks the letter. Index 4 is WriteGroup, and 4 % 3 = 1
    // gives 'w'. A file with mode 644 comes out as -rw-r--r--.
    const QFile::Permission bits[] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner,
                                      QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup,
                                      QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
    // A ZIP marks a directory by a slash at the end of the entry name, so the name decides the
    // type letter.
    QString text =
        entry.name.endsWith(QLatin1Char('/')) ? QStringLiteral("d") : QStringLiteral("-");
    for (int i = 0; i < 9; ++i) {
        text += p.testFlag(bits[i]) ? QLatin1Char("rwx"[i % 3]) : QLatin1Char('-');
    }
    return text;
}

// Opens the package and reads its trailer; false with *error naming why not.
bool openPackage(QFile &file, ConfigInfo *info, qint64 *zipSize, qint64 *zipOffset,
                 QString *error) {
    // The caller owns the file, which stays open on success for reading the archive. The info,
    // size and offset are to be used only after a true result.
    if (!openForReading(file)) {
        *error = QStringLiteral("cannot open \"%1\": %2")
                     .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
        return false;
    }
    if (!readPackageTrailer(file, info, zipSize, zipOffset)) {
        *error = QStringLiteral("\"%1\" has no readable package trailer")
                     .arg(QDir::toNativeSeparators(file.fileName()));
        return false;
    }
    return true;
}

}  // namespace

bool inspectPackage(const QString &path, QTextStream &out, QString *error) {
    QFile file(path);
    ConfigInfo info;
    qint64 zipSize = 0;
    qint64 zipOffset = 0;
    if (!openPackage(file, &info, &zipSize, &zipOffset, error)) {
        return false;
    }

    out << "Package: " << QDir::toNativeSeparators(path) << '\n';
    // Each field is reached through its member pointer, so the table alone sets which texts are
    // printed and in what order.
    for (const ConfigField &field : kTrailerFields) {
        out << field.key << ": " << info.*field.member << '\n';
    }
    out << "zipSize: " << zipSize << '\n';
    out << "zipOffset: " << zipOffset << '\n';

    bool ok = false;
    // There is no seek before this read: it relies on readPackageTrailer leaving the file at the
    // first byte of the archive.
    QByteArray archiveBytes = readBytes(file, zipSize, &ok);
    if (!ok) {
        *error = QStringLiteral("the archive of %1 bytes cannot be read").arg(zipSize);
        return false;
    }
    // The buffer works on archiveBytes without copying it, so the bytes must outlive both the
    // buffer and the zip. The declaration order ensures that.
    QBuffer archive(&archiveBytes);
    QuaZip zip(&archive);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("the archive at offset %1 is not a readable ZIP (error %2)")
                     .arg(zipOffset)
                     .arg(zip.getZipError());
        return false;
    }
    const QList<QuaZipFileInfo64> entries = zip.getFileInfoList64();
    out << "Archive: " << entries.size() << " entries\n";
    for (const QuaZipFileInfo64 &entry : entries) {
        // A field width stays in force until it is changed, so it goes back to 0 right after the
        // size; otherwise the name would be padded too. A size of 1234 gets eight leading spaces.
        out << "  " << permissionText(entry) << ' ' << qSetFieldWidth(12) << entry.uncompressedSize
            << qSetFieldWidth(0) << "  " << entry.name << '\n';
    }
    out.flush();
    zip.close();
    return true;
}

namespace {

// Copies length bytes at offset of source into target.
bool copyRange(QFile &source, qint64 offset, qint64 length, QIODevice &target) {
    if (!source.seek(offset)) {
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (length > 0) {
        // The cap keeps the last read inside the range: 2.5 MiB takes at least three reads, the
        // last of them at most half a buffer. Zero bytes means the file ended early and must fail,
        // or the loop would never finish.
        const qint64 got = source.read(buffer.data(), qMin<qint64>(buffer.size(), length));
        if (got <= 0 || target.write(buffer.constData(), got) != got) {
            return false;
        }
        length -= got;
    }
    return true;
}

}  // namespace

bool verifyPackage(const QString &path, QTextStream &out, QString *error) {
    QFile file(path);
    ConfigInfo info;
    qint64 zipSize = 0;
    qint64 zipOffset = 0;
    if (!openPackage(file, &info, &zipSize, &zipOffset, error)) {
        return false;
    }
    // Builds the trailer anew from the parsed values, so that it can be compared byte for byte
    // with what the file holds.
    const QByteArray trailer = packageTrailer(info, zipSize, zipOffset);
    const qint64 trailerAt = zipOffset + zipSize;
    // Keeps the seeks below inside the file. With offset 1000, size 500 and a trailer of 200
    // bytes, the trailer starts at 1500 and the file needs at least 1700 bytes.
    if (zipOffset < kImageGapSize || trailerAt + trailer.size() > file.size()) {
        *error = QStringLiteral("the trailer's archive (offset %1, %2 bytes) does not fit the file")
                     .arg(zipOffset)
                     .arg(zipSize);
        return false;
    }
    bool ok = file.seek(zipOffset - kImageGapSize);
    // The first test skips the read after a failed seek; the last one sees the ok that readBytes
    // has just set.
    if (!ok || readBytes(file, kImageGapSize, &ok) != QByteArray(kImageGapSize, '\0') || !ok) {
        *error = QStringLiteral("the eight zero bytes before the archive are not there");
        return false;
    }
    ok = file.seek(trailerAt);
    if (!ok || readBytes(file, trailer.size(), &ok) != trailer || !ok) {
        *error =
            QStringLiteral("the trailer does not follow the archive at offset %1").arg(trailerAt);
        return false;
    }
    // Not negative, thanks to the bounds check above. Extra bytes are allowed and only reported: a
    // file of 1750 bytes in that example has 50.
    const qint64 after = file.size() - trailerAt - trailer.size();

    // A copy on disk keeps a large archive out of memory. It is declared before the zip, so it is
    // deleted only after the zip is destroyed.
    QTemporaryFile archive;
    if (!archive.open() || !copyRange(file, zipOffset, zipSize, archive)) {
        *error = QStringLiteral("the archive of %1 bytes cannot be read").arg(zipSize);
        return false;
    }
    // Closing flushes the copied bytes before QuaZip opens the file by name. The file itself stays
    // until the object is destroyed.
    archive.close();
    QuaZip zip(archive.fileName());
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("the archive at offset %1 is not a readable ZIP (error %2)")
                     .arg(zipOffset)
                     .arg(zip.getZipError());
        return false;
    }
    int entries = 0;
    qint64 bytes = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 entry;
        zip.getCurrentFileInfo(&entry);
        QuaZipFile content(&zip);
        if (!content.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("entry \"%1\" cannot be opened (error %2)")
                         .arg(entry.name)
                         .arg(content.getZipError());
            return false;
        }
        qint64 read = 0;
        // The data is thrown away; reading it to the end is what lets the CRC-32 be computed. The
        // loop ends on an error as well as at the end, so the check below tells them apart.
        for (qint64 got; (got = content.read(buffer.data(), buffer.size())) > 0;) {
            read += got;
        }
        // The CRC-32 is compared when the entry is closed, so the error code must be read after
        // this call.
        content.close();
        if (content.getZipError() != 0 || read != qint64(entry.uncompressedSize)) {
            *error = QStringLiteral(
                         "entry \"%1\" is damaged: %2 of %3 bytes read, error %4 "
                         "(a CRC-32 that does not match is -105)")
                         .arg(entry.name)
                         .arg(read)
                         .arg(entry.uncompressedSize)
                         .arg(content.getZipError());
            return false;
        }
        ++entries;
        bytes += read;
    }
    // goToNextFile() returns false both at the end and on an error. The count also catches a list
    // that stops short, such as 400 entries walked where the archive declares 452.
    if (zip.getZipError() != 0 || entries != zip.getEntriesCount()) {
        *error =
            QStringLiteral("the archive's entry list is damaged (error %1)").arg(zip.getZipError());
        return false;
    }
    out << "Package: " << QDir::toNativeSeparators(path) << '\n'
        << "Trailer: " << info.appChineseName << ' ' << info.version << ", archive at " << zipOffset
        << ", " << zipSize << " bytes\n"
        << "Archive: " << entries << " entries, " << bytes
        << " bytes unpacked, every size and CRC-32 matches\n";
    if (after > 0) {
        out << "After the trailer: " << after << " bytes (a signature, for instance)\n";
    }
    out.flush();
    return true;
}
