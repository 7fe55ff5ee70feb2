#include "installer/remove_dir.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "installer/remove_file.h"
#include "platform/standard_folders.h"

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

// The path without trailing separators, so that a link named by it is the
// link itself: "link/" would otherwise stand for the folder it points to.
QString withoutTrailingSeparators(const QString &path) {
    QString trimmed = QDir::fromNativeSeparators(path);
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')) && !QDir(trimmed).isRoot()) {
        trimmed.chop(1);
    }
    return trimmed;
}

bool isLink(const QFileInfo &entry) {
    return entry.isSymLink()
#ifdef Q_OS_WIN
           || entry.isJunction()
#endif
        ;
}

// Removes a link itself: a file link is deleted, a directory link (a junction
// or directory symlink on Windows) is removed as a directory entry.
bool removeLink(const QString &path) {
    return QFile::remove(path) || QDir().rmdir(path);
}

// Removes the visible entries of a directory, depth first.
void removeEntries(const QString &path) {
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot,
                                 QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (isLink(entry)) {
            removeLink(entry.absoluteFilePath());
        } else if (!entry.isDir()) {
            removeFile(entry.absoluteFilePath());
        } else {
            removeEntries(entry.absoluteFilePath());
            QDir().rmdir(entry.absoluteFilePath());
        }
    }
}

}  // namespace

bool isProtectedDir(const QString &path) {
    const QString unresolved = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString target = resolved(path);
    if (QDir(target).isRoot() || target == QLatin1String("/")) {
        return true;
    }
    QStringList kept{QDir::homePath()};
    for (const std::wstring &folder : platform::standardFolders()) {
        kept.append(QDir::fromNativeSeparators(QString::fromStdWString(folder)));
    }
    for (const QString &folder : kept) {
        const QString cleaned = QDir::cleanPath(folder);
        const QString real = resolved(folder);
        for (const QString &candidate : {target, unresolved}) {
            if (isAncestorOrSame(candidate, cleaned) || isAncestorOrSame(candidate, real)) {
                return true;
            }
        }
    }
    return false;
}

bool removeDir(const QString &path) {
    if (path.isEmpty()) {
        return false;
    }
    const QString dir = withoutTrailingSeparators(path);
    const QFileInfo info(dir);
    if (isLink(info)) {
        return removeLink(dir);  // never followed, dangling or not
    }
    if (!info.isDir()) {
        return true;  // no directory by that name (a file there is left alone)
    }
    if (isProtectedDir(dir)) {
        qDebug() << "refusing to remove" << path;
        return false;
    }
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    removeEntries(absolute);
    if (!QDir().rmdir(absolute)) {
        return false;
    }
    // Parents left empty go too, up to the first one that is not empty or
    // must never be removed: the user's and the system's standard folders
    // and everything above them stay.
    QString current = absolute;
    for (;;) {
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current || isProtectedDir(parent) || !QDir().rmdir(parent)) {
            break;
        }
        current = parent;
    }
    return true;
}
