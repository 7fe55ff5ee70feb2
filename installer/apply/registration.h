#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "installer/package/config_info.h"

// What the user chose in the options panel.
struct RegistrationChoices {
    bool desktopShortcut = true;
    bool startMenu = true;
    bool autoRun = false;
};

// The programs that remove an installation, for its uninstall entry and its
// start-menu uninstall shortcut.
struct UninstallPrograms {
    // The package carries the product's own uninstaller (UnInstall.exe).
    bool productUninstaller = true;
    // The installation's maintenance copy of the installer program (native
    // path); empty when it keeps none.
    QString maintenanceCopy;
};

// Registered items that are not shortcuts, in RegistrationResult::written
// and the record: "autorun <value name>" and "cache <file>" (the menu cache
// the registration's menu entries brought into being).
QString autorunItem(const QString &valueName);
QString menuCacheItem(const QString &file);
// Among the items unregisterProduct is given: they were registered for all
// users, in the machine-wide places.
QString allUsersItem();

// What registerProduct wrote.
struct RegistrationResult {
    bool entryWritten = false;
    // Shortcuts and entries written outside the installation folder, and the
    // autorun value, in the system's form: for the record and the log.
    QStringList written;
};

// Registers the installed product, under the name packageInfo gives
// (appChineseName; see product_paths.h for the names it leads to): the
// uninstall entry (always; it replaces
// an earlier one in one step, and is never removed first), the desktop
// shortcut, the two start-menu shortcuts and the autorun value as chosen;
// an autorun value left from earlier is removed when autorun is not chosen.
// Product values come from packageInfo; fileConfigInfo only appears in the
// log. A shortcut that cannot be made is logged and left out; an entry that
// cannot be written is reported in the result. The entry also carries the
// fields the system's list of programs reads: InstallLocation, InstallDate
// (today), EstimatedSize (installedBytes in KiB), NoModify and NoRepair; its
// UninstallString runs the product's own uninstaller when the package has
// one, else the maintenance copy with "--uninstall"; QuietUninstallString
// runs the maintenance copy with "--uninstall --silent". Every program in
// them is quoted. The start-menu uninstall shortcut starts what
// UninstallString starts, and is left out when there is no such program.
RegistrationResult registerProduct(const QString &installDir, const ConfigInfo &packageInfo,
                                   const ConfigInfo &fileConfigInfo,
                                   const RegistrationChoices &choices, qint64 installedBytes = 0,
                                   const UninstallPrograms &uninstallers = UninstallPrograms());

// Removes what an installation registered, as its record lists it: the
// uninstall entry, the shortcuts written (and the start-menu folder when it
// is left empty), their icons, the autorun value and the menu cache it
// brought into being (only while that holds no other program's entry).
// productName: the product whose entry, shortcuts and values they are;
// exeName: the installation's executable. Safe to run again.
void unregisterProduct(const QString &productName, const QString &exeName,
                       const QStringList &registered);

// Removes what registerProduct made for the product besides the uninstall
// entry: the desktop and start-menu shortcuts (and the start-menu folder when
// it is left empty), the autorun value and the shortcuts' icons, the last two
// named after the previous installation's executable.
void removeProductShortcuts(const QString &productName, const QString &exeName);

// The product's registration as it stands, before an installation changes
// it: the uninstall entry, the autorun values of the given executables, and copies
// (in backupDir) of the shortcut and icon files an installation may
// replace. restoreRegistration puts all of it back exactly, removing what
// was not there; it refuses a snapshot that names other files. Both report
// failure by false.
bool snapshotRegistration(const QString &productName, const QStringList &exeNames,
                          const QString &backupDir, QByteArray *snapshot);
bool restoreRegistration(const QByteArray &snapshot);
