/*
 * Two locks keep installations from running over each other: one in the user's state folder, named
 * by product, and one in the record folder of the installation folder. The second has to create
 * missing folders before it can hold a lock file in them, so it remembers which ones it made and
 * removes those still empty on release. That list is also kept on disk while the lock is held, so
 * that a run following a killed one can take the folders over. Both release in their destructors,
 * and both rely on rmdir refusing a folder that still holds something.
 */
#include "installer/state/install_lock.h"

#include <algorithm>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "installer/state/install_record.h"
#include "installer/state/owned_paths.h"
#include "installer/state/protected_dirs.h"
#include "platform/file_system.h"
#include "platform/locations.h"

QString InstallLock::stateDir() {
    return QDir::fromNativeSeparators(QString::fromStdWString(platform::installerStateDir()));
}

QString InstallLock::journalPath() {
    return stateDir() + QStringLiteral("/journal");
}

InstallLock::~InstallLock() {
    unlock();
}

// The name selects the lock file, so it is fixed while the lock is held.
void InstallLock::setProduct(const QString &name) {
    if (!isLocked()) {
        productName = name;
    }
}

// False means only that another run holds this product's lock. True does not prove that the lock
// is held: when the folder or file cannot be used, the reason is logged and the run goes on, with
// isLocked() still false.
bool InstallLock::tryLock() {
    if (isLocked()) {
        return true;
    }
    QString why;
    if (QDir().mkpath(stateDir())) {
        // The folder is the installer's own and the user's alone: a journal
        // in it is trusted only so.
        QFile::setPermissions(stateDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        std::wstring error;
        // Each product has its own file, so different products do not block each other: a
        // productName of "Foo" gives "/install-Foo.lock", unless it equals registryName().
        const QString file = productName == product::registryName()
                                 ? QStringLiteral("/install.lock")
                                 : QStringLiteral("/install-%1.lock").arg(productName);
        switch (lock.tryLock(systemPath(stateDir() + file), &error)) {
            case platform::FileLock::Result::Locked:
                return true;
            case platform::FileLock::Result::HeldByAnother:
                qInfo().noquote() << "another installation of" << productName << "is running";
                QDir().rmdir(stateDir());
                return false;
            case platform::FileLock::Result::Failed:
                why = QString::fromStdWString(error);
                break;
        }
    } else {
        why = QStringLiteral("the folder cannot be made");
    }
    qInfo().noquote() << "the installer's lock in" << QDir::toNativeSeparators(stateDir())
                      << "cannot be taken:" << why
                      << "; the installation folder's lock guards the installation";
    return true;
}

void InstallLock::unlock() {
    if (isLocked()) {
        lock.unlock();
        // Nothing stays behind but an unfinished installation's journal.
        QDir().rmdir(stateDir());
    }
}

InstallFolderLock::~InstallFolderLock() {
    unlock();
}

QString InstallFolderLock::lockPath(const QString &dir) {
    return recordFolder(dir) + QStringLiteral("/lock");
}

QString InstallFolderLock::journalPath(const QString &dir) {
    return recordFolder(dir) + QStringLiteral("/journal");
}

// On any outcome but Locked, unlock() has already removed the empty folders made here. *problem is
// set only for Failed.
InstallFolderLock::Outcome InstallFolderLock::lock(const QString &installDir, QString *problem) {
    unlock();
    dir = installDir;
    // Climbs to the nearest existing folder, collecting the missing ones top first, the order
    // mkdir needs. For C:/A/B/C with only C:/A present, made becomes C:/A/B, C:/A/B/C. A missing
    // drive root is its own parent, which ends the climb.
    for (QString path = dir;
         platform::entryKind(systemPath(path)) == platform::EntryKind::Missing;) {
        made.prepend(path);
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path) {
            break;
        }
        path = parent;
    }
    for (const QString &folder : made) {
        if (!QDir().mkdir(folder)) {
            *problem = QStringLiteral("cannot make the folder %1").arg(folder);
            unlock();
            return Outcome::Failed;
        }
    }
    InstallRoot root(dir);
    const InstallRoot::Place place = root.inspect(recordFolderName());
    if (place == InstallRoot::Place::Missing) {
        if (!QDir().mkdir(recordFolder(dir))) {
            *problem = QStringLiteral("cannot make the folder %1").arg(recordFolder(dir));
            unlock();
            return Outcome::Failed;
        }
    } else if (place != InstallRoot::Place::Directory) {
        *problem = QStringLiteral("%1 is not the installer's own folder").arg(recordFolder(dir));
        unlock();
        return Outcome::Failed;
    }
    std::wstring error;
    switch (lock_.tryLock(systemPath(lockPath(dir)), &error)) {
        case platform::FileLock::Result::Locked:
            // Only the holder may read or rewrite the list, so this waits for the lock.
            takeOverMadeFolders();
            return Outcome::Locked;
        case platform::FileLock::Result::HeldByAnother:
            unlock();
            return Outcome::HeldByAnother;
        case platform::FileLock::Result::Failed:
            *problem = QString::fromStdWString(error);
            unlock();
            return Outcome::Failed;
    }
    return Outcome::Failed;
}

