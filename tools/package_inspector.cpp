#include "tools/package_inspector.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

#include "installer/package/package_reader.h"

namespace {

// Permissions in the style of ls: type, then rwx for owner, group, others.
QString permissionText(const QuaZipFileInfo64 &entry) {
    const QFile::Permissions p = entry.getPermissions();
    const QFile::Permission bits[] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner,
                                      QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup,
                                      QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
    QString text =
        entry.name.endsWith(QLatin1Char('/')) ? QStringLiteral("d") : QStringLiteral("-");
    for (int i = 0; i < 9; ++i) {
        text += p.testFlag(bits[i]) ? QLatin1Char("rwx"[i % 3]) : QLatin1Char('-');
    }
    return text;
}

}  // namespace

bool inspectPackage(const QString &path, QTextStream &out, QString *error) {
    QFile file(path);
    if (!openForReading(file)) {
        *error = QStringLiteral("cannot open \"%1\": %2")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    ConfigInfo info;
    qint64 zipSize = 0;
    qint64 zipOffset = 0;
    if (!readPackageTrailer(file, &info, &zipSize, &zipOffset)) {
        *error = QStringLiteral("\"%1\" has no readable package trailer")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }

    out << "Package: " << QDir::toNativeSeparators(path) << '\n';
    for (const ConfigField &field : kTrailerFields) {
        out << field.key << ": " << info.*field.member << '\n';
    }
    out << "zipSize: " << zipSize << '\n';
    out << "zipOffset: " << zipOffset << '\n';

    bool ok = false;
    QByteArray archiveBytes = readBytes(file, zipSize, &ok);
    if (!ok) {
        *error = QStringLiteral("the archive of %1 bytes cannot be read").arg(zipSize);
        return false;
    }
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
        out << "  " << permissionText(entry) << ' ' << qSetFieldWidth(12) << entry.uncompressedSize
            << qSetFieldWidth(0) << "  " << entry.name << '\n';
    }
    out.flush();
    zip.close();
    return true;
}
