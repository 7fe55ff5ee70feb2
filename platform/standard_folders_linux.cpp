/*
 * Builds two lists of folders: the user's, looked up afresh on each call, and a fixed one of
 * system paths. standardFolders joins the home and temporary folders, Qt's locations and what
 * xdgUserFolders reads from the desktop's settings, then drops empty paths and cleans the others.
 * Nothing checks that a folder exists, and the same folder can appear more than once.
 */
#include "platform/standard_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace platform {
namespace {

// Every folder named in user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop" and
// the like), including the templates and public folders that Qt has no name
// for.
QStringList xdgUserFolders() {
    QStringList folders;
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/user-dirs.dirs"));
    // Without the file the list is empty, and standardFolders still has Qt's locations.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return folders;
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    const QString home = QDir::homePath();
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.startsWith(QLatin1String("XDG_")) || !line.contains(QLatin1Char('='))) {
            continue;
        }
        // Takes everything after the first "=", so a folder name that contains "=" stays whole.
        QString value = line.section(QLatin1Char('='), 1).trimmed();
        // The length test matters for a lone quote, which both starts and ends with one.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"'))) {
            value = value.mid(1, value.size() - 2);
        }
        // The 5 is the length of "$HOME": with /home/user as home, "$HOME/Desktop" becomes
        // /home/user/Desktop.
        if (value.startsWith(QLatin1String("$HOME"))) {
            value = home + value.mid(5);
        }
        // A path that is still relative has no known base, so it is left out.
        if (QDir::isAbsolutePath(value)) {
            folders.append(QDir::cleanPath(value));
        }
    }
    return folders;
}

}  // namespace

std::vector<std::wstring> standardFolders() {
    QStringList folders{QDir::homePath(), QDir::tempPath()};
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
          QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,
          QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation,
          QStandardPaths::FontsLocation, QStandardPaths::ApplicationsLocation,
          QStandardPaths::TempLocation, QStandardPaths::GenericDataLocation,
          QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation}) {
        // Qt returns an empty string for a location it cannot determine; the loop below filters
        // those out.
        folders.append(QStandardPaths::writableLocation(location));
    }
    folders.append(xdgUserFolders());

    std::vector<std::wstring> result;
    for (const QString &folder : folders) {
        if (!folder.isEmpty()) {
            // cleanPath drops a trailing slash, so "/home/user/" and "/home/user" end up as the
            // same text.
            result.push_back(QDir::toNativeSeparators(QDir::cleanPath(folder)).toStdWString());
        }
    }
    return result;
}

// The list names exact folders; what lies below them, such as a product's own folder in /opt, is
// not in it unless listed itself.
std::vector<std::wstring> systemFolders() {
    static const wchar_t *const folders[] = {
        L"/",          L"/bin",           L"/boot",          L"/dev",
        L"/etc",       L"/home",          L"/lib",           L"/lib32",
        L"/lib64",     L"/libx32",        L"/lost+found",    L"/media",
        L"/mnt",       L"/opt",           L"/proc",          L"/root",
        L"/run",       L"/sbin",          L"/snap",          L"/srv",
        L"/sys",       L"/tmp",           L"/usr",           L"/usr/bin",
        L"/usr/games", L"/usr/include",   L"/usr/lib",       L"/usr/libexec",
        L"/usr/local", L"/usr/local/bin", L"/usr/local/lib", L"/usr/local/share",
        L"/usr/sbin",  L"/usr/share",     L"/usr/src",       L"/var",
        L"/var/cache", L"/var/lib",       L"/var/log",       L"/var/opt",
        L"/var/tmp",   L"/var/spool",     L"/var/mail",      L"/var/www",
    };
    return std::vector<std::wstring>(std::begin(folders), std::end(folders));
}

}  // namespace platform
