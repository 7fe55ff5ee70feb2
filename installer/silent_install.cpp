#include "installer/silent_install.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cstdio>

#include "installer/config_file.h"
#include "installer/install_lock.h"
#include "installer/install_log.h"
#include "installer/install_procedure.h"
#include "installer/product_paths.h"
#include "installer/running_instance.h"
#include "platform/locations.h"
#include "platform/shell.h"

namespace {

// The reasons the installation reports, in the words of its users.
struct ReasonText {
    const char *chinese;
    const char *english;
};
const ReasonText kReasons[] = {
    {"安装包已损坏，无法读取", "the package is damaged and cannot be read"},
    {"无法写入临时文件", "a temporary file cannot be written"},
    {"安装包含有不安全的文件路径", "the package holds an unsafe file path"},
    {"文件解压失败", "a file of the package cannot be unpacked"},
    {"无法写入安装目录", "the installation folder cannot be written"},
    {"磁盘空间不足", "there is not enough free disk space"},
    {"不能安装到系统文件夹、用户文件夹或磁盘根目录",
     "the folder is a system folder, a folder of the user's own or the root of a disk"},
    {"安装目录中已有不属于本程序的同名文件",
     "the installation folder holds files of the same names that are not the program's"},
    {"无法写入卸载信息", "the uninstall information cannot be written"},
    {"上次中断的安装无法还原", "an interrupted earlier installation cannot be undone"},
};

// Records what the procedure reports; progress and state go to the log.
class SilentObserver : public InstallObserver {
public:
    void reportProgress(double progress) override {
        qDebug().noquote() << "progress" << QString::number(progress, 'f', 3);
    }
    void reportState(const QString &state) override { qDebug().noquote() << "state" << state; }
    void reportPackageInfo(const ConfigInfo &info) override { packageInfo = info; }
    void reportFailure(const QString &reason) override { failure = reason; }

    ConfigInfo packageInfo;
    QString failure;
};

int fail(int code, const QString &text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
    logOutcome(QStringLiteral("exit %1: ").arg(code) + text);
    return code;
}

}  // namespace

QString bilingualFailure(const QString &reason) {
    QString english = QStringLiteral("the installation failed");
    for (const ReasonText &known : kReasons) {
        if (reason == QString::fromUtf8(known.chinese)) {
            english = QString::fromUtf8(known.english);
        }
    }
    return QStringLiteral("安装失败：%1 / Installation failed: %2").arg(reason, english);
}

QString anotherInstallationText() {
    return QStringLiteral(
        "安装失败：另一个安装程序正在安装Orvexa股票，请等它结束后再试 / "
        "Installation failed: another installation of the product is "
        "running; try again when it has ended");
}

QString defaultInstallDir() {
    const QString previous = previousInstallDir();
    return previous.isEmpty() ? QString::fromStdWString(platform::defaultInstallDir()) : previous;
}

int runSilentInstall(const InstallOptions &options, const QString &packagePath,
                     const QString &configXmlPath) {
    // Before anything else: another run may be changing the same files.
    InstallLock lock;
    if (!lock.tryLock()) {
        return fail(kExitAnotherInstallation, anotherInstallationText());
    }
    const QString installDir =
        options.installDir.isEmpty() ? defaultInstallDir() : options.installDir;
    qInfo().noquote() << "silent install of" << packagePath << "into" << installDir;

    // Nobody can be asked: the answer is No (the default of the question,
    // as /SUPPRESSMSGBOXES has it) unless --close-running said Yes.
    const bool closeRunning = options.closeRunning;
    const RunningCopyCheck copies = checkRunningCopies(
        runningCopyFolders(installDir), [closeRunning](const QString &text, const QString &) {
            qDebug().noquote() << text
                               << (closeRunning ? "--close-running: yes" : "no (the default)");
            return closeRunning;
        });
    if (copies.outcome == RunningCopyCheck::Outcome::Declined) {
        const QString first =
            QDir::toNativeSeparators(QString::fromStdString(copies.found.front().executablePath));
        return fail(kExitRunningCopy,
                    QStringLiteral("安装失败：%1 正在运行，请关闭后重试或使用 --close-running "
                                   "(/CLOSEAPPLICATIONS) / Installation failed: %1 is running; "
                                   "close it or pass --close-running (/CLOSEAPPLICATIONS)")
                        .arg(first));
    }
    if (copies.outcome == RunningCopyCheck::Outcome::ListFailed) {
        return fail(kExitRunningCopy,
                    QStringLiteral("安装失败：无法获取进程列表 / Installation failed: "
                                   "the running programs cannot be listed"));
    }
    if (copies.outcome == RunningCopyCheck::Outcome::Ended) {
        qDebug() << "删除进程成功";
    }

    ConfigInfo fileConfigInfo;
    readConfigXmlFile(configXmlPath, &fileConfigInfo);
    SilentObserver observer;
    runInstall(installDir, packagePath, &observer, options.choices, fileConfigInfo);
    if (!observer.failure.isEmpty()) {
        qDebug() << "Install Failed" << observer.failure;
        return fail(kExitFailed, bilingualFailure(observer.failure));
    }
    qDebug() << "Install Over";
    platform::refreshStartMenus();

    if (options.launch) {
        const QString programPath = product::pathInDir(installDir, observer.packageInfo.appName);
        std::uint32_t id = 0;
        const bool started = platform::openProgram(programPath.toStdWString(), &id);
        qDebug() << "start exe " << programPath;
        qInfo().noquote() << (started
                                  ? QStringLiteral("launched: pid %1 %2").arg(id).arg(programPath)
                                  : QStringLiteral("launch failed: %1").arg(programPath));
    }
    logOutcome(QStringLiteral("exit 0: 已安装到 %1 / installed into %1").arg(installDir));
    return kExitInstalled;
}
