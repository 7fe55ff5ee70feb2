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
// UninstallString is the uninstaller's path in quotes.
RegistrationResult registerProduct(const QString &installDir, const ConfigInfo &packageInfo,
                                   const ConfigInfo &fileConfigInfo,
                                   const RegistrationChoices &choices, qint64 installedBytes = 0);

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
