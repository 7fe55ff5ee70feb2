/*
 * Turns the main group of a desktop file into a map, and runs the desktop-file-validate program on
 * a file; the two functions share no state.
 */
#include "support/desktop_entry_check.h"

#include <QFile>
#include <QProcess>

namespace testsupport {

QMap<QString, QString> readDesktopEntry(const QString &path) {
    QMap<QString, QString> entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return entry;
    }
    bool inGroup = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char('['))) {
            // A later header turns the flag off again, so keys of other groups cannot overwrite
            // those of this one.
            inGroup = line == QLatin1String("[Desktop Entry]");
        } else if (inGroup && line.contains(QLatin1Char('='))) {
            // The first '=' splits the line: Exec=app --a=b gives the key Exec and the value app
            // --a=b.
            const int cut = line.indexOf(QLatin1Char('='));
            entry.insert(line.left(cut), line.mid(cut + 1));
        }
    }
    return entry;
}

QString desktopFileProblems(const QString &path) {
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    // False also when the program cannot be started, not just after 30 seconds.
    if (!validate.waitForFinished(30000)) {
        return QStringLiteral("desktop-file-validate did not run: ") + validate.errorString();
    }
    const QString said = QString::fromLocal8Bit(validate.readAll()).trimmed();
    if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0) {
        return said.isEmpty() ? QStringLiteral("rejected") : said;
    }
    // Warnings printed with exit code 0 are returned too.
    return said;
}

}  // namespace testsupport
