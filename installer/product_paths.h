#pragma once

#include <QString>

// Names and places the installer registers the product under.
namespace product {

// The uninstall entry's name and the start-menu folder.
QString registryName();         // "Orvexa股票"
QString uninstallerFileName();  // "UnInstall.exe"

// Shortcut files, in Qt's form with "/" separators.
QString desktopLinkPath();
QString startMenuFolder();
QString startMenuLinkPath();
QString startMenuUninstallLinkPath();

// A file inside the installation directory: the directory, the native
// separator, the file name. The directory is used as it stands.
QString pathInDir(const QString &installDir, const QString &fileName);

}  // namespace product
