/*
 * Builds a package as one file: program image, zero gap, ZIP archive, trailer. writePackage checks
 * the paths, has writeFolderArchive pack the product folder into a temporary file, and builds the
 * trailer once the archive's size is known; only then is the output opened. writeFolderArchive
 * lists and sorts the folder before it stores anything, then takes the compressed files from a
 * ParallelDeflater in that same order, so one thread writes the archive while others compress. The
 * first failure ends the work and leaves its text in *error.
 */
#include "tools/package_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>
#include <QtEndian>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>

#include "installer/package/package_reader.h"
#include "tools/parallel_deflater.h"

namespace {

constexpr qint64 kCopyChunk = 1 << 20;
// libdeflate's strongest level: on product files it makes archives about
// 5 % smaller than zlib's level 9.
constexpr int kPackLevel = 12;

// Eight bytes, lowest first on any host: 258 becomes 02 01 and six zero bytes.
QByteArray int64Bytes(qint64 value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian<qint64>(value, bytes.data());
    return bytes;
}

// The absolute path with links and ".." resolved as far as it exists.
QString resolvedPath(const QString &path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(clean);
    if (info.exists()) {
        return info.canonicalFilePath();
    }
    // A package not written yet has no canonical path, so its folder is resolved and the name put
    // back: with /out linking to /data, a missing /out/a.bin becomes /data/a.bin. When the folder
    // is missing too, the path stays unresolved.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? clean : parent + QLatin1Char('/') + info.fileName();
}

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// Copies everything from source (from its current position) to target.
bool copyAll(QIODevice &source, QIODevice &target, QString *error) {
    QByteArray buffer(int(kCopyChunk), Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        if (got < 0) {
            *error = source.errorString();
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (target.write(buffer.constData(), got) != got) {
            *error = target.errorString();
            return false;
        }
    }
}

// Adds one entry: a folder, or a file whose bytes the deflater prepared. The
// entry keeps the time and permissions of the file (or of a linked file's
// target); a link is stored as the file it points to.
bool addEntry(QuaZip &zip, const QFileInfo &info, const QString &name, const DeflatedFile *file,
              QString *error) {
    QuaZipNewInfo entry(name);
    entry.setFileDateTime(info.filePath());
    entry.setPermissions(info.permissions());
    QuaZipFile out(&zip);
    bool opened = false;
    if (!file) {
        opened = out.open(QIODevice::WriteOnly, entry, nullptr, 0, 0, 0);
    } else {
        // The data is written as it is: compressed already, or stored.
        entry.uncompressedSize = ulong(file->size);
        opened = out.open(QIODevice::WriteOnly, entry, nullptr, file->crc,
                          file->deflated ? Z_DEFLATED : 0, file->deflated ? Z_BEST_COMPRESSION : 0,
                          true);
    }
    if (!opened) {
        *error = QStringLiteral("cannot add \"%1\" to the archive (error %2)")
                     .arg(name)
                     .arg(out.getZipError());
        return false;
    }
    if (file && out.write(file->data) != file->data.size()) {
        *error = QStringLiteral("cannot store \"%1\": %2").arg(name, out.errorString());
        return false;
    }
    // Closing ends the entry, and QuaZip allows only one open at a time. An error that shows up
    // only then is caught by the check below.
    out.close();
    if (out.getZipError() != 0) {
        *error = QStringLiteral("cannot store \"%1\" (error %2)").arg(name).arg(out.getZipError());
        return false;
    }
    return true;
}

}  // namespace

// Lengths count UTF-8 bytes, not characters, so "é" is written with length 2. The fixed part is 8
// bytes of marker, 8 per text length and 16 for size and offset: 80 bytes when all seven texts are
// empty.
QByteArray packageTrailer(const ConfigInfo &info, qint64 zipSize, qint64 zipOffset) {
    QByteArray trailer = int64Bytes(packageMagic());
    for (const ConfigField &field : kTrailerFields) {
        const QByteArray text = (info.*field.member).toUtf8();
        trailer += int64Bytes(text.size());
        trailer += text;
    }
    trailer += int64Bytes(zipSize);
    trailer += int64Bytes(zipOffset);
    return trailer;
}

int writeFolderArchive(const QString &folder, QIODevice *device, QString *error,
                       const PackObserver &observer, bool followLinks) {
    // Absolute, so that entry names come out relative to the folder however
    // it was given.
    const QString absoluteFolder = QFileInfo(folder).absoluteFilePath();
    const QDir root(absoluteFolder);
    QFileInfoList items;
    // System makes Qt list FIFOs, sockets and broken links as well, so the checks below can warn
    // or fail instead of leaving them out silently.
    QDirIterator it(absoluteFolder,
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    followLinks ? QDirIterator::Subdirectories | QDirIterator::FollowSymlinks
                                : QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo item = it.fileInfo();
        if (item.isSymLink() && item.isDir()) {
            // Links are not stored as links: ZIP readers differ on them.
            if (!followLinks) {
                *error = QStringLiteral(
                             "\"%1\" is a link to a folder; pass --follow-links to pack what it "
                             "points to, or replace it by the folder itself")
                             .arg(native(item.filePath()));
                return -1;
            }
            // It loops when it leads back to a folder on its own way down.
            const QString target = item.canonicalFilePath();
            // Compares the link's target with each folder from the one holding the link up to the
            // packed folder itself. With /p packed, a link /p/a/b to /p/a is caught at the first
            // step and one to /p at the second; a link to /q passes.
            bool loops = false;
            for (QString above = item.absolutePath();; above = QFileInfo(above).absolutePath()) {
                loops = loops || QFileInfo(above).canonicalFilePath() == target;
                if (above.size() <= absoluteFolder.size()) {
                    break;
                }
            }
            if (loops) {
                *error = QStringLiteral(
                             "\"%1\" is a link to a folder that holds it; following "
                             "it would never end")
                             .arg(native(item.filePath()));
                return -1;
            }
        }
        if (item.isDir() && !(item.isReadable() && item.isExecutable())) {
            // The listing would skip its content without a word.
            *error = QStringLiteral("cannot read the folder \"%1\"").arg(native(item.filePath()));
            return -1;
        }
        // A broken link does not exist to Qt, so it passes this test, counts as a file, and later
        // fails the run when the deflater cannot open it.
        if (item.exists() && !item.isDir() && !item.isFile()) {
            // Opening a FIFO or a device would block or read without end.
            if (observer.warning) {
                observer.warning(QStringLiteral("skipped \"%1\": not a regular file or folder")
                                     .arg(native(item.filePath())));
            }
            continue;
        }
        items << item;
    }
    // Makes the entry order independent of the order in which the file system lists names. A
    // folder comes before its content, since "a" sorts before "a/b".
    std::sort(items.begin(), items.end(), [&](const QFileInfo &a, const QFileInfo &b) {
        return root.relativeFilePath(a.filePath()) < root.relativeFilePath(b.filePath());
    });

    // The same order as items, without the folders: the loop below relies on this when it uses
    // filesDone as the deflater's index.
    QStringList files;
    qint64 bytesTotal = 0;
    for (const QFileInfo &item : items) {
        if (!item.isDir()) {
            files << item.filePath();
            bytesTotal += item.size();
        }
    }

    QuaZip zip(device);
    zip.setUtf8Enabled(true);
    // Otherwise zip.close() would also close the device, and writePackage still has to read the
    // archive back from it.
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdCreate)) {
        *error = QStringLiteral("cannot create the archive (error %1)").arg(zip.getZipError());
        return -1;
    }
    const int threads = std::max(QThread::idealThreadCount(), 1);
    // The window lets 8 threads run 18 files ahead of the one taken last. On an early return the
    // destructor stops the workers and waits for them.
    ParallelDeflater deflater(files, kPackLevel, threads, 2 * threads + 2);
    int filesDone = 0;
    qint64 bytesDone = 0;
    for (const QFileInfo &item : items) {
        QString name = root.relativeFilePath(item.filePath());
        bool added = false;
        if (item.isDir()) {
            added = addEntry(zip, item, name + QLatin1Char('/'), nullptr, error);
        } else {
            // Waits until this file is ready. A read error leaves added false, so it takes the
            // same way out as a failed addEntry.
            const DeflatedFile file = deflater.take(filesDone);
            if (!file.error.isEmpty()) {
                *error = file.error;
            } else {
                added = addEntry(zip, item, name, &file, error);
            }
            ++filesDone;
            bytesDone += file.size;
        }
        if (!added) {
            zip.close();
            return -1;
        }
        if (!item.isDir() && observer.progress) {
            observer.progress(filesDone, files.size(), bytesDone, bytesTotal);
        }
    }
    // Writes the central directory, without which readers cannot find the entries, so a full disk
    // may show up only here.
    zip.close();
    if (zip.getZipError() != 0) {
        *error = QStringLiteral("cannot finish the archive (error %1)").arg(zip.getZipError());
        return -1;
    }
    // Folders count as entries too. An empty product folder gives 0, which is a success; only a
    // negative value means failure.
    return items.size();
}

