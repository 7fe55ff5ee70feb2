#include "platform/shell.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

#include <cerrno>

#include "platform/desktop_entry_linux.h"
#include "platform/system_places_linux.h"

namespace platform {
namespace {

// What the starting processes tell the installer through a pipe: 'P' and the
// program's process id, or 'E' and the errno of the step that failed.
struct StartReport {
    char kind;
    std::int32_t value;
};

void sendReport(int fd, char kind, int value) {
    const StartReport message{kind, static_cast<std::int32_t>(value)};
    const ssize_t ignored = write(fd, &message, sizeof message);
    (void)ignored;
}

// Runs in the first child; never returns.
[[noreturn]] void runDetached(const char *path, char *const argv[], const char *folder, int devNull,
                              int reportFd, int lastFd) {
    if (setsid() < 0) {
        sendReport(reportFd, 'E', errno);
        _exit(1);
    }
    const pid_t programId = fork();
    if (programId != 0) {
        sendReport(reportFd, programId > 0 ? 'P' : 'E', programId > 0 ? programId : errno);
        _exit(0);
    }
    // The program: its own folder, /dev/null for the standard streams, none
    // of the installer's other files, default signal handling, nothing blocked.
    if (chdir(folder) != 0) {
        sendReport(reportFd, 'E', errno);
        _exit(127);
    }
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
#endif
    {
        for (int fd = 3; fd < lastFd; ++fd) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) {
        sigaction(number, &byDefault, nullptr);
    }
    sigset_t nothing;
    sigemptyset(&nothing);
    sigprocmask(SIG_SETMASK, &nothing, nullptr);
    execv(path, argv);
    sendReport(reportFd, 'E', errno);
    _exit(127);
}

}  // namespace

std::wstring linkFileSuffix() {
    return L".desktop";
}

// Desktops show a launcher on the desktop only when its file is executable;
// menu entries need not be. An entry written into the applications folder is
// a menu entry: menus file it by its Categories, under "Office" and, where
// the menu has that sub-menu, "Finance" (without any they put it under
// "Other").
bool createLink(const std::wstring &target, const std::wstring &linkPath, const LinkLook &look) {
    const QString path = QString::fromStdWString(linkPath);
    desktop_entry::Launcher launcher;
    launcher.name = QString::fromStdWString(look.displayName);
    launcher.program = QString::fromStdWString(target);
    for (const std::wstring &argument : look.arguments) {
        launcher.arguments << QString::fromStdWString(argument);
    }
    const QString iconName = QString::fromStdWString(look.iconName);
    if (desktop_entry::installIcon(QString::fromStdWString(look.iconFile), iconName)) {
        launcher.iconName = iconName;
    }
    const QString applications = QDir::cleanPath(system_places::applicationsFolder());
    const bool menuEntry =
        QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(applications + '/');
    return desktop_entry::writeEntry(
        path,
        desktop_entry::entryText(launcher,
                                 menuEntry ? desktop_entry::kMenuCategoriesLine : QByteArray()),
        true, false);
}

void removeLinkIcon(const std::wstring &iconName) {
    desktop_entry::removeIcon(QString::fromStdWString(iconName));
}

std::vector<std::wstring> linkIconFiles(const std::wstring &iconName) {
    std::vector<std::wstring> files;
    for (const QString &path : desktop_entry::iconPaths(QString::fromStdWString(iconName))) {
        files.push_back(path.toStdWString());
    }
    return files;
}

void menuEntriesChanged() {
    const QString applications = system_places::applicationsFolder();
    const QString program =
        QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!QFileInfo(applications).isDir() || program.isEmpty()) {
        return;
    }
    // Its complaints about other programs' entries belong in the log, not on
    // the installer's standard error.
    QProcess update;
    update.setProcessChannelMode(QProcess::MergedChannels);
    update.start(program, {QStringLiteral("-q"), applications});
    if (update.waitForStarted() && !update.waitForFinished(30000)) {
        update.kill();
        update.waitForFinished();
    }
    const QByteArray said = update.readAll().trimmed();
    if (!said.isEmpty()) {
        qDebug().noquote() << "update-desktop-database:" << QString::fromLocal8Bit(said);
    }
}

std::wstring menuCacheFile() {
    return (system_places::applicationsFolder() + QStringLiteral("/mimeinfo.cache")).toStdWString();
}

// The taskbar and the start menus of Linux desktops need no notification.
void unpinFromTaskbar(const std::wstring &) {}

void refreshStartMenus() {}

// The desktop's default open action would show an executable rather than run
// it, so the program is started directly, as a daemon is: a first child
// starts a new session and forks the program, then ends, so the program is
// nobody's child here and never waits to be reaped by the installer. Between
// fork and exec only async-signal-safe calls are made (the installer has
// threads); everything else is prepared before.
bool openProgram(const std::wstring &programPath, std::uint32_t *processId) {
    const QString program = QString::fromStdWString(programPath);
    const QByteArray path = QFile::encodeName(program);
    const QByteArray folder = QFile::encodeName(QFileInfo(program).absolutePath());
    char *const argv[] = {const_cast<char *>(path.constData()), nullptr};

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    rlimit files{};
    const int lastFd = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                           ? static_cast<int>(qMin<rlim_t>(files.rlim_cur, 1 << 20))
                           : 1 << 16;

    const pid_t middle = fork();
    if (middle == 0) {
        runDetached(path.constData(), argv, folder.constData(), devNull, report[1], lastFd);
    }
    close(report[1]);
    close(devNull);
    bool started = false;
    std::uint32_t id = 0;
    if (middle > 0) {
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        // Open until the program's exec closes the last copy of the pipe.
        started = true;
        bool gotId = false;
        StartReport message{};
        ssize_t got = 0;
        while ((got = read(report[0], &message, sizeof message)) != 0) {
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                started = false;
                break;
            }
            if (got != static_cast<ssize_t>(sizeof message) || message.kind != 'P') {
                started = false;
            } else {
                gotId = true;
                id = static_cast<std::uint32_t>(message.value);
            }
        }
        started = started && gotId;
    }
    close(report[0]);
    if (processId) {
        *processId = started ? id : 0;
    }
    return started;
}

}  // namespace platform
