#include "installer/setup_entry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <cstdio>

#include "installer/command_line.h"
#include "installer/file_problem.h"
#include "installer/install_base.h"
#include "installer/install_log.h"
#include "installer/package_reader.h"
#include "installer/running_instance.h"
#include "installer/silent_install.h"
#include "installer/ui/installer_ui.h"
#include "platform/console.h"
#include "platform/locations.h"

namespace {

void printLine(FILE *stream, const QString &text) {
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

int badCommandLine(const QString &error) {
    printLine(stderr, QStringLiteral("命令行参数错误 / bad command line: %1 (--help)").arg(error));
    return kExitBadCommandLine;
}

bool routeLog(const InstallOptions &options, bool echo) {
    FileProblem problem;
    if (routeDiagnostics(options.logFile, echo, &problem)) {
        return true;
    }
    const QString file = QDir::toNativeSeparators(options.logFile);
    printLine(stderr,
              QStringLiteral("无法写入日志文件 %1：%2 / The log file %1 cannot be written: %3")
                  .arg(file, problem.chinese, problem.english));
    return false;
}

QString configXmlPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config.xml");
}

int printVersion(const QString &packagePath) {
    const FileProblem problem = readProblem(packagePath);
    if (!problem.isNull()) {
        printLine(
            stderr,
            QStringLiteral("无法读取安装包 %1：%2 / The package %1 cannot be read: %3")
                .arg(QDir::toNativeSeparators(packagePath), problem.chinese, problem.english));
        return kExitFailed;
    }
    QFile package(packagePath);
    ConfigInfo info;
    qint64 zipSize = 0;
    qint64 zipOffset = 0;
    if (!openForReading(package) || !readPackageTrailer(package, &info, &zipSize, &zipOffset)) {
        printLine(stderr, QStringLiteral("安装包已损坏，无法读取 / The package is damaged and "
                                         "cannot be read"));
        return kExitFailed;
    }
    printLine(stdout,
              QStringLiteral("%1 %2 (%3)").arg(info.appChineseName, info.version, info.publisher));
    return kExitInstalled;
}

// Everything but the wizard, on a core application.
int runWithoutWindow(const CommandLine &line) {
    const QString packagePath = QString::fromStdWString(platform::installerFilePath());
    platform::useParentConsole();
    // Standard error carries one line about a failure and nothing else.
    routeDiagnostics(QString(), false);
    switch (line.action) {
        case CommandLine::Action::Help:
            printLine(stdout, line.helpText.trimmed());
            return kExitInstalled;
        case CommandLine::Action::Version:
            return printVersion(packagePath);
        case CommandLine::Action::Error:
            return badCommandLine(line.error);
        default:
            break;
    }
    if (!routeLog(line.options, false)) {
        return kExitBadCommandLine;
    }
    qInfo().noquote() << "orvexa_setup"
                      << QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
    const FileProblem package = readProblem(packagePath);
    if (!package.isNull()) {
        const QString text =
            QStringLiteral(
                "安装失败：无法打开安装包 %1（%2） / Installation failed: "
                "the package %1 cannot be opened: %3")
                .arg(QDir::toNativeSeparators(packagePath), package.chinese, package.english);
        printLine(stderr, text);
        logOutcome(QStringLiteral("exit %1: ").arg(kExitFailed) + text);
        return kExitFailed;
    }
    return runSilentInstall(line.options, packagePath, configXmlPath());
}

int runWizard(const InstallOptions &options) {
    QGuiApplication::setQuitOnLastWindowClosed(true);
    if (options.closeRunning) {
        setRunningProcessQuestion([](const QString &, const QString &) { return true; });
    }
    initInstallerUi();
    InstallBase dialog;
    dialog.setChoices(options.choices);
    if (!options.installDir.isEmpty()) {
        dialog.setInstallDir(options.installDir);
    }
    dialog.show();
    return QApplication::exec();
}

}  // namespace

int runSetup(int argc, char *argv[]) {
    if (argc <= 1) {
        QApplication app(argc, argv);
        return runWizard(InstallOptions());
    }
    // A first look, before an application object exists, decides whether a
    // window is needed at all; the arguments are read again afterwards as
    // the application decodes them.
    QStringList raw;
    for (int i = 0; i < argc; ++i) {
        raw << QString::fromLocal8Bit(argv[i]);
    }
    if (parseCommandLine(raw).action != CommandLine::Action::Wizard) {
        QCoreApplication app(argc, argv);
        return runWithoutWindow(parseCommandLine(QCoreApplication::arguments()));
    }
    QApplication app(argc, argv);
    const CommandLine line = parseCommandLine(QCoreApplication::arguments());
    if (line.action != CommandLine::Action::Wizard) {
        return runWithoutWindow(line);
    }
    if (!routeLog(line.options, true)) {
        return kExitBadCommandLine;
    }
    qInfo().noquote() << "orvexa_setup"
                      << QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
    return runWizard(line.options);
}
