#pragma once

#include <QString>

// Names and places the installer registers the product under.
namespace product {

// The uninstall entry's name and the start-menu folder.
QString registryName();         // "Orvexa股票"
QString uninstallerFileName();  // "UnInstall.exe"

// Shortcut files, in Qt's form with "/" separators; the platform's suffix
// (".lnk" on Windows, ".desktop" on Linux) follows the shortcut's name.
QString desktopLinkPath();
QString startMenuFolder();
QString startMenuLinkPath();
QString startMenuUninstallLinkPath();

// The icon theme names a product's shortcuts use on Linux: the main
// executable's name without its suffix, lower case, and the same followed by
// "-uninstall". Empty for an empty executable name.
QString programIconName(const QString &appName);
QString uninstallerIconName(const QString &appName);

// A file inside the installation directory: the directory, the native
// separator, the file name. The directory is used as it stands.
QString pathInDir(const QString &installDir, const QString &fileName);

}  // namespace product