namespace {

QString madeListPath(const QString &dir) {
    return recordFolder(dir) + QStringLiteral("/made-folders");
}

}  // namespace

// Under the lock, a list left in the record folder is a killed run's: its
// folders that are still the ones it made join this run's, and the list is
// written again for the next run should this one be killed too.
void InstallFolderLock::takeOverMadeFolders() {
    QFile left(madeListPath(dir));
    if (left.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : left.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            const QString identity = text.section(QLatin1Char('\t'), 0, 0);
            // Takes everything after the first tab, so a path containing tabs stays whole.
            const QString folder = text.section(QLatin1Char('\t'), 1);
            // The list decides what unlock() may remove, so a line counts only for dir itself or a
            // folder above it. The identity must match too: a folder deleted and made again by
            // someone else is not ours.
            if (!identity.isEmpty() && QDir::isAbsolutePath(folder) &&
                QDir::cleanPath(folder) == folder && isSameOrAbove(folder, dir) &&
                !made.contains(folder) && entryIdentityOf(folder) == identity) {
                made << folder;
            }
        }
        left.close();
        // Top first: a folder above another is a prefix of it.
        std::sort(made.begin(), made.end(),
                  [](const QString &a, const QString &b) { return a.size() < b.size(); });
    }
    if (made.isEmpty()) {
        left.remove();
        return;
    }
    QByteArray list;
    for (const QString &folder : made) {
        list += entryIdentityOf(folder).toUtf8() + '\t' + folder.toUtf8() + '\n';
    }
    QFile file(madeListPath(dir));
    // A failure here costs only the cleanup after a kill; the lock stays valid.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(list) != list.size()) {
        qInfo().noquote() << "cannot keep the list of folders made in"
                          << QDir::toNativeSeparators(file.fileName());
    }
}

void InstallFolderLock::unlock() {
    // A run that failed to get the lock must leave the list alone, since it belongs to the holder.
    if (lock_.isLocked()) {
        QFile::remove(madeListPath(dir));
    }
    lock_.unlock();
    // An empty dir means nothing was begun or all was already released, so repeated calls are
    // harmless.
    if (dir.isEmpty()) {
        return;
    }
    // Only when empty: the record, a journal or anything of the user's keeps
    // them.
    QDir().rmdir(recordFolder(dir));
    // Deepest first, because a parent is empty only once its child is gone. Protected folders stay
    // even if made here.
    for (int i = made.size() - 1; i >= 0; --i) {
        if (!isProtectedDir(made.at(i))) {
            QDir().rmdir(made.at(i));
        }
    }
    made.clear();
    dir.clear();
}
