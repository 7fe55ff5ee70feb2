#include "installer/remove_dir.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "installer/remove_file.h"

namespace {

// The path with links resolved where it exists, otherwise made absolute.
QString resolved(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isAncestorOrSame(const QString &dir, const QString &path) {
    const Qt::CaseSensitivity cs =
#ifdef Q_OS_WIN
        Qt::CaseInsensitive;
#else
        Qt::CaseSensitive;
#endif
    if (path.compare(dir, cs) == 0) {
        return true;
    }
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return path.startsWith(prefix, cs);
}

// Removes the visible entries of a directory, depth first.
void removeEntries(const QString &path) {
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot,
                                 QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isDir()) {
            removeFile(entry.absoluteFilePath());
        } else {
            removeEntries(entry.absoluteFilePath());
            QDir().rmdir(entry.absoluteFilePath());
        }
    }
}

}  // namespace

bool isProtectedDir(const QString &path) {
    const QString target = resolved(path);
    if (QDir(target).isRoot() || target == QLatin1String("/")) {
        return true;
    }
    const QString home = resolved(QDir::homePath());
    return isAncestorOrSame(target, home) || isAncestorOrSame(target, QDir::homePath());
}

bool removeDir(const QString &path) {
    if (path.isEmpty()) {
        return false;
    }
    if (!QDir(path).exists()) {
        return true;
    }
    if (isProtectedDir(path)) {
        qDebug() << "refusing to remove" << path;
        return false;
    }
    if (QFileInfo(path).isSymLink()) {
        return QFile::remove(path);
    }
    const QString dir = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    removeEntries(dir);
    if (!QDir().rmdir(dir)) {
        return false;
    }
    // Parents left empty go too, up to the first one that is not empty or
    // must never be removed.
    QString current = dir;
    for (;;) {
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current || isProtectedDir(parent) || !QDir().rmdir(parent)) {
            break;
        }
        current = parent;
    }
    return true;
}
