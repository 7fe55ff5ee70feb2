#include "installer/app/install_base.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QStandardPaths>
#include <QThreadPool>

#include "installer/app/command_line.h"
#include "installer/app/install_log.h"
#include "installer/app/messages.h"
#include "installer/apply/registration.h"
#include "installer/apply/running_instance.h"
#include "installer/package/config_file.h"
#include "installer/state/product_paths.h"
#include "installer/tasks/qthread_pool_manager.h"
#include "installer/tasks/thrad_function_task.h"
#include "installer/ui/display_scale.h"
#include "installer/ui/image_view_label.h"
#include "installer/ui/progress_label.h"
#include "platform/locations.h"
#include "platform/shell.h"

namespace {

constexpr int kWelcomeHeight = 400;
constexpr int kOptionsHeight = 472;
constexpr int kAnimationMs = 150;
constexpr int kFinishButtonDrop = 20;

}  // namespace

InstallBase::InstallBase(QWidget *parent)
    : BasicWindow(parent), packageFile(QString::fromStdWString(platform::installerFilePath())) {
    localPath = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    localPath = localPath.left(localPath.lastIndexOf(QLatin1Char('/')));
    qDebug() << "local path = " << localPath;

    ui.setupUi(this);
    followDisplayScale(this);
    // Return presses 立即安装 unless another push button has the focus; the
    // window controls never take it (the form makes them unfocusable).
    ui.installBtn->setFocus();

    connect(ui.sysMin, SIGNAL(clicked(bool)), this, SLOT(onShowMin(bool)));
    connect(ui.sysClose, SIGNAL(clicked(bool)), this, SLOT(onShowClose(bool)));
    setWindowTitle(QStringLiteral("Orvexa股票安装向导"));

    readConfigFile();

    setFixedHeight(kWelcomeHeight);
    ui.customWidget->hide();
    ui.protoBody->hide();
    ui.installBtn->setProperty("installover", false);
    // An upgrade goes where the product is installed, as users expect.
    ui.pathEdit->setText(QDir::toNativeSeparators(defaultInstallDir()));

    connect(ui.licenseLabel, &QClickLabel::clicked, this, &InstallBase::onLicenseClicked);
    connect(ui.customBtn, &QPushButton::clicked, this, &InstallBase::onCustomBtnClicked);
    connect(ui.installBtn, &QPushButton::clicked, this, &InstallBase::onInstallBtnClicked);
    connect(ui.checkBox, &QCheckBox::clicked, this, &InstallBase::onCheckBoxClicked);
    // A named child, so that tests can find it and step its time themselves.
    heightAnimation = new QPropertyAnimation(this, "curHeight", this);
    heightAnimation->setObjectName(QStringLiteral("heightAnimation"));
    heightAnimation->setDuration(kAnimationMs);
    heightAnimation->setEasingCurve(QEasingCurve::Linear);
    connect(heightAnimation, &QPropertyAnimation::finished, [this] {
        if (height() > kWelcomeHeight) {
            ui.customWidget->show();
        }
    });
    connect(ui.browBtn, &QPushButton::clicked, [this] { chooseInstallDir(); });
    connect(ui.closelabel, &QClickLabel::clicked, [this] { ui.protoBody->hide(); });
}

InstallBase::~InstallBase() {
    delete heightAnimation;
    // The installation holds this dialog's address until it returns.
    if (installing) {
        QThreadPool::globalInstance()->waitForDone();
    }
}

void InstallBase::reject() {
    if (installing) {
        return;
    }
    BasicWindow::reject();
}

void InstallBase::closeEvent(QCloseEvent *event) {
    if (installing) {
        event->ignore();
        return;
    }
    BasicWindow::closeEvent(event);
}

void InstallBase::setCurHeight(int height) {
    curHeight = height;
    setFixedHeight(height);
    // Opening the options near the bottom of a small screen grows the window
    // upwards instead of past the task bar.
    keepInsideWorkArea(this);
}

