#include "installer/app/install_base.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>

#include "installer/app/command_line.h"
#include "installer/app/install_log.h"
#include "installer/app/messages.h"
#include "installer/app/scope_check.h"
#include "installer/apply/package_files.h"
#include "installer/apply/registration.h"
#include "installer/apply/running_instance.h"
#include "installer/package/config_file.h"
#include "installer/state/product_paths.h"
#include "installer/tasks/qthread_pool_manager.h"
#include "installer/tasks/thrad_function_task.h"
#include "installer/ui/display_scale.h"
#include "installer/ui/image_view_label.h"
#include "installer/ui/keyboard_focus_frame.h"
#include "installer/ui/message_boxes.h"
#include "installer/ui/progress_label.h"
#include "platform/install_scope.h"
#include "platform/locations.h"
#include "platform/shell.h"

namespace {

constexpr int kWelcomeHeight = 400;
constexpr int kOptionsHeight = 472;
constexpr int kAnimationMs = 150;
constexpr int kFinishButtonDrop = 20;
// The licence link keeps a few pixels from the agreement's text, so that
// the focus frames of the two never touch.
constexpr int kLicenceLinkX = 107;
// The failure page's two buttons side by side, where the finish page has its
// one: 返回 on the left, 关闭 on the right.
constexpr int kEndButtonsY = 312;
constexpr int kBackButtonX = 52;
constexpr int kCloseButtonX = 308;

// A path breaks onto the next line after its separators rather than
// running out of the label.
QString breakablePath(QString text) {
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
    return text;
}

}  // namespace

InstallBase::InstallBase(QWidget *parent)
    : BasicWindow(parent),
      packageFile(QString::fromStdWString(platform::installerFilePath())),
      runExitCode(kExitClosedBeforeInstalling),
      runOutcome(QStringLiteral("安装向导在安装前被关闭，未做任何更改 / The wizard was closed "
                                "before installing; nothing was changed")) {
    localPath = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    localPath = localPath.left(localPath.lastIndexOf(QLatin1Char('/')));
    qDebug() << "local path = " << localPath;

    ui.setupUi(this);
    // Beside 开机自动启动, in the options' free place.
    startedForAllUsers = platform::installScope() == platform::InstallScope::AllUsers;
    allUsersCheck = new QCheckBox(QStringLiteral("为所有用户安装"), ui.customWidget);
    allUsersCheck->setObjectName(QStringLiteral("allUsersCheck"));
    allUsersCheck->setGeometry(ui.quickRunCheck->x(), ui.autoRunCheck->y(), 121, 16);
    allUsersCheck->setChecked(startedForAllUsers);
    allUsersCheck->setVisible(startedForAllUsers || platform::allUsersWriteProblem().empty());
    connect(allUsersCheck, &QCheckBox::toggled, this, [this](bool allUsers) {
        const QString offered = QDir::toNativeSeparators(defaultInstallDir(productName));
        platform::setInstallScope(allUsers ? platform::InstallScope::AllUsers
                                           : platform::InstallScope::CurrentUser);
        if (!pathChosen && ui.pathEdit->text() == offered) {
            ui.pathEdit->setText(QDir::toNativeSeparators(defaultInstallDir(productName)));
        }
    });
    followDisplayScale(this);
    // Every control can be reached with Tab, the licence link and the window
    // controls too; the window controls only from the keyboard, so a click on
    // them leaves the focus where it was.
    ui.sysMin->setFocusPolicy(Qt::TabFocus);
    ui.sysClose->setFocusPolicy(Qt::TabFocus);
    ui.licenseLabel->setFocusPolicy(Qt::TabFocus);
    ui.closelabel->setFocusPolicy(Qt::TabFocus);
    ui.sysMin->setToolTip(QStringLiteral("最小化"));
    ui.sysClose->setToolTip(QStringLiteral("关闭"));
    setTabOrder();
    new KeyboardFocusFrame(this);
    // Return presses 立即安装 unless another push button has the focus.
    ui.installBtn->setFocus();

    noticeLabel = new QLabel(this);
    noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    noticeLabel->setWordWrap(true);
    noticeLabel->setAlignment(Qt::AlignCenter);
    noticeLabel->setStyleSheet(QStringLiteral("QLabel{color: #AE2626; font-size: 12px;}"));
    noticeLabel->hide();
    backBtn = new QPushButton(QStringLiteral("返回"), this);
    backBtn->setObjectName(QStringLiteral("backBtn"));
    backBtn->setGeometry(kBackButtonX, kEndButtonsY, ui.installBtn->width(),
                         ui.installBtn->height());
    backBtn->setCursor(Qt::PointingHandCursor);
    backBtn->setToolTip(QStringLiteral("返回首页，选择其他安装目录"));
    backBtn->setStyleSheet(
        QStringLiteral("QPushButton{font-size: 16px; color: #AE2626; background: #ffffff; "
                       "border: 1px solid #AE2626; border-radius: 4px;}"
                       "QPushButton:hover{background: #FBEFEF;}"));
    backBtn->hide();
    connect(backBtn, &QPushButton::clicked, this, [this] { backToWelcome(); });

    connect(ui.sysMin, SIGNAL(clicked(bool)), this, SLOT(onShowMin(bool)));
    connect(ui.sysClose, SIGNAL(clicked(bool)), this, SLOT(onShowClose(bool)));
    setWindowTitle(productName + QStringLiteral("安装向导"));

    readConfigFile();

    setFixedHeight(kWelcomeHeight);
    ui.customWidget->hide();
    ui.protoBody->hide();
    ui.installBtn->setProperty("installover", false);
    // An upgrade goes where the product is installed, as users expect.
    ui.pathEdit->setText(QDir::toNativeSeparators(defaultInstallDir(productName)));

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
    connect(ui.closelabel, &QClickLabel::clicked, [this] {
        const bool hadFocus = ui.protoBody->isAncestorOf(QApplication::focusWidget());
        ui.protoBody->hide();
        if (hadFocus) {
            ui.licenseLabel->setFocus(Qt::OtherFocusReason);
        }
    });
    // Queued when the installation's thread emits them.
    connect(this, &InstallBase::signalUpdateProgress, this, &InstallBase::onUpdateProgress);
    connect(this, &InstallBase::signalUpdateState, this, &InstallBase::onUpdateState);

    checkPackage();
}

