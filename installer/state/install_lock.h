#pragma once

#include <QString>
#include <QStringList>

#include "installer/state/product_paths.h"
#include "platform/file_lock.h"

// Lets one installation of a product run at a time for this user: the
// kernel's lock on a file in the installer's state folder ("install.lock"
// for the product "Orvexa股票", as earlier versions of the installer have it;
// "install-<product>.lock" for any other), held from the
// moment an installation starts until it has ended. The kernel lets go of
// it when its process ends, however it ends: a killed run never blocks the
// next one, whatever an older lock file there holds.
class InstallLock {
public:
    explicit InstallLock(const QString &productName = product::registryName())
        : productName(productName) {}
    ~InstallLock();
    InstallLock(const InstallLock &) = delete;
    InstallLock &operator=(const InstallLock &) = delete;

    // False only when another run holds the lock. A lock that cannot be
    // taken for another reason (the state folder cannot be written) is
    // logged with the system's reason and the run goes on: the installation
    // folder's own lock (InstallFolderLock) guards what it changes and says
    // why when it cannot be taken.
    bool tryLock();
    bool isLocked() const { return lock.isLocked(); }
    void unlock();
    // The product whose lock tryLock takes; changed only while not locked.
    void setProduct(const QString &name);

    // The state folder's files. The journal there is the one older versions
    // of the installer kept per user; a run still completes or undoes it.
    static QString stateDir();
    static QString journalPath();

private:
    platform::FileLock lock;
    QString productName;
};

// One installation at a time per installation folder, whoever runs it: the
// kernel's lock on ".orvexa_setup/lock" inside the folder, which also holds
// the folder's journal. Taken before anything in the folder is looked at or
// changed, held until the run has ended.
class InstallFolderLock {
public:
    enum class Outcome {
        Locked,
        HeldByAnother,  // another run, of any account, installs into the folder
        Failed,         // the folder or its lock cannot be made (problem says why)
    };

    InstallFolderLock() = default;
    ~InstallFolderLock();
    InstallFolderLock(const InstallFolderLock &) = delete;
    InstallFolderLock &operator=(const InstallFolderLock &) = delete;

    // dir: the installation folder, as resolvedDir gives it. Makes the folder
    // (and the missing ones above it) and its record folder when missing.
    Outcome lock(const QString &dir, QString *problem);
    // The folders lock() made for the installation folder, top first, and
    // those a killed earlier run's lock() had made, while they are still the
    // folders it made: the list is kept in the record folder while the lock
    // is held, so that a run killed before it could record them leaves no
    // folder nobody owns.
    QStringList madeFolders() const { return made; }
    // Releases the lock; the record folder and the folders lock() made go
    // when nothing was put into them.
    void unlock();

    static QString lockPath(const QString &dir);
    static QString journalPath(const QString &dir);

private:
    platform::FileLock lock_;
    void takeOverMadeFolders();

    QString dir;
    QStringList made;
};
