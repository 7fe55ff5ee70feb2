#include "platform/registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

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

// A value name becomes a file name: it must stay one plain name.
bool isPlainFileName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString autostartFile(const QString &name) {
    return configHome() + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

// One argument of an Exec line: always in double quotes, with the four
// characters that stay special inside quotes escaped by a backslash, and a
// literal percent sign doubled so it is not taken for a field code.
QString quoteExecArgument(const QString &arg) {
    QString out = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            out += QLatin1Char('%');
        }
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// The escapes of a desktop-entry string value, applied after quoting.
QString escapeStringValue(const QString &value) {
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            default:
                out += c;
        }
    }
    return out;
}

QString unescapeStringValue(const QString &value) {
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value.at(++i);
            switch (n.unicode()) {
                case 's':
                    c = QLatin1Char(' ');
                    break;
                case 'n':
                    c = QLatin1Char('\n');
                    break;
                case 't':
                    c = QLatin1Char('\t');
                    break;
                case 'r':
                    c = QLatin1Char('\r');
                    break;
                default:
                    c = n;
            }
        }
        out += c;
    }
    return out;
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

bool setAutorun(const std::wstring &name, const std::wstring &programPath) {
    const QString valueName = QString::fromStdWString(name);
    if (!isPlainFileName(valueName)) {
        return false;
    }
    const QString path = autostartFile(valueName);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QString exec = quoteExecArgument(QString::fromStdWString(programPath));
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=%1\n"
                             "Exec=%2\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapeStringValue(valueName), escapeStringValue(exec));
    file.write(text.toUtf8());
    return file.commit();
}

std::wstring readAutorun(const std::wstring &name) {
    const QString valueName = QString::fromStdWString(name);
    if (!isPlainFileName(valueName)) {
        return {};
    }
    QFile file(autostartFile(valueName));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("Exec=")) {
            return unescapeStringValue(QString::fromUtf8(line.mid(5))).toStdWString();
        }
    }
    return {};
}

bool removeAutorun(const std::wstring &name) {
    const QString valueName = QString::fromStdWString(name);
    if (!isPlainFileName(valueName)) {
        return valueName.isEmpty();
    }
    const QString path = autostartFile(valueName);
    QFile::remove(path);
    return !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
}

}  // namespace platform
