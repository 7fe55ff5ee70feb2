#include "installer/state/product_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/shell.h"

namespace product {
namespace {

QString linkFile(const QString &name) {
    return name + QString::fromStdWString(platform::linkFileSuffix());
}

const QString kLinkName = linkFile(QStringLiteral("Orvexa股票金融终端"));
const QString kUninstallLinkName = linkFile(QStringLiteral("卸载Orvexa股票金融终端"));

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

QString programIconName(const QString &appName) {
    return QFileInfo(appName).completeBaseName().toLower();
}

QString uninstallerIconName(const QString &appName) {
    const QString program = programIconName(appName);
    return program.isEmpty() ? QString() : program + QStringLiteral("-uninstall");
}

QString pathInDir(const QString &installDir, const QString &fileName) {
    return installDir + QDir::separator() + fileName;
}

}  // namespace product
