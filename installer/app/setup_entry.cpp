#include "installer/app/setup_entry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "installer/app/command_line.h"
#include "installer/app/install_base.h"
#include "installer/app/install_log.h"
#include "installer/app/scope_check.h"
#include "installer/app/silent_install.h"
#include "installer/app/uninstall_run.h"
#include "installer/apply/package_files.h"
#include "installer/apply/running_instance.h"
#include "installer/apply/uninstall_procedure.h"
#include "installer/package/file_problem.h"
#include "installer/package/package_reader.h"
#include "installer/state/install_lock.h"
#include "installer/state/install_record.h"
#include "installer/ui/installer_ui.h"
#include "installer/ui/message_boxes.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/install_scope.h"
#include "platform/locations.h"

namespace {

void printLine(FILE *stream, const QString &text) {
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

// Ends a run that installed nothing: its one line on standard error, and the
// same line with the exit code in the log.
int endWith(int code, const QString &text) {
    printLine(stderr, text);
    logOutcome(QStringLiteral("exit %1: ").arg(code) + text);
    return code;
}

int badCommandLine(const QString &error) {
    return endWith(kExitBadCommandLine,
                   QStringLiteral("命令行参数错误 / bad command line: %1 (--help)").arg(error));
}

QString givenCommandLine() {
    return QString::fromStdWString(platform::givenCommandLine());
}

QString yesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The log's first lines: the command line as given and what it asks for.
void logStart(const CommandLine &line) {
    qInfo().noquote() << "orvexa_setup command line:"
                      << quotedCommandLine(QCoreApplication::arguments(), givenCommandLine());
    if (line.action != CommandLine::Action::Silent && line.action != CommandLine::Action::Wizard) {
        return;
    }
    const InstallOptions &o = line.options;
    qInfo().noquote() << QStringLiteral(
                             "options: folder %1, desktop shortcut %2, start-menu entries %3, "
                             "autorun %4, launch %5, close running copies %6")
                             .arg(o.installDir.isEmpty() ? QStringLiteral("(default)")
                                                         : o.installDir,
                                  yesNo(o.choices.desktopShortcut), yesNo(o.choices.startMenu),
                                  yesNo(o.choices.autoRun), yesNo(o.launch), yesNo(o.closeRunning));
    if (o.suppressMessageBoxes) {
        qInfo().noquote() << (line.action == CommandLine::Action::Silent
                                  ? "/SUPPRESSMSGBOXES: every question gets its default answer"
                                  : "/SUPPRESSMSGBOXES: ignored by the wizard, as without /SILENT");
    }
    if (!o.acceptedSwitches.isEmpty()) {
        qInfo().noquote() << "accepted with nothing to do:"
                          << o.acceptedSwitches.join(QLatin1Char(' '));
    }
}

// Routes the diagnostics into the log the command line names, creating the
// temporary folder's log for /LOG. False, after the line that says why, when
// the log cannot be written.
bool openLog(InstallOptions &options, bool echo) {
    FileProblem problem;
    if (options.logInTemp) {
        options.logFile = createLogInTemp(&problem);
        if (options.logFile.isEmpty()) {
            const QString folder = QDir::toNativeSeparators(QDir::tempPath());
            printLine(stderr, QStringLiteral("无法在临时文件夹 %1 中新建日志：%2 / "
                                             "A new log cannot be made in the temporary "
                                             "folder %1: %3")
                                  .arg(folder, problem.chinese, problem.english));
            return false;
        }
    }
    if (routeDiagnostics(options.logFile, echo, &problem)) {
        return true;
    }
    const QString file = QDir::toNativeSeparators(options.logFile);
    printLine(stderr,
              QStringLiteral("无法写入日志文件 %1：%2 / The log file %1 cannot be written: %3")
                  .arg(file, problem.chinese, problem.english));
    return false;
}

// The installation's scope, as the command line gives it; an uninstall takes
// its installation's own.
void useScopeOf(const InstallOptions &options) {
    platform::setInstallScope(options.allUsers ? platform::InstallScope::AllUsers
                                               : platform::InstallScope::CurrentUser);
}

int printVersion(const QString &packagePath) {
    // An installation's maintenance copy carries no package: it tells the
    // product and version installed where it lies.
    const QString installation = installationOfMaintenanceCopy(packagePath);
    if (!installation.isEmpty()) {
        InstallRecord record;
        QString problem;
        if (readRecord(installation, &record, &problem) != RecordRead::Read) {
            printLine(stderr, QStringLiteral("安装记录无法读取：%1 / The installation's record "
                                             "cannot be read: %2")
                                  .arg(QDir::toNativeSeparators(installation), problem));
            return kExitFailed;
        }
        printLine(stdout,
                  QStringLiteral("%1 %2 (%3), installed in %4")
                      .arg(productOf(record), record.product.version, record.product.publisher,
                           QDir::toNativeSeparators(installation)));
        return kExitInstalled;
    }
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

// Everything but the wizard, on a core application: help, version, a bad
// command line, the unattended install, and the wizard asked for where no
// window can be opened.
int runWithoutWindow(CommandLine line) {
    useScopeOf(line.options);
    const QString packagePath = QString::fromStdWString(platform::installerFilePath());
    platform::useParentConsole();
    // Standard error carries one line about a failure and nothing else.
    routeDiagnostics(QString(), false);
    switch (line.action) {
        case CommandLine::Action::Help:
            std::fputs(helpText(QFileInfo(QCoreApplication::arguments().value(0)).fileName())
                           .toUtf8()
                           .constData(),
                       stdout);
            std::fflush(stdout);
            return kExitInstalled;
        case CommandLine::Action::Version:
            return printVersion(packagePath);
        case CommandLine::Action::Error:
            // The reason goes into the log as well when the log itself is
            // named without fault; a log that cannot be written is no reason
            // to say more than the command line's fault.
            if (!line.options.logFile.isEmpty() || line.options.logInTemp) {
                FileProblem ignored;
                if (line.options.logInTemp) {
                    line.options.logFile = createLogInTemp(&ignored);
                }
                if (routeDiagnostics(line.options.logFile, false, &ignored)) {
                    logStart(line);
                }
            }
            return badCommandLine(line.error);
        default:
            break;
    }
    if (!openLog(line.options, false)) {
        return kExitBadCommandLine;
    }
    logStart(line);
    if (line.action == CommandLine::Action::SilentUninstall) {
        return runUninstallProgram(line.options, true, packagePath);
    }
    if (line.action == CommandLine::Action::Uninstall) {
        return endWith(kExitBadCommandLine,
                       QStringLiteral("没有可用的显示器，无法询问是否卸载；无人值守卸载请使用 "
                                      "--uninstall --silent / No display to ask on; for an "
                                      "unattended uninstall use --uninstall --silent"));
    }
    if (line.action == CommandLine::Action::Wizard) {
        return endWith(kExitBadCommandLine,
                       QStringLiteral("没有可用的显示器，无法打开安装向导；无人值守安装请使用 "
                                      "--silent / No display to open the installer's window on; "
                                      "for an unattended install use --silent"));
    }
    const FileProblem package = readProblem(packagePath);
    if (!package.isNull()) {
        return endWith(
            kExitFailed,
            QStringLiteral("安装失败：无法打开安装包 %1（%2） / Installation failed: "
                           "the package %1 cannot be opened: %3")
                .arg(QDir::toNativeSeparators(packagePath), package.chinese, package.english));
    }
    return runSilentInstall(line.options, packagePath,
                            QCoreApplication::applicationDirPath() + QStringLiteral("/config.xml"));
}

// A wizard for all users started without the rights it needs offers to
// start itself again with them (the system asks for an administrator's
// consent), as Inno Setup does, and ends with that run's exit code. False
// when it was not started again: the refusal follows.
bool restartedElevated(const InstallOptions &options, int *exitCode) {
    if (!options.allUsers || !platform::canRunElevated() ||
        platform::allUsersWriteProblem().empty()) {
        return false;
    }
    initInstallerUi();
    if (!askYesNo(
            nullptr, QStringLiteral("Orvexa股票安装向导"),
            QStringLiteral("为所有用户安装需要管理员权限。\n是否以管理员身份重新启动安装程序？"))) {
        return false;
    }
    const QString arguments =
        argumentsAfterProgram(QCoreApplication::arguments(), givenCommandLine());
    return platform::runElevated(arguments.toStdWString(), exitCode);
}

int runWizard(CommandLine line) {
    useScopeOf(line.options);
    // Before the log is opened: the elevated run appends to the same one.
    int elevatedCode = kExitFailed;
    if (restartedElevated(line.options, &elevatedCode)) {
        return elevatedCode;
    }
    if (!openLog(line.options, true)) {
        return kExitBadCommandLine;
    }
    if (QCoreApplication::arguments().size() > 1 || !line.options.logFile.isEmpty()) {
        logStart(line);
    }
    const InstallOptions &options = line.options;
    QGuiApplication::setQuitOnLastWindowClosed(true);
    if (options.closeRunning) {
        setRunningProcessQuestion([](const QString &, const QString &) { return true; });
    } else {
        // The wizard's own box, in Chinese, over the wizard.
        setRunningProcessQuestion([](const QString &text, const QString &caption) {
            return askYesNo(QApplication::activeWindow(), caption, text);
        });
    }
    initInstallerUi();
    {
        // A wizard opened while another run installs the package's product
        // says so and ends.
        ConfigInfo package;
        const bool named =
            PackageFiles::check(QString::fromStdWString(platform::installerFilePath()), &package)
                .isEmpty();
        const QString productName = named ? package.appChineseName : product::registryName();
        InstallLock probe(productName);
        if (!probe.tryLock()) {
            InstallBase::refuseSecondInstallation(nullptr, productName);
            return kExitAnotherInstallation;
        }
        // The rights and the one installation of the product, before the
        // wizard offers anything.
        QString reason;
        const int code = prepareScope(options, productName, &reason);
        if (code != kExitInstalled) {
            tellUser(nullptr, QStringLiteral("Orvexa股票安装向导"),
                     reason.section(QStringLiteral(" / "), 0, 0), MessageIcon::Warning);
            return code;
        }
    }
    InstallBase dialog;
    dialog.setChoices(options.choices);
    dialog.setOverrides(options.allowDowngrade, options.force);
    dialog.setReplaceOther(options.replaceOther);
    if (!options.installDir.isEmpty()) {
        dialog.setInstallDir(options.installDir);
    }
    dialog.show();
    QApplication::exec();
    const int code = dialog.exitCode();
    qInfo().noquote() << "exit code" << code;
    logOutcome(QStringLiteral("exit %1: ").arg(code) + dialog.outcome());
    return code;
}

int runInteractiveUninstall(CommandLine line) {
    if (!openLog(line.options, true)) {
        return kExitBadCommandLine;
    }
    logStart(line);
    initInstallerUi();
    return runUninstallProgram(line.options, false,
                               QString::fromStdWString(platform::installerFilePath()));
}

}  // namespace

int runSetup(int argc, char *argv[]) {
    // A first look, before an application object exists, decides whether a
    // window is needed and can be opened; the arguments are read again
    // afterwards as the application decodes them.
    QStringList raw;
    for (int i = 0; i < argc; ++i) {
        raw << QString::fromLocal8Bit(argv[i]);
    }
    if (raw.value(1) == QLatin1String(kFinishUninstallOption)) {
        QCoreApplication app(argc, argv);
        routeDiagnostics(QString(), false);
        return runLeftCopyRemoval(QCoreApplication::arguments());
    }
    const QString given = givenCommandLine();
    const CommandLine::Action action = parseCommandLine(raw, given).action;
    if ((action == CommandLine::Action::Wizard || action == CommandLine::Action::Uninstall) &&
        platform::hasDisplay()) {
        QApplication app(argc, argv);
        const CommandLine line = parseCommandLine(QCoreApplication::arguments(), given);
        if (line.action == CommandLine::Action::Uninstall) {
            return runInteractiveUninstall(line);
        }
        if (line.action != CommandLine::Action::Wizard) {
            return runWithoutWindow(line);
        }
        return runWizard(line);
    }
    QCoreApplication app(argc, argv);
    return runWithoutWindow(parseCommandLine(QCoreApplication::arguments(), given));
}
