#include "platform/shell.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "platform/desktop_entry_linux.h"

namespace platform {

std::wstring linkFileSuffix() {
    return L".desktop";
}

// Desktops show a launcher on the desktop only when its file is executable;
// menu entries need not be.
bool createLink(const std::wstring &target, const std::wstring &linkPath, const LinkLook &look) {
    const QString path = QString::fromStdWString(linkPath);
    desktop_entry::Launcher launcher;
    launcher.name = QString::fromStdWString(look.displayName);
    launcher.program = QString::fromStdWString(target);
    const QString iconName = QString::fromStdWString(look.iconName);
    if (desktop_entry::installIcon(QString::fromStdWString(look.iconFile), iconName)) {
        launcher.iconName = iconName;
    }
    return desktop_entry::writeEntry(path, desktop_entry::entryText(launcher), true, false);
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
    const QString applications =
        QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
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

// The taskbar and the start menus of Linux desktops need no notification.
void unpinFromTaskbar(const std::wstring &) {}

void refreshStartMenus() {}

bool openProgram(const std::wstring &programPath) {
    // The desktop's default open action would show an executable rather than
    // run it, so the program is started directly.
    const QString program = QString::fromStdWString(programPath);
    return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
}

}  // namespace platform