QString InstallBase::installDirFor(const QString &chosenFolder) {
    QString folder = QDir::toNativeSeparators(chosenFolder);
    if (folder.endsWith(QDir::separator())) {
        folder.chop(1);  // a drive or filesystem root
    }
    return folder + QDir::separator() + QStringLiteral("Orvexa");
}

void InstallBase::setInstallDir(const QString &dir) {
    ui.pathEdit->setText(dir);
}

void InstallBase::setChoices(const RegistrationChoices &choices) {
    ui.shortcutCheck->setChecked(choices.desktopShortcut);
    ui.quickRunCheck->setChecked(choices.startMenu);
    ui.autoRunCheck->setChecked(choices.autoRun);
}

void InstallBase::chooseInstallDir() {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("安装目录"), localPath,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (chosen.isEmpty()) {
        return;
    }
    const QString candidate = installDirFor(chosen);
    ui.pathEdit->setText(candidate);
    qDebug() << "mulu exe " << candidate;
}

void InstallBase::readConfigFile() {
    readConfigXmlFile(QCoreApplication::applicationDirPath() + QStringLiteral("/config.xml"),
                      &fileConfigInfo);
}

void InstallBase::resizeEvent(QResizeEvent *event) {
    BasicWindow::resizeEvent(event);
    if (!ui.checkBox) {
        return;  // the form is not built yet
    }
    const int w = width();
    const int h = height();
    ui.checkBox->move(20, h - 38);
    ui.customBtn->move(510, h - 37);
    ui.licenseLabel->move(101, h - 36);
    ui.protoBody->setGeometry(18, 50, w - 36, h - 68);
    layoutInstallWidgets();
}

void InstallBase::layoutInstallWidgets() {
    if (imageView) {
        imageView->resize(width(), height());
    }
    if (progressLabel) {
        progressLabel->move(8, height() - 48);
        progressLabel->resize(width() - 16, 40);
    }
}

void InstallBase::onLicenseClicked() {
    ui.protoBody->show();
}

void InstallBase::onCustomBtnClicked() {
    heightAnimation->stop();
    const int h = height();
    heightAnimation->setStartValue(h);
    if (h > kWelcomeHeight) {
        ui.customWidget->hide();
        heightAnimation->setEndValue(kWelcomeHeight);
    } else {
        heightAnimation->setEndValue(kOptionsHeight);
    }
    heightAnimation->start();
}

void InstallBase::onCheckBoxClicked(bool checked) {
    ui.installBtn->setEnabled(checked);
}

void InstallBase::onInstallBtnClicked() {
    // The hidden button can still be reached from the keyboard while the
    // installation runs; it starts nothing then.
    if (installing) {
        return;
    }
    if (ui.installBtn->property("installfailed").toBool()) {
        close();
        QCoreApplication::quit();
        return;
    }
    if (ui.installBtn->property("installover").toBool()) {
        launchAndExit();
        return;
    }
    if (!installLock.tryLock()) {
        refuseSecondInstallation(this);
        return;
    }
    if (killRunningProcess(runningCopyFolders(ui.pathEdit->text()))) {
        qDebug() << "删除进程成功";
        startInstall();
    } else {
        installLock.unlock();
        close();
        QCoreApplication::quit();
    }
}

void InstallBase::refuseSecondInstallation(QWidget *parent) {
    qInfo().noquote() << anotherInstallationText();
    logOutcome(QStringLiteral("exit %1: ").arg(kExitAnotherInstallation) +
               anotherInstallationText());
    QMessageBox::information(
        parent, QStringLiteral("提示"),
        QStringLiteral("另一个安装程序正在安装Orvexa股票，请等它结束后再试。"));
    if (parent) {
        parent->close();
    }
    QCoreApplication::exit(kExitAnotherInstallation);
}

