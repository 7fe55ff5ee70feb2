/*
 * Writes fixture files and turns folders into sorted lists of text lines that tests can compare
 * before and after an action. The listing functions walk the folder with a QDirIterator, make the
 * paths relative to it and sort at the end. Contents enter the lines as MD5 hashes of what readAll
 * returns, and statLine adds the metadata for ownershipOf.
 */
#include "support/file_tree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace testsupport {

void writeFile(const QString &path, const QByteArray &data, bool executable) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        qFatal("cannot write the test file %s", qPrintable(path));
    }
    file.close();
    if (executable) {
        // The run bits are added to the permissions the new file already has, so read and write
        // bits stay as they were.
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup |
                            QFile::ExeOther);
    }
}

QStringList filesBelow(const QString &dir) {
    QStringList files;
    // System makes the iterator report broken links as well. Without FollowSymlinks it does not
    // descend into linked folders.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(dir).relativeFilePath(it.next());
    }
    // The iterator promises no order, so two equal folders could otherwise give different lists.
    files.sort();
    return files;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry below dir (hidden ones included, links not followed) with its
// kind and content: "name/" for a folder, "name -> target" for a link,
// "name <md5>" for a file; sorted.
QStringList treeOf(const QString &dir) {
    QStringList lines;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = QDir(dir).relativeFilePath(info.absoluteFilePath());
        // Links are tested first because isDir() looks through a link: a link to a folder would
        // otherwise be listed as "name/" and lose its target.
        if (info.isSymLink()) {
            lines << name + " -> " + info.symLinkTarget();
        } else if (info.isDir()) {
            lines << name + "/";
        } else {
            lines << name + " " +
                         QCryptographicHash::hash(readAll(info.absoluteFilePath()),
                                                  QCryptographicHash::Md5)
                             .toHex();
        }
    }
    lines.sort();
    return lines;
}

QString statLine(const QString &path, bool identity) {
    struct stat st {};
    // lstat describes a link itself, where stat would describe its target and fail on a broken
    // link.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return QStringLiteral("<missing>");
    }
    // The mode is octal and includes the file type, so a regular file with permissions 0644 shows
    // as 100644.
    QString line =
        QStringLiteral("mode %1 owner %2:%3").arg(st.st_mode, 0, 8).arg(st.st_uid).arg(st.st_gid);
    if (identity) {
        line += QStringLiteral(" inode %1:%2").arg(st.st_dev).arg(st.st_ino);
    }
    return line;
}

QStringList ownershipOf(const QString &dir, const std::function<bool(const QString &)> &skip) {
    QStringList lines;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = QDir(dir).relativeFilePath(info.absoluteFilePath());
        bool skipped = false;
        // Tests the entry and then each folder above it: for a/b/c, skip sees a/b/c, a/b, a and
        // ".", stopping at the first true. An empty skip leaves nothing out.
        for (QString part = name; !part.isEmpty() && !skipped; part = QFileInfo(part).path()) {
            skipped = skip && skip(part);
            if (part == QLatin1String(".")) {
                break;
            }
        }
        if (skipped) {
            continue;
        }
        QString kind;
        if (info.isSymLink()) {
            kind = " -> " + info.symLinkTarget();
        } else if (info.isDir()) {
            kind = "/";
        } else {
            kind = " " + QCryptographicHash::hash(readAll(info.absoluteFilePath()),
                                                  QCryptographicHash::Md5)
                             .toHex();
        }
        // Device and inode are left out here, so an entry recreated with the same content, mode
        // and owner gives the same line.
        lines << name + kind + " " + statLine(info.absoluteFilePath(), false);
    }
    lines.sort();
    // Added after sorting so that the folder's own line stays first whatever the entry names are.
    lines.prepend(". " + statLine(dir, true));
    return lines;
}

}  // namespace testsupport
