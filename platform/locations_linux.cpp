#include "platform/locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

std::wstring defaultInstallDir(const std::wstring &folderName) {
    return QDir::toNativeSeparators(QDir::homePath() + QLatin1Char('/') +
                                    QString::fromStdWString(folderName))
        .toStdWString();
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
