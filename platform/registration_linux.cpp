#include "platform/registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include "platform/desktop_entry_linux.h"

// Linux keeps the uninstall entry as an INI file and the autorun value as an
// XDG autostart entry, both under $XDG_CONFIG_HOME (~/.config by default).
namespace platform {
namespace {

QString configHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString uninstallEntryFile(const std::wstring &product) {
    return configHome() + QStringLiteral("/orvexa_setup/") + QString::fromStdWString(product) +
           QStringLiteral(".ini");
}

QString autostartFile(const QString &name) {
    return configHome() + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

}  // namespace

UninstallEntry readUninstallEntry(const std::wstring &product) {
    UninstallEntry entry;
    const QString path = uninstallEntryFile(product);
    if (!QFileInfo::exists(path)) {
        return entry;
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    auto text = [&settings](const char *key) {
        return settings.value(QLatin1String(key)).toString().toStdWString();
    };
    entry.displayIcon = text("DisplayIcon");
    entry.displayName = text("DisplayName");
    entry.displayVersion = text("DisplayVersion");
    entry.publisher = text("Publisher");
    entry.uninstallString = text("UninstallString");
    entry.installPath = text("InstallPath");
    entry.exeName = text("ExeName");
    return entry;
}

bool hasUninstallEntry(const std::wstring &product) {
    return QFileInfo::exists(uninstallEntryFile(product));
}

bool clearUninstallEntry(const std::wstring &product) {
    const QString path = uninstallEntryFile(product);
    if (!QFileInfo::exists(path)) {
        return true;
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.clear();
        settings.sync();
    }
    QFile::remove(path);
    return !QFileInfo::exists(path);
}

bool writeUninstallEntry(const std::wstring &product, const UninstallEntry &entry) {
    const QString path = uninstallEntryFile(product);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    auto put = [&settings](const char *key, const std::wstring &value) {
        settings.setValue(QLatin1String(key), QString::fromStdWString(value));
    };
    put("DisplayIcon", entry.displayIcon);
    put("DisplayName", entry.displayName);
    put("DisplayVersion", entry.displayVersion);
    put("Publisher", entry.publisher);
    put("UninstallString", entry.uninstallString);
    put("InstallPath", entry.installPath);
    put("ExeName", entry.exeName);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool setAutorun(const std::wstring &name, const std::wstring &programPath, const LinkLook &look) {
    const QString valueName = QString::fromStdWString(name);
    if (!desktop_entry::isPlainName(valueName)) {
        return false;
    }
    const QString path = autostartFile(valueName);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    desktop_entry::Launcher launcher;
    launcher.name =
        look.displayName.empty() ? valueName : QString::fromStdWString(look.displayName);
    launcher.program = QString::fromStdWString(programPath);
    const QString iconName = QString::fromStdWString(look.iconName);
    if (desktop_entry::installIcon(QString::fromStdWString(look.iconFile), iconName)) {
        launcher.iconName = iconName;
    }
    return desktop_entry::writeEntry(
        path, desktop_entry::entryText(launcher, "X-GNOME-Autostart-enabled=true\n"), false, true);
}

std::wstring readAutorun(const std::wstring &name) {
    const QString valueName = QString::fromStdWString(name);
    if (!desktop_entry::isPlainName(valueName)) {
        return {};
    }
    QFile file(autostartFile(valueName));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("Exec=")) {
            return desktop_entry::unescapeValue(QString::fromUtf8(line.mid(5))).toStdWString();
        }
    }
    return {};
}

bool removeAutorun(const std::wstring &name) {
    const QString valueName = QString::fromStdWString(name);
    if (!desktop_entry::isPlainName(valueName)) {
        return valueName.isEmpty();
    }
    const QString path = autostartFile(valueName);
    QFile::remove(path);
    return !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
}

}  // namespace platform