// The order a keyboard user meets the controls: the main action, the
// agreement and its licence, the options, then the window controls; the
// licence panel's text and close link while it is open.
void InstallBase::setTabOrder() {
    QWidget *const order[] = {ui.installBtn,   ui.checkBox,   ui.licenseLabel,    ui.customBtn,
                              ui.pathEdit,     ui.browBtn,    ui.shortcutCheck,   ui.quickRunCheck,
                              ui.autoRunCheck, allUsersCheck, ui.protocolBrowser, ui.closelabel,
                              ui.sysMin,       ui.sysClose};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void InstallBase::setPackageFile(const QString &path) {
    packageFile = path;
    checkPackage();
}

// A package that cannot be installed from is found before 立即安装 does
// anything: the welcome page says so.
void InstallBase::checkPackage() {
    ConfigInfo info;
    packageProblem = PackageFiles::check(packageFile, &info);
    if (packageProblem.isEmpty()) {
        noticeLabel->hide();
        useProduct(info.appChineseName);
        return;
    }
    if (packageProblem == QString::fromUtf8(installfailure::kUnsafeProductName)) {
        qInfo().noquote() << unsafeProductNameText(info.appChineseName,
                                                   product::nameProblem(info.appChineseName));
    }
    qInfo().noquote() << "the package cannot be installed from:" << packageFile << "-"
                      << packageProblem;
    noticeLabel->setText(
        breakablePath(QStringLiteral("安装包 %1 无法使用：%2")
                          .arg(QDir::toNativeSeparators(packageFile), packageProblem)));
    noticeLabel->setGeometry(20, 331, 560, 30);
    noticeLabel->show();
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
        askToCancel();
        return;
    }
    if (ui.protoBody->isVisible()) {
        ui.protoBody->hide();
        ui.licenseLabel->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (optionsOpenOrOpening()) {
        onCustomBtnClicked();
        ui.customBtn->setFocus(Qt::OtherFocusReason);
        return;
    }
    BasicWindow::reject();
}

bool InstallBase::optionsOpenOrOpening() const {
    if (!ui.customBtn->isVisible()) {
        return false;
    }
    if (heightAnimation->state() == QAbstractAnimation::Running) {
        return heightAnimation->endValue().toInt() > kWelcomeHeight;
    }
    return height() > kWelcomeHeight;
}

void InstallBase::closeEvent(QCloseEvent *event) {
    if (installing) {
        event->ignore();
        askToCancel();
        return;
    }
    BasicWindow::closeEvent(event);
}

// Until its commit an installation can be undone: yes asks it to stop at its
// next step, and it undoes what it did through its journal.
void InstallBase::askToCancel() {
    if (cancelQuestionOpen || cancelWanted) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(cancelMutex);
        cancelQuestionOpen = true;
    }
    const bool yes = askYesNo(this, QStringLiteral("提示"), QStringLiteral("取消安装？"), false);
    {
        std::lock_guard<std::mutex> lock(cancelMutex);
        cancelQuestionOpen = false;
        cancelWanted = yes && installing;
    }
    cancelAnswered.notify_all();
    if (cancelWanted) {
        qInfo() << "cancel requested by the user";
        progressLabel->setStateText(QStringLiteral("正在取消安装..."));
    }
}

