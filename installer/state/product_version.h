#pragma once

#include <QString>

// Versions as products write them: dotted numbers ("1.10.2"), compared part by
// part as numbers, a missing part counting as 0 ("1.2" == "1.2.0"). Text after
// a part's digits ("0-beta") is compared as text after the number, so that
// "2.0-beta" sorts after "2.0"; products that ship versions so are rare.
// Returns <0, 0 or >0.
int compareVersions(const QString &a, const QString &b);

// What installing a package's version over an installed one is.
enum class VersionChange {
    NewInstallation,  // nothing installed there
    Upgrade,
    Reinstall,  // the same version: a repair
    Downgrade,
    Unknown,  // an installation whose version is not known
};
VersionChange versionChange(const QString &installed, const QString &package, bool isInstalled);