void InstallBase::startInstall() {
    installing = true;
    installedDir = ui.pathEdit->text();
    // A running options animation would otherwise carry on resizing the
    // window under the slideshow and show the options again at its end.
    heightAnimation->stop();
    setFixedHeight(kWelcomeHeight);
    ui.protoBody->hide();
    ui.protocolBrowser->hide();
    ui.checkBox->hide();
    ui.licenseLabel->hide();
    ui.customBtn->hide();
    ui.customWidget->hide();
    ui.installBtn->hide();
    // Nothing focusable is left visible: the window takes the keyboard itself
    // rather than leaving it with the hidden button.
    setFocus();

    imageView = new ImageViewLabel(this);
    imageView->raise();
    imageView->show();
    progressLabel = new ProgressLabel(this);
    progressLabel->setStateText(QStringLiteral("解析数据中..."));
    progressLabel->raise();
    progressLabel->show();

    connect(this, &InstallBase::signalUpdateProgress, this, &InstallBase::onUpdateProgress);
    connect(this, &InstallBase::signalUpdateState, this, &InstallBase::onUpdateState);
    layoutInstallWidgets();

    auto *task = new ThradFunctionTask;
    connect(task, &ThradFunctionTask::finsihed, this, &InstallBase::onInstallOver);
    const RegistrationChoices choices{ui.shortcutCheck->isChecked(), ui.quickRunCheck->isChecked(),
                                      ui.autoRunCheck->isChecked()};
    task->setFunction([installDir = installedDir, packagePath = packageFile, choices, this] {
        runInstall(installDir, packagePath, this, choices, fileConfigInfo);
    });
    QThreadPoolManager::instance()->addTask(task);
}

void InstallBase::onUpdateProgress(double progress) {
    progressLabel->setProgress(progress);
}

void InstallBase::onUpdateState(const QString &state) {
    progressLabel->setStateText(state);
}

void InstallBase::reportProgress(double progress) {
    emit signalUpdateProgress(progress);
}

void InstallBase::reportState(const QString &state) {
    emit signalUpdateState(state);
}

void InstallBase::reportPackageInfo(const ConfigInfo &info) {
    packageInfo = info;
}

void InstallBase::reportFailure(const QString &reason) {
    failureReason = reason;
}

void InstallBase::reportKeptFiles(const QString &folder, const QStringList &files) {
    keptNote = keptFilesText(folder, files.size());
}

void InstallBase::reportNotRemoved(const QStringList &files, bool restartCompletes) {
    keptNote += notRemovedText(files, restartCompletes);
}

void InstallBase::onInstallOver() {
    if (!failureReason.isEmpty()) {
        showFailure();
        return;
    }
    progressLabel->setProgress(1.0);
    QEventLoop loop;
    connect(progressLabel, &ProgressLabel::signalLoadFinished, &loop, &QEventLoop::quit);
    loop.exec();
    progressLabel->setStateText(QStringLiteral("安装完成"));
    qDebug() << "Install Over";
    finishInstall();
}

void InstallBase::finishInstall() {
    imageView->hide();
    progressLabel->hide();
    ui.installBtn->show();
    ui.installBtn->setText(QStringLiteral("立即体验"));
    ui.installBtn->setProperty("installover", true);
    ui.installBtn->move(ui.installBtn->x(), ui.installBtn->y() + kFinishButtonDrop);
    ui.installBtn->setFocus();

    logOutcome(QStringLiteral("已安装到 %1 / installed into %1").arg(installedDir) + keptNote);
    installing = false;
    installLock.unlock();
}

// Nothing is registered after a failure: the strip keeps the reason in view
// and the button, where the finish page has it, closes the installer.
void InstallBase::showFailure() {
    qDebug() << "Install Failed" << failureReason;
    logOutcome(bilingualFailure(failureReason));
    progressLabel->setStateText(QStringLiteral("安装失败：") + failureReason);
    imageView->hide();
    ui.installBtn->show();
    ui.installBtn->setText(QStringLiteral("关闭"));
    ui.installBtn->setProperty("installfailed", true);
    ui.installBtn->move(ui.installBtn->x(), ui.installBtn->y() + kFinishButtonDrop);
    ui.installBtn->setFocus();
    installing = false;
    installLock.unlock();
}

void InstallBase::launchAndExit() {
    platform::refreshStartMenus();
    const QString programPath = product::pathInDir(installedDir, packageInfo.appName);
    platform::openProgram(programPath.toStdWString());
    qDebug() << "start exe " << programPath;
    close();
    QCoreApplication::quit();
}
