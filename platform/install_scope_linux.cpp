/*
 * Works out the Linux folders for entries, links and autostart from the scope and the environment.
 * The getters in system_places read both anew on each call, so a change of scope takes effect at
 * once. configHome, dataHome and applicationsFolder follow the scope, while entryFolder,
 * dataFolder and configFolder name the system-wide places whatever it is.
 */
#include "platform/install_scope.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/system_places_linux.h"
#include "platform/write_access.h"

namespace platform {
namespace system_places {
namespace {

// The first absolute folder of a colon-separated list; relative ones are
// ignored, as the XDG base directory rules ask.
QString firstOfList(const char *name, const QString &fallback) {
    const QStringList folders =
        QString::fromLocal8Bit(qgetenv(name)).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The order of the list decides: with "share::/opt/share/" the empty part is dropped, "share"
    // is skipped as relative and "/opt/share" is returned.
    for (const QString &folder : folders) {
        if (QDir::isAbsolutePath(folder)) {
            return QDir::cleanPath(folder);
        }
    }
    return fallback;
}

bool allUsers() {
    return installScope() == InstallScope::AllUsers;
}

}  // namespace

QString entryFolder() {
    const QString given = QString::fromLocal8Bit(qgetenv("ORVEXA_SETUP_SYSTEM_DIR"));
    // An unset variable reads as an empty string, which is not absolute, so it gets the default
    // just as a relative path does.
    return QDir::isAbsolutePath(given) ? QDir::cleanPath(given)
                                       : QStringLiteral("/etc/orvexa_setup");
}

QString dataFolder() {
    return firstOfList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share"));
}

QString configFolder() {
    return firstOfList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}

QString configHome() {
    return allUsers() ? configFolder()
                      : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString dataHome() {
    return allUsers() ? dataFolder()
                      : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString applicationsFolder() {
    // Must name the same all-users folder that allUsersWriteProblem tests.
    return allUsers() ? dataFolder() + QStringLiteral("/applications")
                      : QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

}  // namespace system_places

std::wstring desktopShortcutFolder() {
    if (installScope() == InstallScope::AllUsers) {
        return {};
    }
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdWString();
}

std::wstring programsMenuFolder() {
    return system_places::applicationsFolder().toStdWString();
}

std::wstring allUsersWriteProblem() {
    // Built from the getters that ignore the scope, so the question can be asked while the scope
    // is still CurrentUser.
    const QString places[] = {
        system_places::entryFolder(),
        system_places::dataFolder() + QStringLiteral("/applications"),
        system_places::dataFolder() + QStringLiteral("/icons/hicolor"),
        system_places::configFolder() + QStringLiteral("/autostart"),
    };
    for (const QString &place : places) {
        switch (writeBlock(place.toStdWString())) {
            case WriteBlock::None:
            // The length of a name is no matter of rights, so the loop goes on to the next place
            // as it does for None.
            case WriteBlock::NameTooLong:
                break;
            case WriteBlock::PermissionDenied:
                return (place + QStringLiteral(" may not be written (permission denied)"))
                    .toStdWString();
            case WriteBlock::ReadOnlyFileSystem:
                return (place + QStringLiteral(" is on a read-only file system")).toStdWString();
        }
    }
    return {};
}

// Linux has no request for rights that a program can make of its own; the
// administrator runs it as root (sudo, pkexec).
bool canRunElevated() {
    return false;
}

// Leaves the exit code untouched, so callers must look at the result first.
bool runElevated(const std::wstring &, int *) {
    return false;
}

}  // namespace platform
