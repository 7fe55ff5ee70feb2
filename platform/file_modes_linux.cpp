#include "platform/file_modes.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

namespace platform {

unsigned fileCreationMask() {
    // The kernel shows the mask in /proc (since Linux 4.7); reading it there
    // leaves the mask alone, which setting and restoring it would not for
    // other threads creating files meanwhile.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("(?m)^Umask:\\s*([0-7]+)$"))
                .match(QString::fromLatin1(status.readAll()));
        if (match.hasMatch()) {
            return match.captured(1).toUInt(nullptr, 8) & 0777;
        }
    }
    const mode_t mask = umask(022);
    umask(mask);
    return mask & 0777;
}

}  // namespace platform
