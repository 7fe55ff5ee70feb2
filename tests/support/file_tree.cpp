#include "support/file_tree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

QStringList filesBelow(const QString &dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(dir).relativeFilePath(it.next());
    }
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

}  // namespace testsupport
