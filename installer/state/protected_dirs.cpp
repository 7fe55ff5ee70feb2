/*
 * Tells whether a folder is, or lies above, a root, the home folder or a standard folder. A folder
 * that merely lies inside one of these is not protected by that.
 */
#include "installer/state/protected_dirs.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "platform/standard_folders.h"

namespace {

// The path with links resolved where it exists, otherwise made absolute.
QString resolved(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist.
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
    // The slash keeps "/home/us" from counting as above "/home/user".
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return path.startsWith(prefix, cs);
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
        // Either form is enough: a link standing at or above a kept folder is caught by its own
        // path, and a link that leads to one by what it resolves to.
        for (const QString &candidate : {target, unresolved}) {
            if (isAncestorOrSame(candidate, cleaned) || isAncestorOrSame(candidate, real)) {
                return true;
            }
        }
    }
    return false;
}
