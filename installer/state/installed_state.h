#pragma once

// state/: what is installed and where. The record an installation keeps in
// its folder, the journal of a run, the lock, the installer's own folders and
// the folders it refuses.
//
// What is installed and where, as an installation finds it before it plans:
// the uninstall entry of the registered installation and the records of the
// folder being installed into and of the registered folder.

#include <QString>

#include "installer/state/install_record.h"

// What the uninstall entry says about the registered installation.
struct PreviousInstallation {
    QString path;
    QString exeName;
    QString version;
    QString publisher;
    bool registered = false;  // the product has an uninstall entry
};

// A directory path with links resolved where it exists, "/" separators.
QString resolvedDir(const QString &path);

class InstalledState {
public:
    // target: the installation folder, as resolvedDir gives it.
    explicit InstalledState(const QString &target) : target(target) {}

    // Reads the uninstall entry of the product the package names (logged).
    void readEntry(const QString &productName);
    // Reads the records of the target and of the registered folder (what
    // cannot be used is logged).
    void readRecords();

    QString target;
    QString productName;  // the package's, as readEntry was given it
    PreviousInstallation previous;
    QString previousDir;  // resolved; "" when nothing is registered

    // The folders made to hold the installation folder's lock (the target
    // and those above it that were missing), top first.
    QStringList madeFolders;

    InstallRecord record;  // of the target
    bool hasRecord = false;
    // The target is the registered installation of an installer that kept
    // no record.
    bool legacy = false;

    InstallRecord previousRecord;  // of the registered folder, when it is another one
    bool hasPreviousRecord = false;

    // The registered installation lies in another folder than the target.
    bool movesFromElsewhere() const { return !previousDir.isEmpty() && previousDir != target; }
};

// The folder of the product's registered installation ("" when there is none).
QString registeredInstallDir(const QString &productName);
