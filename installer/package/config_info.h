#pragma once

#include <QDebug>
#include <QString>

// The seven texts that describe a packaged product. Filled from the package
// trailer (what gets installed and registered) or from config.xml (log only).
struct ConfigInfo {
    QString appChineseName;  // display name of the product
    QString appName;         // file name of the main executable
    QString setupName;       // file name of the installer
    QString version;
    QString publisher;
    QString installIcon;    // icon file inside the installation directory
    QString unInstallIcon;  // uninstall icon file name
};

// Diagnostic print: the seven "name = " "value" pairs, without separating blanks.
QDebug operator<<(QDebug debug, const ConfigInfo &info);

// One text of ConfigInfo with its key: the element name in config.xml and
// the label in listings.
struct ConfigField {
    const char *key;
    QString ConfigInfo::*member;
};

// The texts in declaration order.
inline constexpr ConfigField kConfigFields[] = {
    {"AppChineseName", &ConfigInfo::appChineseName}, {"AppName", &ConfigInfo::appName},
    {"SetupName", &ConfigInfo::setupName},           {"Version", &ConfigInfo::version},
    {"Publisher", &ConfigInfo::publisher},           {"InstallIcon", &ConfigInfo::installIcon},
    {"UnInstallIcon", &ConfigInfo::unInstallIcon},
};