bool InstallBase::cancelRequested() {
    std::unique_lock<std::mutex> lock(cancelMutex);
    cancelAnswered.wait(lock, [this] { return !cancelQuestionOpen; });
    return cancelWanted;
}

void InstallBase::endWith(int code, const QString &outcome) {
    runExitCode = code;
    runOutcome = outcome;
}

void InstallBase::setCurHeight(int height) {
    curHeight = height;
    setFixedHeight(height);
    // Opening the options near the bottom of a small screen grows the window
    // upwards instead of past the task bar.
    keepInsideWorkArea(this);
}

QString InstallBase::installDirFor(const QString &chosenFolder, const QString &productName) {
    QString folder = QDir::toNativeSeparators(chosenFolder);
    if (folder.endsWith(QDir::separator())) {
        folder.chop(1);  // a drive or filesystem root
    }
    return folder + QDir::separator() + product::installFolderName(productName);
}

void InstallBase::setInstallDir(const QString &dir) {
    pathChosen = true;
    ui.pathEdit->setText(dir);
}

void InstallBase::setOverrides(bool allowDowngrade, bool force) {
    allowDowngradeGiven = allowDowngrade;
    forceGiven = force;
}

void InstallBase::setReplaceOther(bool replace) {
    replaceOtherGiven = replace;
}

// The package names the product: the window's title, the lock and, until a
// folder has been chosen, the folder offered are its.
void InstallBase::useProduct(const QString &name) {
    if (name == productName) {
        return;
    }
    productName = name;
    installLock.setProduct(name);
    setWindowTitle(productName + QStringLiteral("安装向导"));
    if (!pathChosen) {
        ui.pathEdit->setText(QDir::toNativeSeparators(defaultInstallDir(productName)));
    }
}

void InstallBase::setChoices(const RegistrationChoices &choices) {
    ui.shortcutCheck->setChecked(choices.desktopShortcut);
    ui.quickRunCheck->setChecked(choices.startMenu);
    ui.autoRunCheck->setChecked(choices.autoRun);
}

