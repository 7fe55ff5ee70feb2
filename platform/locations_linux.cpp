#include "platform/locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include "platform/install_scope.h"

namespace platform {

namespace {

// The home folder: $HOME, else the account's own from the password
// database when that folder exists; empty when neither names an absolute
// folder other than the root (a service started with no HOME).
QString homeFolder() {
    QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (!QDir::isAbsolutePath(home)) {
        const struct passwd *entry = ::getpwuid(::geteuid());
        home = entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
        // Service accounts name homes that do not exist ("/nonexistent").
        if (!QFileInfo(home).isDir()) {
            home.clear();
        }
    }
    home = QDir::cleanPath(home);
    return QDir::isAbsolutePath(home) && home != QLatin1String("/") ? home : QString();
}

}  // namespace

std::wstring defaultInstallDir(const std::wstring &folderName) {
    const QString base =
        installScope() == InstallScope::AllUsers ? QStringLiteral("/opt") : homeFolder();
    if (base.isEmpty()) {
        return {};
    }
    return (base + QLatin1Char('/') + QString::fromStdWString(folderName)).toStdWString();
}

std::wstring installerFilePath() {
    QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty()) {
        path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    }
    return path.toStdWString();
}

std::wstring installerStateDir() {
    QString state = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(state)) {
        state = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(state + QStringLiteral("/orvexa_setup")).toStdWString();
}

}  // namespace platform
