#include "platform/registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include "platform/desktop_entry_linux.h"
#include "platform/file_system.h"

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

// The entry is written whole into a file of its own, read back, and only
// then put in place of the old one: a full disk or a kill leaves the old
// entry, never an empty or half-written one.
bool writeUninstallEntry(const std::wstring &product, const UninstallEntry &entry) {
    const QString path = uninstallEntryFile(product);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    const QString draft = path + QStringLiteral(".draft");
    QFile::remove(draft);
    {
        QSettings settings(draft, QSettings::IniFormat);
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
        if (settings.status() != QSettings::NoError) {
            QFile::remove(draft);
            return false;
        }
    }
    QFile written(draft);
    const bool read = written.open(QIODevice::ReadOnly);
    const QByteArray bytes = read ? written.readAll() : QByteArray();
    written.close();
    QFile::remove(draft);
    if (!read || bytes.isEmpty() || !replaceFileDurably(path.toStdWString(), bytes.toStdString())) {
        return false;
    }
    const UninstallEntry back = readUninstallEntry(product);
    return back.installPath == entry.installPath && back.exeName == entry.exeName &&
           back.displayName == entry.displayName;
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

AutorunState readAutorunState(const std::wstring &name) {
    AutorunState state;
    const QString valueName = QString::fromStdWString(name);
    if (!desktop_entry::isPlainName(valueName)) {
        return state;
    }
    QFile file(autostartFile(valueName));
    if (QFileInfo(file.fileName()).isFile() && !QFileInfo(file.fileName()).isSymLink() &&
        file.open(QIODevice::ReadOnly)) {
        state.present = true;
        state.data = file.readAll().toStdString();
    }
    return state;
}

bool restoreAutorunState(const std::wstring &name, const AutorunState &state) {
    const QString valueName = QString::fromStdWString(name);
    if (!desktop_entry::isPlainName(valueName)) {
        return true;
    }
    if (!state.present) {
        return removeAutorun(name);
    }
    const QString path = autostartFile(valueName);
    return QDir().mkpath(QFileInfo(path).absolutePath()) &&
           desktop_entry::writeEntry(path, QByteArray::fromStdString(state.data), false, true);
}

}  // namespace platform
