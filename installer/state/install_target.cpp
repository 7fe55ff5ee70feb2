/*
 * Refuses folders that must not become an installation folder, by comparing paths and looking at
 * the disk, without changing anything. The one-argument installTargetProblem gathers the machine's
 * and the user's folders and hands them to the other one, which takes the folder in its spellings
 * and gives the first problem it finds. An empty string means there is none.
 */
#include "installer/state/install_target.h"

#include <QDir>
#include <QFileInfo>

#include "installer/state/owned_paths.h"
#include "platform/file_system.h"
#include "platform/standard_folders.h"

namespace {

Qt::CaseSensitivity fileNameCase() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QString cleaned(const QString &path) {
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (clean.size() > 1 && clean.endsWith(QLatin1Char('/'))) {
        clean.chop(1);
    }
    return clean;
}

// The path and, where it exists, the path with links resolved.
QStringList spellings(const QString &path) {
    // At most two forms: canonicalFilePath is empty for a path that does not exist, and a path
    // without links resolves to itself.
    QStringList forms{cleaned(path)};
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (!resolved.isEmpty() && cleaned(resolved) != forms.first()) {
        forms << cleaned(resolved);
    }
    return forms;
}

// As isSameOrAbove, with names compared as the file system compares them.
bool isSameOrAboveOnDisk(const QString &dir, const QString &path) {
    if (path.compare(dir, fileNameCase()) == 0) {
        return true;
    }
    // The added slash keeps whole names apart: "/home/al" is not above "/home/alice", since the
    // prefix is "/home/al/". "/" already ends with one and stays as it is.
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return path.startsWith(prefix, fileNameCase());
}

// The top of a file system: its parent lies on another one.
bool isFileSystemTop(const QString &dir) {
    const QString parent = QFileInfo(dir).absolutePath();
    if (platform::entryKind(systemPath(dir)) != platform::EntryKind::Directory || parent == dir) {
        return false;
    }
    const auto own = platform::fileSystemOf(systemPath(dir));
    const auto above = platform::fileSystemOf(systemPath(parent));
    // Where either file system cannot be told, the folder does not count as a top.
    return own && above && *own != *above;
}

QStringList fromSystem(const std::vector<std::wstring> &folders) {
    QStringList list;
    for (const std::wstring &folder : folders) {
        list << QString::fromStdWString(folder);
    }
    return list;
}

}  // namespace

QString installTargetProblem(const QString &dir) {
    return installTargetProblem(dir, fromSystem(platform::systemFolders()),
                                fromSystem(platform::standardFolders())
                                    << QDir::homePath() << QDir::tempPath());
}

QString installTargetProblem(const QString &dir, const QStringList &systemFolders,
                             const QStringList &userFolders) {
    const QStringList forms = spellings(dir);
    for (const QString &form : forms) {
        if (QDir(form).isRoot() || form == QLatin1String("/")) {
            return QStringLiteral("%1 is the root of a drive or file system")
                .arg(QDir::toNativeSeparators(form));
        }
        if (isFileSystemTop(form)) {
            return QStringLiteral("%1 is the top folder of a file system of its own")
                .arg(QDir::toNativeSeparators(form));
        }
        // Matches the folder itself, not those above or below it: with "/usr" in the list,
        // "/usr/app" passes here.
        for (const QString &system : systemFolders) {
            for (const QString &systemForm : spellings(system)) {
                if (form.compare(systemForm, fileNameCase()) == 0) {
                    return QStringLiteral("%1 is a folder of the system")
                        .arg(QDir::toNativeSeparators(form));
                }
            }
        }
        // Here the folders above count too: an entry "/home/ann" refuses both "/home" and
        // "/home/ann", but not "/home/ann/app".
        for (const QString &user : userFolders) {
            for (const QString &userForm : spellings(user)) {
                if (!userForm.isEmpty() && isSameOrAboveOnDisk(form, userForm)) {
                    return QStringLiteral("%1 is the user's own folder %2 or holds it")
                        .arg(QDir::toNativeSeparators(form), QDir::toNativeSeparators(userForm));
                }
            }
        }
    }
    return QString();
}
