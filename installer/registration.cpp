/*
 * Turns the package's texts and the user's choices into an uninstall entry, shortcuts and an
 * autorun value, and takes the shortcuts and autorun value away again. Both directions get file
 * locations from the product namespace and derive icon and autorun names from the executable's
 * name, so removal works only with the name used at registration. Paths stay in Qt's form until
 * they are passed to the platform layer.
 */
#include "installer/registration.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include "installer/product_paths.h"
#include "platform/registration.h"
#include "platform/shell.h"

namespace {

// Paths handed to the system in its own form: on Windows "C:\Orvexa\orvexa.exe",
// whatever separators Qt gave (its standard locations use "/").
std::wstring systemPath(const QString &path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// The start-menu folder, created when missing. True when it exists.
bool ensureStartMenuFolder() {
    const QString folder = product::startMenuFolder();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
    }
    // Looks at the disk again instead of using mkpath's result, so an existing folder and a new
    // one count alike, and a failed creation makes the caller skip its shortcut.
    return QDir(folder).exists();
}

}  // namespace

void registerProduct(const QString &installDir, const ConfigInfo &packageInfo,
                     const ConfigInfo &fileConfigInfo, const RegistrationChoices &choices) {
    const QString programPath = product::pathInDir(installDir, packageInfo.appName);
    const QString uninstallerPath = product::pathInDir(installDir, product::uninstallerFileName());

    platform::UninstallEntry entry;
    entry.displayIcon = systemPath(product::pathInDir(installDir, packageInfo.installIcon));
    entry.displayName = packageInfo.appChineseName.toStdWString();
    entry.displayVersion = packageInfo.version.toStdWString();
    entry.publisher = packageInfo.publisher.toStdWString();
    entry.uninstallString = systemPath(uninstallerPath);
    entry.installPath = systemPath(installDir);
    entry.exeName = packageInfo.appName.toStdWString();
    platform::writeUninstallEntry(product::registryName().toStdWString(), entry);

    // One look serves the desktop link, the start-menu link and the autorun value. Its icon name
    // comes from appName alone, which lets removeProductShortcuts find the icon later without the
    // package.
    platform::LinkLook programLook;
    programLook.displayName = packageInfo.appChineseName.toStdWString();
    programLook.iconFile = systemPath(product::pathInDir(installDir, packageInfo.installIcon));
    programLook.iconName = product::programIconName(packageInfo.appName).toStdWString();
    platform::LinkLook uninstallerLook;
    uninstallerLook.displayName =
        (QStringLiteral("卸载") + packageInfo.appChineseName).toStdWString();
    uninstallerLook.iconFile =
        systemPath(product::pathInDir(installDir, packageInfo.unInstallIcon));
    uninstallerLook.iconName = product::uninstallerIconName(packageInfo.appName).toStdWString();

    if (choices.desktopShortcut) {
        qDebug() << "appName to" << fileConfigInfo.appName;
        platform::createLink(systemPath(programPath), systemPath(product::desktopLinkPath()),
                             programLook);
    }
    if (choices.startMenu && ensureStartMenuFolder()) {
        qDebug() << "runpath：" << programPath;
        platform::createLink(systemPath(programPath), systemPath(product::startMenuLinkPath()),
                             programLook);
    }
    // The folder is ensured again, so this shortcut does not depend on the block above.
    if (choices.startMenu && ensureStartMenuFolder()) {
        qDebug() << "unInstallPath：" << uninstallerPath;
        platform::createLink(systemPath(uninstallerPath),
                             systemPath(product::startMenuUninstallLinkPath()), uninstallerLook);
        platform::menuEntriesChanged();
    }

    if (choices.autoRun) {
        platform::setAutorun(packageInfo.appName.toStdWString(), systemPath(programPath),
                             programLook);
        qDebug() << "appName to" << QStringLiteral("开机自启动开启");
    } else {
        // Without this branch, a reinstall with autorun switched off would leave the earlier value
        // starting the program.
        platform::removeAutorun(packageInfo.appName.toStdWString());
        qDebug() << "appName to" << QStringLiteral("开机自启动关闭");
    }
}

void removeProductShortcuts(const QString &exeName) {
    // The three links must go before the folder, because rmdir removes only an empty one. A link
    // that was never created just makes remove return false.
    QFile::remove(product::desktopLinkPath());
    QFile::remove(product::startMenuLinkPath());
    QFile::remove(product::startMenuUninstallLinkPath());
    // The folder goes only when nothing else was put into it.
    QDir().rmdir(product::startMenuFolder());
    // An empty name gives nothing to look up, so the autorun value and icons are left, while the
    // shortcuts, whose names are fixed, are removed regardless.
    if (!exeName.isEmpty()) {
        platform::removeAutorun(exeName.toStdWString());
        platform::removeLinkIcon(product::programIconName(exeName).toStdWString());
        platform::removeLinkIcon(product::uninstallerIconName(exeName).toStdWString());
    }
    platform::unpinFromTaskbar(systemPath(product::startMenuLinkPath()));
    platform::menuEntriesChanged();
}
