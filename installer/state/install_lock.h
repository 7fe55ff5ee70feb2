#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Lets one installation of the product run at a time for this user: the lock
// file in the installer's state folder is held from the moment an
// installation starts until it has ended. A run that was killed leaves a
// lock that the next one takes over (its process is gone).
class InstallLock {
public:
    InstallLock();
    ~InstallLock();
    InstallLock(const InstallLock &) = delete;
    InstallLock &operator=(const InstallLock &) = delete;

    // True when this object now holds the lock (or held it already); false
    // when another run holds it, or the state folder cannot be written.
    bool tryLock();
    bool isLocked() const { return lock && lock->isLocked(); }
    void unlock();

    // The state folder's files.
    static QString stateDir();
    static QString journalPath();

private:
    std::unique_ptr<QLockFile> lock;
};
