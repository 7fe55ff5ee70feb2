#pragma once

#include <QString>

// Names and places the installer registers a product under. Every package
// names its own product (its appChineseName): the uninstall entry, the
// start-menu folder, the shortcuts, the default installation folder, the
// installer's per-product lock, the autorun value and the shortcuts' icons
// are that product's, so that products of different names live side by side.
// The functions without a product argument give the names of the product
// "Orvexa股票", the installer's own.
namespace product {

// The uninstall entry's name and the start-menu folder of the product
// "Orvexa股票".
QString registryName();         // "Orvexa股票"
QString uninstallerFileName();  // "UnInstall.exe"

// Why a package's product name cannot name an uninstall entry, a folder and
// files ("" when it can), in Chinese and English. A product name must be one
// file name on every system: not empty, at most kMaxNameLength characters,
// no control or formatting characters, none of \ / : * ? " < > |, no
// leading or trailing blank, no trailing dot (so neither "." nor ".."), and
// not a device name of Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
// without a suffix). Names are refused rather than changed: two changed
// names could become one product.
constexpr int kMaxNameLength = 64;
struct NameProblem {
    QString chinese;
    QString english;
    bool isNull() const { return chinese.isEmpty(); }
};
NameProblem nameProblem(const QString &name);
// The name for a message: control and formatting characters as \uXXXX.
QString printableName(const QString &name);

// The folder an installation of the product goes to when none is chosen and
// none is registered: its name, under C:\ on Windows and the home folder on
// Linux. The product "Orvexa股票" keeps the folder "Orvexa" it has always had.
QString installFolderName(const QString &productName);

// Shortcut files, in Qt's form with "/" separators, in the places of the
// installation's scope (platform/install_scope.h); no desktop shortcut
// ("") where the scope has no desktop folder. The platform's suffix
// (".lnk" on Windows, ".desktop" on Linux) follows the shortcut's name. The
// shortcuts bear the product's name ("卸载" before it for the uninstaller);
// those of "Orvexa股票" are named "Orvexa股票金融终端" and "卸载Orvexa股票金融终端".
QString desktopLinkPath(const QString &productName);
QString startMenuFolder(const QString &productName);
QString startMenuLinkPath(const QString &productName);
QString startMenuUninstallLinkPath(const QString &productName);

QString desktopLinkPath();
QString startMenuFolder();
QString startMenuLinkPath();
QString startMenuUninstallLinkPath();

// The icon theme names a product's shortcuts use on Linux: the main
// executable's name without its suffix, lower case, and the same followed by
// "-uninstall". Another product than "Orvexa股票" adds a short tag of its
// name, so that two products with the same executable name keep their own
// icons. Empty for an empty executable name.
QString programIconName(const QString &appName, const QString &productName);
QString uninstallerIconName(const QString &appName, const QString &productName);
QString programIconName(const QString &appName);
QString uninstallerIconName(const QString &appName);

// The name of the product's autorun value: the main executable's name for
// "Orvexa股票", the product's name for any other product (two products may
// ship executables of the same name). Empty for an empty executable name.
QString autorunName(const QString &appName, const QString &productName);

// A file inside the installation directory: the directory, the native
// separator, the file name. The directory is used as it stands.
QString pathInDir(const QString &installDir, const QString &fileName);

}  // namespace product
