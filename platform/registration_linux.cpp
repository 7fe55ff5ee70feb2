/*
 * Keeps a product's uninstall entry and a program's login start as small text files, with no state
 * of its own between calls. One key table drives the uninstall entry both ways: new files carry a
 * format line and are parsed here, files without that line go through QSettings. The autorun
 * functions first put the name through isPlainName, because it becomes part of a file name, and
 * leave the entry's syntax to desktop_entry. Saving and restoring an autorun entry works on its
 * raw bytes instead.
 */
#include "platform/registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSettings>
#include <QString>

#include "platform/desktop_entry_linux.h"
#include "platform/file_system.h"
#include "platform/install_scope.h"
#include "platform/system_places_linux.h"

// Linux keeps the uninstall entry as an INI file and the autorun value as an
// XDG autostart entry, both under $XDG_CONFIG_HOME (~/.config by default);
// for all users the entry in the system entry folder and the autostart entry
// in the first folder of $XDG_CONFIG_DIRS.
namespace platform {
namespace {

// The scope is asked on each call, so writing, reading and clearing an entry must run under the
// same scope to meet the same file.
QString uninstallEntryFile(const std::wstring &product) {
    const QString folder = installScope() == InstallScope::AllUsers
                               ? system_places::entryFolder()
                               : system_places::configHome() + QStringLiteral("/orvexa_setup");
    return folder + QLatin1Char('/') + QString::fromStdWString(product) + QStringLiteral(".ini");
}

// The name goes into the path unchanged, so callers pass only one that isPlainName has accepted.
QString autostartFile(const QString &name) {
    return system_places::configHome() + QStringLiteral("/autostart/") + name +
           QStringLiteral(".desktop");
}

}  // namespace

namespace {

// The keys of the entry file in the order they are written, with the
// entry's text members; the numbers follow.
struct TextKey {
    const char *key;
    // A pointer to member lets the writer and both readers share this table; a further text value
    // needs only its member and a row here.
    std::wstring UninstallEntry::*member;
};
const TextKey kTextKeys[] = {
    {"DisplayIcon", &UninstallEntry::displayIcon},
    {"DisplayName", &UninstallEntry::displayName},
    {"DisplayVersion", &UninstallEntry::displayVersion},
    {"Publisher", &UninstallEntry::publisher},
    {"UninstallString", &UninstallEntry::uninstallString},
    {"InstallPath", &UninstallEntry::installPath},
    {"ExeName", &UninstallEntry::exeName},
    {"InstallLocation", &UninstallEntry::installLocation},
    {"InstallDate", &UninstallEntry::installDate},
    {"QuietUninstallString", &UninstallEntry::quietUninstallString},
};

// Entry files of this form say so; earlier ones were written by QSettings,
// which quotes and escapes values.
const char kFormatLine[] = "EntryFormat=2";

// A line break inside a value would end its line early and let the rest be read as a key of its
// own.
bool holdsControlCharacter(const QString &value) {
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

// The file's text, or empty when a value cannot stand on one line as it is.
QByteArray entryFileText(const UninstallEntry &entry) {
    QByteArray text(
        "; The uninstall entry of an installed product: one key=value a line, each\n"
        "; value exactly as it stands.\n[General]\n");
    text += kFormatLine;
    text += '\n';
    for (const TextKey &key : kTextKeys) {
        const QString value = QString::fromStdWString(entry.*key.member);
        if (holdsControlCharacter(value)) {
            // Empty is a clear sign of refusal: even an entry without values yields the heading
            // and the format line.
            return {};
        }
        if (!value.isEmpty()) {
            text += QByteArray(key.key) + '=' + value.toUtf8() + '\n';
        }
    }
    // Zero is left out and still comes back as zero, since a missing key reads as an empty text
    // and toUInt turns that into 0.
    if (entry.estimatedSizeKb != 0) {
        text += "EstimatedSize=" + QByteArray::number(entry.estimatedSizeKb) + '\n';
    }
    if (entry.noModifyNoRepair) {
        text += "NoModify=1\nNoRepair=1\n";
    }
    return text;
}

UninstallEntry parseEntryFile(const QByteArray &bytes) {
    QHash<QByteArray, QString> values;
    for (const QByteArray &line : bytes.split('\n')) {
        // Only the first "=" separates, so "UninstallString=/opt/a --x=1" keeps "/opt/a --x=1" as
        // its value. Lines without a key, such as "[General]", are skipped; of a repeated key the
        // last one counts. The value is not trimmed, as spaces belong to it.
        const int equals = line.indexOf('=');
        if (equals > 0 && !line.startsWith(';') && !line.startsWith('#')) {
            values.insert(line.left(equals).trimmed(), QString::fromUtf8(line.mid(equals + 1)));
        }
    }
    UninstallEntry entry;
    for (const TextKey &key : kTextKeys) {
        entry.*key.member = values.value(key.key).toStdWString();
    }
    entry.estimatedSizeKb = values.value("EstimatedSize").toUInt();
    entry.noModifyNoRepair = values.value("NoModify") == QLatin1String("1") &&
                             values.value("NoRepair") == QLatin1String("1");
    return entry;
}

// QSettings undoes its own quoting and escaping here. Only the text values are read; the size and
// the flag keep their defaults.
UninstallEntry readEarlierEntryFile(const QString &path) {
    UninstallEntry entry;
    QSettings settings(path, QSettings::IniFormat);
    // Must come before the first value is read, or non-ASCII text would be decoded with another
    // codec.
    settings.setIniCodec("UTF-8");
    for (const TextKey &key : kTextKeys) {
        entry.*key.member = settings.value(QLatin1String(key.key)).toString().toStdWString();
    }
    return entry;
}

}  // namespace

UninstallEntry readUninstallEntry(const std::wstring &product) {
    QFile file(uninstallEntryFile(product));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    // Compared with whole lines, so a value that merely contains the format text does not count as
    // the mark.
    if (!bytes.split('\n').contains(kFormatLine)) {
        return readEarlierEntryFile(file.fileName());
    }
    return parseEntryFile(bytes);
}

bool hasUninstallEntry(const std::wstring &product) {
    return QFileInfo::exists(uninstallEntryFile(product));
}

bool clearUninstallEntry(const std::wstring &product) {
    const QString path = uninstallEntryFile(product);
    // The result is ignored because a file that was already missing is a success too; what counts
    // is what is left.
    QFile::remove(path);
    // exists() follows links and reports a dangling one as absent, hence the separate link test.
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

// The entry is written whole into a file of its own and only then put in
// place of the old one: a full disk or a kill leaves the old entry, never an
// empty or half-written one.
bool writeUninstallEntry(const std::wstring &product, const UninstallEntry &entry) {
    const QString path = uninstallEntryFile(product);
    const QByteArray text = entryFileText(entry);
    if (text.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()) ||
        !replaceFileDurably(path.toStdWString(), text.toStdString())) {
        return false;
    }
    // Success also requires that the file, read anew, gives back these three values; the others
    // are not compared.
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
    // The entry names an icon only once it has been installed; otherwise the launcher keeps its
    // default.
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
        // The first such line decides; 5 is the length of "Exec=".
        if (line.startsWith("Exec=")) {
            return desktop_entry::unescapeValue(QString::fromUtf8(line.mid(5))).toStdWString();
        }
    }
    return {};
}

bool removeAutorun(const std::wstring &name) {
    const QString valueName = QString::fromStdWString(name);
    if (!desktop_entry::isPlainName(valueName)) {
        // An empty name has nothing to remove and counts as done; another unusable name is
        // reported as failure.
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
    // isFile() follows links, so links are ruled out separately. A link or an unreadable file is
    // reported as not present.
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
        // readAutorunState records nothing under such a name, so there is nothing to put back.
        return true;
    }
    if (!state.present) {
        return removeAutorun(name);
    }
    const QString path = autostartFile(valueName);
    // The saved bytes are written as they are, not rebuilt through entryText, so hand-made changes
    // to the entry survive. The folder may have gone since and is created again first.
    return QDir().mkpath(QFileInfo(path).absolutePath()) &&
           desktop_entry::writeEntry(path, QByteArray::fromStdString(state.data), false, true);
}

}  // namespace platform
