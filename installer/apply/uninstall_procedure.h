#pragma once

// The removal of an installation, from its record: what the installer wrote
// and registered goes, what the user changed or added stays. Like an
// installation it runs under the folder's lock and through its journal: the
// removals are journaled, committed, then carried out, so that a kill at any
// instant is finished by the next run of an uninstall or an installation.

#include <QString>
#include <QStringList>

#include "installer/apply/install_observer.h"
#include "installer/apply/running_instance.h"
#include "installer/package/config_info.h"

// What outlives an uninstall where the running maintenance copy cannot
// delete its own file (Windows): the copy and the folders that hold it, to
// be removed once the copy has ended.
struct LeftMaintenanceCopy {
    QString installDir;      // "/" separators; "" when nothing is left
    QString copyStamp;       // the copy's file stamp
    QString folderIdentity;  // the folder's, when the installer made it; "" keeps it
    int madeParents = 0;     // folders above it the installer made

    bool isEmpty() const { return installDir.isEmpty(); }
};

struct UninstallResult {
    enum class Outcome {
        Removed,         // everything the record names is gone or kept as changed
        NoInstallation,  // the folder holds no (usable) record
        RunningCopy,     // a program runs from the folder and was not ended
        AnotherRun,      // another run installs into or removes the folder
        Failed,          // nothing was removed (problem says why)
        Cancelled,       // the observer asked to cancel before anything was removed
    };
    Outcome outcome = Outcome::Failed;
    ConfigInfo product;  // as the record names it
    QString installDir;  // native
    // Relative to the folder: installed files the user changed since, and
    // everything else of the user's that stays in it.
    QStringList keptChanged;
    QStringList keptOthers;
    QStringList notRemoved;         // native paths that could not be removed now
    bool removedAtRestart = false;  // the system removes all of them at the next restart
    QString problem;                // Failed, NoInstallation: why, for the log
    QString runningProgram;         // RunningCopy: the first program found, native
    LeftMaintenanceCopy leftCopy;   // Removed: what the running copy could not remove
};

// Removes the installation in installDir. Running copies are asked about
// with ask, as an installation asks (Yes ends them). The observer receives
// progress, the state texts and reachedStep ("journal", "committed",
// "removed"); no failure is reported through it. cancelRequested is asked
// until the removal is committed; after that it runs to its end.
UninstallResult runUninstall(const QString &installDir, const RunningProcessQuestion &ask,
                             InstallObserver *observer);

// The installation folder a maintenance copy at programPath belongs to: the
// folder that holds the record folder it lies in; "" when it lies elsewhere.
QString installationOfMaintenanceCopy(const QString &programPath);

// Once the maintenance copy that ran an uninstall has ended: removes it, when
// it is still the file the uninstall left and no installation has been made
// in the folder since, and then the record folder and the folders the
// installer made, each only when empty.
void removeLeftMaintenanceCopy(const LeftMaintenanceCopy &left);

// Where no copy of the program can wait for the maintenance copy to end:
// asks the system to remove it and the folders that hold it at the next
// restart, and names them in result's notRemoved.
void removeLeftMaintenanceCopyAtRestart(UninstallResult *result);
