/*
 * Builds the names and paths of the product's shortcuts, start-menu folder and uninstaller as
 * plain strings, touching nothing on disk. Registration and removal both ask here, so a changed
 * name leaves earlier shortcuts unfound.
 */
#include "installer/product_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace product {
namespace {

const QString kLinkName = QStringLiteral("Orvexa股票金融终端.lnk");
const QString kUninstallLinkName = QStringLiteral("卸载Orvexa股票金融终端.lnk");

}  // namespace

QString registryName() {
    return QStringLiteral("Orvexa股票");
}

QString uninstallerFileName() {
    return QStringLiteral("UnInstall.exe");
}

QString desktopLinkPath() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QLatin1Char('/') +
           kLinkName;
}

QString startMenuFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
           QLatin1Char('/') + registryName();
}

QString startMenuLinkPath() {
    return startMenuFolder() + QLatin1Char('/') + kLinkName;
}

QString startMenuUninstallLinkPath() {
    return startMenuFolder() + QLatin1Char('/') + kUninstallLinkName;
}

QString pathInDir(const QString &installDir, const QString &fileName) {
    // On Windows "C:/Orvexa" and "orvexa.exe" give "C:/Orvexa\orvexa.exe"; callers convert the
    // mixed separators before handing the path on.
    return installDir + QDir::separator() + fileName;
}

}  // namespace product
