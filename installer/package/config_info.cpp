/*
 * Prints a product's texts in one run for the log.
 */
#include "installer/package/config_info.h"

QDebug operator<<(QDebug debug, const ConfigInfo &info) {
    // Restores the caller's spacing on return; without it nospace() would stay in force on that
    // stream.
    QDebugStateSaver saver(debug);
    debug.nospace() << "appChineseName = " << info.appChineseName << "appName = " << info.appName
                    << "setupName = " << info.setupName << "version = " << info.version
                    << "publisher = " << info.publisher << "installIcon = " << info.installIcon
                    << "unInstallIcon = " << info.unInstallIcon;
    return debug;
}
