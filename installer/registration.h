#pragma once

#include <QString>

#include "installer/config_info.h"

// What the user chose in the options panel.
struct RegistrationChoices {
    bool desktopShortcut = true;
    bool startMenu = true;
    bool autoRun = false;
};

// Registers the installed product: the uninstall entry (always), the desktop
// shortcut, the two start-menu shortcuts and the autorun value as chosen; an
// autorun value left from earlier is removed when autorun is not chosen.
// Product values come from packageInfo; fileConfigInfo only appears in the
// log. Failures leave that item out and registration goes on.
void registerProduct(const QString &installDir, const ConfigInfo &packageInfo,
                     const ConfigInfo &fileConfigInfo, const RegistrationChoices &choices);

// Removes what registerProduct made besides the uninstall entry: the desktop
// and start-menu shortcuts (and the start-menu folder when it is left empty),
// the autorun value and the shortcuts' icons, the last two named after the
// previous installation's executable.
void removeProductShortcuts(const QString &exeName);
