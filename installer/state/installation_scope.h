#pragma once

#include <QString>

// A product has one installation on a machine: for the current user or for
// all users, never both made silently.
struct ScopedInstallation {
    bool found = false;
    bool allUsers = false;  // the installation found is for all users
    QString dir;            // its folder, native
};

// The product's installation registered for the other scope than the run's
// (platform::installScope): its uninstall entry there names a folder, and
// that folder's record (else the place of the entry) says it is of the other
// scope. Windows keeps a per-user installation's entry in HKLM when it may:
// its record tells it from an all-users one.
ScopedInstallation otherScopeInstallation(const QString &productName);