// Qt's own folder dialog, in Chinese on every system (Qt's catalogue, see
// initInstallerUi), with its button for a new folder. It opens where the path
// field points: the folder the product's folder would go into, or the
// nearest one of its parents that exists.
void InstallBase::chooseInstallDir() {
    QString start = QFileInfo(QDir::fromNativeSeparators(ui.pathEdit->text())).absolutePath();
    while (!QFileInfo(start).isDir() && !QDir(start).isRoot() && !start.isEmpty()) {
        start = QFileInfo(start).absolutePath();
    }
    if (!QFileInfo(start).isDir()) {
        start = localPath;
    }
    QFileDialog dialog(this, QStringLiteral("安装目录"), start);
    dialog.setObjectName(QStringLiteral("installDirDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks |
                      QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("选择"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty()) {
        return;
    }
    const QString candidate = installDirFor(chosen, productName);
    pathChosen = true;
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
    ui.licenseLabel->move(kLicenceLinkX, h - 36);
    ui.protoBody->setGeometry(18, 50, w - 36, h - 68);
    layoutInstallWidgets();
}

void InstallBase::showEvent(QShowEvent *event) {
    BasicWindow::showEvent(event);
    keepInsideWorkArea(this);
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
    // A package found damaged at the start: the failure page at once, with
    // nothing asked, ended or changed.
    if (!packageProblem.isEmpty()) {
        qInfo().noquote() << "立即安装 with a package that cannot be installed from";
        failureReason = packageProblem;
        failureCause = FailureCause();
        failureCause.path = packageFile;
        startInstall();
        return;
    }
    if (!installLock.tryLock()) {
        refuseSecondInstallation(this, productName);
        endWith(kExitAnotherInstallation, anotherInstallationText(productName));
        return;
    }
    // A scope chosen in the options is checked as the command line's was:
    // the product's installation for the other scope is named, and the
    // wizard stays open for another choice.
    if (allUsersCheck->isChecked() != startedForAllUsers) {
        InstallOptions options;
        options.allUsers = allUsersCheck->isChecked();
        options.replaceOther = replaceOtherGiven;
        QString reason;
        if (prepareScope(options, productName, &reason) != kExitInstalled) {
            installLock.unlock();
            tellUser(this, QStringLiteral("提示"), reason.section(QStringLiteral(" / "), 0, 0),
                     MessageIcon::Warning);
            return;
        }
        startedForAllUsers = options.allUsers;
    }
    const RunningCopyCheck copies = checkRunningCopies(
        runningCopyFolders(ui.pathEdit->text(), productName), RunningProcessQuestion());
    if (mayProceed(copies)) {
        if (copies.outcome == RunningCopyCheck::Outcome::Ended) {
            qDebug() << "删除进程成功";
        }
        startInstall();
        return;
    }
    installLock.unlock();
    if (copies.outcome == RunningCopyCheck::Outcome::Declined) {
        endWith(kExitRunningCopy,
                QStringLiteral("安装失败：程序正在运行，已按用户的选择保留 / Installation failed: "
                               "a running copy of the program stays, as the user chose"));
    } else {
        endWith(kExitRunningCopy, QStringLiteral("安装失败：无法获取进程列表 / Installation "
                                                 "failed: the running programs cannot be listed"));
    }
    close();
    QCoreApplication::quit();
}

void InstallBase::refuseSecondInstallation(QWidget *parent, const QString &productName) {
    qInfo().noquote() << anotherInstallationText(productName);
    if (!parent) {
        logOutcome(QStringLiteral("exit %1: ").arg(kExitAnotherInstallation) +
                   anotherInstallationText(productName));
    }
    tellUser(parent, QStringLiteral("提示"),
             QStringLiteral("另一个安装程序正在安装%1，请等它结束后再试。").arg(productName));
    if (parent) {
        parent->close();
    }
    QCoreApplication::exit(kExitAnotherInstallation);
}

void InstallBase::startInstall() {
    installing = true;
    cancelWanted = false;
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
    noticeLabel->hide();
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
    layoutInstallWidgets();

    auto *task = new ThradFunctionTask;
    connect(task, &ThradFunctionTask::finsihed, this, &InstallBase::onInstallOver);
    if (!packageProblem.isEmpty()) {
        task->setFunction([] {});  // the failure is known; nothing is run
    } else {
        failureReason.clear();
        failureCause = FailureCause();
        const RegistrationChoices choices{ui.shortcutCheck->isChecked(),
                                          ui.quickRunCheck->isChecked(),
                                          ui.autoRunCheck->isChecked()};
        task->setFunction([installDir = installedDir, packagePath = packageFile, choices, this] {
            runInstall(installDir, packagePath, this, choices, fileConfigInfo, allowDowngradeGiven,
                       forceGiven);
        });
    }
    QThreadPoolManager::instance()->addTask(task);
}

void InstallBase::onUpdateProgress(double progress) {
    if (progressLabel) {
        progressLabel->setProgress(progress);
    }
}

void InstallBase::onUpdateState(const QString &state) {
    // A cancel asked for keeps its own line until the installation has ended.
    if (progressLabel && !cancelWanted) {
        progressLabel->setStateText(state);
    }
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

void InstallBase::reportFailureCause(const FailureCause &cause) {
    failureCause = cause;
}

void InstallBase::onInstallOver() {
    if (failureReason == QString::fromUtf8(installfailure::kCancelled)) {
        showCancelled();
        return;
    }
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

    endWith(kExitInstalled,
            QStringLiteral("已安装到 %1 / installed into %1").arg(installedDir) + keptNote);
    qInfo().noquote() << runOutcome;
    installing = false;
    installLock.unlock();
}

// The end of an installation that did not install: the slideshow goes, the
// strip keeps its line, and 关闭 stands where the finish page has its button.
void InstallBase::showEndPage(const QString &stateText) {
    progressLabel->setStateText(stateText);
    imageView->hide();
    ui.installBtn->show();
    ui.installBtn->setText(QStringLiteral("关闭"));
    ui.installBtn->setProperty("installfailed", true);
    ui.installBtn->move(ui.installBtn->x(), ui.installBtn->y() + kFinishButtonDrop);
    ui.installBtn->setFocus();
    installing = false;
    installLock.unlock();
}

// Nothing is registered after a failure, and what the installation changed
// has been undone: the page names the reason, with the path and the system's
// words where they are known, and 返回 leads back to the welcome page to
// choose another folder.
void InstallBase::showFailure() {
    qDebug() << "Install Failed" << failureReason;
    const QString text = chineseFailure(failureReason, failureCause);
    const int code = installfailure::isDowngradeRefused(failureReason)      ? kExitDowngradeRefused
                     : installfailure::isOtherProductRefused(failureReason) ? kExitOtherProduct
                     : failureReason == QString::fromUtf8(installfailure::kAnotherInstallation)
                         ? kExitAnotherInstallation
                         : kExitFailed;
    endWith(code, bilingualFailure(failureReason, failureCause));
    qInfo().noquote() << runOutcome;
    showEndPage(QStringLiteral("安装失败：") + failureReason);
    noticeLabel->setText(breakablePath(text));
    noticeLabel->setGeometry(20, 270, 560, 38);
    noticeLabel->show();
    noticeLabel->raise();
    ui.installBtn->move(kCloseButtonX, kEndButtonsY);
    backBtn->show();
    backBtn->raise();
    QWidget::setTabOrder(backBtn, ui.installBtn);
}

void InstallBase::showCancelled() {
    qInfo() << "Install Cancelled";
    endWith(kExitCancelled, QStringLiteral("安装已取消，没有做任何更改 / The installation was "
                                           "cancelled; nothing was changed"));
    showEndPage(QStringLiteral("安装已取消，没有做任何更改"));
}

// From the failure page: the welcome page as it was, the options open on
// the folder that failed, for another one to be chosen.
void InstallBase::backToWelcome() {
    if (installing) {
        return;
    }
    qInfo() << "back to the welcome page";
    delete imageView;
    imageView = nullptr;
    delete progressLabel;
    progressLabel = nullptr;
    backBtn->hide();
    noticeLabel->hide();
    failureReason.clear();
    failureCause = FailureCause();
    keptNote.clear();
    ui.installBtn->setProperty("installfailed", false);
    ui.installBtn->setText(QStringLiteral("立即安装"));
    ui.installBtn->move(172, 292);
    ui.protocolBrowser->show();
    ui.checkBox->show();
    ui.licenseLabel->show();
    ui.customBtn->show();
    ui.installBtn->show();
    ui.installBtn->setEnabled(ui.checkBox->isChecked());
    checkPackage();
    onCustomBtnClicked();
    ui.browBtn->setFocus();
}

void InstallBase::launchAndExit() {
    platform::refreshStartMenus();
    const QString programPath = product::pathInDir(installedDir, packageInfo.appName);
    platform::openProgram(programPath.toStdWString());
    qDebug() << "start exe " << programPath;
    close();
    QCoreApplication::quit();
}
