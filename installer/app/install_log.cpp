/*
 * Sends Qt's messages through one process-wide handler, which writes them to a log file and then,
 * when echo is on, passes them to the handler it displaced. routeDiagnostics sets up the shared
 * Route under its mutex and can be called again to change the file or the echo. createLogInTemp
 * only claims a name on disk: its path must still go to routeDiagnostics before messages land
 * there.
 */
#include "installer/app/install_log.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Route {
    QMutex mutex;
    QFile file;
    bool echo = true;
    QtMessageHandler previous = nullptr;
};

Route &route() {
    static Route instance;
    return instance;
}

const char *typeLabel(QtMsgType type) {
    switch (type) {
        case QtWarningMsg:
            return "warning: ";
        case QtCriticalMsg:
            return "error: ";
        case QtFatalMsg:
            return "fatal: ";
        default:
            return "";
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    Route &r = route();
    {
        // The lock is released before the earlier handler runs, so a slow echo does not hold up
        // another thread's log line.
        QMutexLocker lock(&r.mutex);
        if (r.file.isOpen()) {
            const QString line =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) +
                QLatin1String(typeLabel(type)) + message + QLatin1Char('\n');
            r.file.write(line.toUtf8());
            r.file.flush();
        }
    }
    if (r.echo && r.previous) {
        r.previous(type, context, message);
    }
}

}  // namespace

bool routeDiagnostics(const QString &logFile, bool echo, FileProblem *problem) {
    Route &r = route();
    QMutexLocker lock(&r.mutex);
    if (!logFile.isEmpty()) {
        // Opened on trial first, so that a failure leaves the current file and handler untouched.
        // An empty logFile skips this block, and a file opened earlier stays in use.
        QFile file(logFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            if (problem) {
                *problem = writeProblem(logFile, file.errorString());
            }
            return false;
        }
        r.file.close();
        r.file.setFileName(logFile);
        r.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }
    r.echo = echo;
    const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
    // On a second call the handler handed back is handleMessage itself; storing it would make the
    // echo call itself without end.
    if (previous != handleMessage) {
        r.previous = previous;
    }
    return true;
}

QString createLogInTemp(FileProblem *problem) {
    const QString folder = QDir::tempPath();
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QString path;
    for (int number = 1; number <= 999; ++number) {
        path = QStringLiteral("%1/orvexa_setup Log %2 #%3.txt")
                   .arg(folder, date)
                   .arg(number, 3, 10, QLatin1Char('0'));
        QFile file(path);
        // Made here and nowhere else: never appended to another run's log.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return path;
        }
        // Something at the path means the name is taken, so the next number is tried; isSymLink
        // also catches a dangling link, which exists() reports as absent. With nothing there,
        // another number would not help.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            if (problem) {
                *problem = writeProblem(path, file.errorString());
            }
            return QString();
        }
    }
    if (problem) {
        *problem = {QStringLiteral("当天的 999 个日志名都已占用"),
                    QStringLiteral("all 999 log names of the day are taken")};
    }
    return QString();
}

void logOutcome(const QString &text) {
    qInfo().noquote() << "outcome:" << text;
}
