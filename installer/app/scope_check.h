#pragma once

#include <QString>

#include "installer/app/command_line.h"

// Before an installation of productName changes anything, for the scope the
// run was given (platform::installScope): an all-users run needs the rights
// to write the machine-wide places (kExitNeedsElevation); an installation of
// the product in the other scope refuses the run (kExitOtherScopeInstallation)
// unless options.replaceOther, which uninstalls it first (with the rights
// its scope needs). Returns kExitInstalled to go on; otherwise the exit code,
// the reason having been printed on standard error and logged. *reason (when
// given) receives that line.
int prepareScope(const InstallOptions &options, const QString &productName,
                 QString *reason = nullptr);

// The line for a run whose scope needs rights it does not have: what was to
// be done ("安装"/"installing", "卸载"/"uninstalling") and why.
QString needsElevationText(bool uninstall, const QString &problem);
