#include "platform/shell.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace platform {

bool createLink(const std::wstring &target, const std::wstring &linkPath) {
    return QFile::link(QString::fromStdWString(target), QString::fromStdWString(linkPath));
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
