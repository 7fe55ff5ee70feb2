#include "tools/package_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>

#include "installer/package_reader.h"

namespace {

constexpr qint64 kCopyChunk = 1 << 20;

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

bool addEntry(QuaZip &zip, const QFileInfo &info, const QString &name, QString *error) {
    // Time and permissions of the file (or of a linked file's target); a link
    // is stored as the file it points to.
    QuaZipNewInfo entry(name);
    entry.setFileDateTime(info.filePath());
    entry.setPermissions(info.permissions());
    QuaZipFile out(&zip);
    const bool isDir = name.endsWith(QLatin1Char('/'));
    if (!out.open(QIODevice::WriteOnly, entry, nullptr, 0, isDir ? 0 : Z_DEFLATED)) {
        *error = QStringLiteral("cannot add \"%1\" to the archive (error %2)")
                     .arg(name)
                     .arg(out.getZipError());
        return false;
    }
    if (!isDir) {
        QFile source(info.filePath());
        if (!source.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read \"%1\": %2")
                         .arg(native(info.filePath()), source.errorString());
            return false;
        }
        QString copyError;
        if (!copyAll(source, out, &copyError)) {
            *error = QStringLiteral("cannot store \"%1\": %2").arg(name, copyError);
            return false;
        }
    }
    out.close();
    if (out.getZipError() != 0) {
        *error = QStringLiteral("cannot store \"%1\" (error %2)").arg(name).arg(out.getZipError());
        return false;
    }
    return true;
}

}  // namespace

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

int writeFolderArchive(const QString &folder, QIODevice *device, QString *error) {
    // Absolute, so that entry names are relative to the folder itself even
    // when it was given relative to the working folder.
    const QDir root(QFileInfo(folder).absoluteFilePath());
    QFileInfoList items;
    QDirIterator it(root.path(),
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo item = it.fileInfo();
        if (item.isSymLink() && item.isDir()) {
            // Not followed (it could loop) and not stored (ZIP readers differ on links).
            *error = QStringLiteral("\"%1\" is a link to a folder; replace it by the folder itself")
                         .arg(native(item.filePath()));
            return -1;
        }
        items << item;
    }
    std::sort(items.begin(), items.end(), [&](const QFileInfo &a, const QFileInfo &b) {
        return root.relativeFilePath(a.filePath()) < root.relativeFilePath(b.filePath());
    });

    QuaZip zip(device);
    zip.setUtf8Enabled(true);
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdCreate)) {
        *error = QStringLiteral("cannot create the archive (error %1)").arg(zip.getZipError());
        return -1;
    }
    for (const QFileInfo &item : items) {
        QString name = root.relativeFilePath(item.filePath());
        if (item.isDir()) {
            name += QLatin1Char('/');
        }
        if (!addEntry(zip, item, name, error)) {
            zip.close();
            return -1;
        }
    }
    zip.close();
    if (zip.getZipError() != 0) {
        *error = QStringLiteral("cannot finish the archive (error %1)").arg(zip.getZipError());
        return -1;
    }
    return items.size();
}

bool writePackage(const PackageInput &input, PackageSummary *summary, QString *error) {
    const QFileInfo folder(input.folder);
    if (!folder.isDir()) {
        *error = QStringLiteral("product folder \"%1\" does not exist").arg(native(input.folder));
        return false;
    }
    const QString outputPath = resolvedPath(input.outputPath);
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
    const int entries = writeFolderArchive(input.folder, &archive, error);
    if (entries < 0) {
        return false;
    }
    const qint64 zipSize = archive.size();
    const qint64 zipOffset = image.size() + kImageGapSize;
    if (zipSize > kMaxBlockSize) {
        *error = QStringLiteral("the archive has %1 bytes; the installer reads at most %2")
                     .arg(zipSize)
                     .arg(kMaxBlockSize);
        return false;
    }
    const QByteArray trailer = packageTrailer(input.info, zipSize, zipOffset);
    // The installer finds the trailer by the last marker within the file's last
    // MiB, so the marker must not occur again after the trailer's own.
    if (trailer.size() > kMagicSearchWindow || trailer.lastIndexOf(trailer.left(8)) != 0) {
        *error = QStringLiteral(
            "these product texts cannot be stored in a trailer the installer "
            "finds (too long, or they contain the marker's bytes)");
        return false;
    }

    QSaveFile out(input.outputPath);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write \"%1\": %2")
                     .arg(native(input.outputPath), out.errorString());
        return false;
    }
    QString copyError;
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
