#include "installer/state/install_lock.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include "platform/locations.h"

InstallLock::InstallLock() = default;

InstallLock::~InstallLock() {
    unlock();
}

QString InstallLock::stateDir() {
    return QDir::fromNativeSeparators(QString::fromStdWString(platform::installerStateDir()));
}

QString InstallLock::journalPath() {
    return stateDir() + QStringLiteral("/journal");
}

bool InstallLock::tryLock() {
    if (isLocked()) {
        return true;
    }
    if (!QDir().mkpath(stateDir())) {
        qInfo() << "cannot create the installer's state folder" << stateDir();
        return false;
    }
    // The folder is the installer's own and the user's alone: a journal in it
    // is trusted only so.
    QFile::setPermissions(stateDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    lock = std::make_unique<QLockFile>(stateDir() + QStringLiteral("/install.lock"));
    // A lock is stale only when its process is gone, however long it runs.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        return true;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock->getLockInfo(&pid, &host, &application)) {
        qInfo() << "another installation is running: process" << pid;
    }
    lock.reset();
    QDir().rmdir(stateDir());
    return false;
}

void InstallLock::unlock() {
    if (lock) {
        lock->unlock();
        lock.reset();
        // Nothing stays behind but an unfinished installation's journal.
        QDir().rmdir(stateDir());
    }
}
