/*
 * Redirects the process environment to subfolders of a temporary folder.
 */
#include "support/private_home.h"

#include <QDir>

namespace testsupport {

PrivateHome::PrivateHome() {
    // Without a temporary folder the environment stays unchanged, so callers must check isValid()
    // before going on.
    if (!home.isValid()) {
        return;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char *variable :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home.path() + '/' + QString::fromLatin1(variable).toLower();
        QDir().mkpath(folder);
        qputenv(variable, folder.toLocal8Bit());
    }
}

}  // namespace testsupport