bool writePackage(const PackageInput &input, PackageSummary *summary, QString *error) {
    const QFileInfo folder(input.folder);
    if (!folder.isDir()) {
        *error = QStringLiteral("product folder \"%1\" does not exist").arg(native(input.folder));
        return false;
    }
    const QString outputPath = resolvedPath(input.outputPath);
    // The added slash keeps neighbours apart: for /data/app, the output /data/app.bin is allowed
    // and /data/app/x.bin refused. A package inside the folder would be packed into the next one.
    const QString folderPath = resolvedPath(input.folder) + QLatin1Char('/');
    if (outputPath.startsWith(folderPath)) {
        *error = QStringLiteral("the package \"%1\" must not be written inside the product folder")
                     .arg(native(input.outputPath));
        return false;
    }
    if (resolvedPath(input.imagePath) == outputPath) {
        *error = QStringLiteral("the package must not replace its own program image");
        return false;
    }

    // Found before minutes of compressing rather than after them.
    QTemporaryFile probe(QFileInfo(outputPath).absolutePath() +
                         QStringLiteral("/.orvexa_pack-XXXXXX"));
    if (!probe.open()) {
        *error = QStringLiteral("cannot write into the output folder \"%1\": %2")
                     .arg(native(QFileInfo(input.outputPath).absolutePath()), probe.errorString());
        return false;
    }
    probe.remove();

    QFile image(input.imagePath);
    if (!image.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the program image \"%1\": %2")
                     .arg(native(input.imagePath), image.errorString());
        return false;
    }

    QTemporaryFile archive;
    if (!archive.open()) {
        *error = QStringLiteral("cannot create a temporary file: %1").arg(archive.errorString());
        return false;
    }
    const int entries =
        writeFolderArchive(input.folder, &archive, error, input.observer, input.followLinks);
    if (entries < 0) {
        return false;
    }
    const qint64 zipSize = archive.size();
    // Counted from the start of the package: an image of 1000 bytes and a gap of 8 give 1008.
    const qint64 zipOffset = image.size() + kImageGapSize;
    if (zipSize > kMaxBlockSize) {
        *error = QStringLiteral("the archive has %1 bytes; the installer reads at most %2")
                     .arg(zipSize)
                     .arg(kMaxBlockSize);
        return false;
    }
    // Built before the output is opened, so that unsuitable texts are refused without touching it.
    // In the check below, lastIndexOf gives 0 only when the marker's bytes do not occur again
    // later in the trailer.
    const QByteArray trailer = packageTrailer(input.info, zipSize, zipOffset);
    // The installer finds the trailer by the last marker within the file's last
    // MiB, so the marker must not occur again after the trailer's own.
    if (trailer.size() > kMagicSearchWindow || trailer.lastIndexOf(trailer.left(8)) != 0) {
        *error = QStringLiteral(
            "these product texts cannot be stored in a trailer the installer "
            "finds (too long, or they contain the marker's bytes)");
        return false;
    }

    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure before
    // that leaves an earlier package as it was.
    QSaveFile out(input.outputPath);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write \"%1\": %2")
                     .arg(native(input.outputPath), out.errorString());
        return false;
    }
    QString copyError;
    // Packing left the position at the end of the archive. The condition below then writes the
    // parts from left to right and stops at the first failure, with commit() last. Comparing
    // out.pos() with zipOffset catches an image whose length changed since it was measured, which
    // would make the trailer point to the wrong place.
    archive.seek(0);
    if (!copyAll(image, out, &copyError) ||
        out.write(QByteArray(kImageGapSize, '\0')) != kImageGapSize || out.pos() != zipOffset ||
        !copyAll(archive, out, &copyError) || out.write(trailer) != trailer.size() ||
        !out.commit()) {
        *error =
            QStringLiteral("cannot write \"%1\": %2")
                .arg(native(input.outputPath), copyError.isEmpty() ? out.errorString() : copyError);
        out.cancelWriting();
        return false;
    }
    // A package is a program: give it the image's permissions.
    QFile::setPermissions(input.outputPath, image.permissions());
    if (summary) {
        summary->zipOffset = zipOffset;
        summary->zipSize = zipSize;
        summary->entries = entries;
        summary->trailerSize = trailer.size();
    }
    return true;
}
