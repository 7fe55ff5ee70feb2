#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "installer/apply/install_procedure.h"
#include "installer/apply/registration.h"
#include "installer/package/config_info.h"
#include "installer/state/install_lock.h"
#include "installer/state/product_paths.h"
#include "installer/ui/basic_window.h"
#include "installer/ui/install_base_form.h"

class ImageViewLabel;
class ProgressLabel;
class QLabel;
class QPushButton;
class QPropertyAnimation;
class QCloseEvent;
class QResizeEvent;
class QShowEvent;

// The installer's wizard and the controller of an installation: welcome page
// (licence, options) -> installing page (slideshow and progress strip while
// the installation runs on a pool thread; Escape or closing the window offers
// to cancel it) -> finish page (the button starts the program) or, when the
// installation failed or was cancelled, a page that says why, whose buttons
// close the installer or go back to the welcome page to choose another
// folder. The wizard ends with an exit code as an unattended run does
// (exitCode()).
class QCheckBox;

class InstallBase : public BasicWindow, private InstallObserver {
    Q_OBJECT
    Q_PROPERTY(int curHeight READ getCurHeight WRITE setCurHeight)

public:
    explicit InstallBase(QWidget *parent = nullptr);
    ~InstallBase() override;

    int getCurHeight() const { return curHeight; }
    // Stores the height and fixes the window to it.
    void setCurHeight(int height);

    // The file that carries the package; the running installer by default.
    // It is checked at once: a package that cannot be installed from is
    // named on the welcome page, and 立即安装 then only shows the failure.
    void setPackageFile(const QString &path);

    // The process exit code for the wizard as it stands: 0 installed, 1
    // failed, 2 a running copy stayed, 3 another installation runs, 4 closed
    // before installing, 5 cancelled (see command_line.h).
    int exitCode() const { return runExitCode; }
    // The outcome for the log, in Chinese and English.
    QString outcome() const { return runOutcome; }

    // The path field's text, as the directory dialog would set it.
    void setInstallDir(const QString &dir);
    // The three option check boxes.
    void setChoices(const RegistrationChoices &choices);

    // --allow-downgrade and --force for the installation.
    void setOverrides(bool allowDowngrade, bool force);
    // --replace-other-installation: an installation of the product for the
    // other users' scope is uninstalled first when the scope is changed in
    // the options.
    void setReplaceOther(bool replace);

    // Tells the user that another run is installing the product, then ends
    // the wizard with kExitAnotherInstallation.
    static void refuseSecondInstallation(QWidget *parent,
                                         const QString &productName = product::registryName());

    // The path field's text for a folder chosen in the directory dialog: the
    // folder in native separators followed by the product's folder name
    // (product::installFolderName).
    static QString installDirFor(const QString &chosenFolder,
                                 const QString &productName = product::registryName());

signals:
    void signalUpdateProgress(double progress);
    void signalUpdateState(const QString &state);

private slots:
    void onLicenseClicked();
    void onCustomBtnClicked();
    void onInstallBtnClicked();
    void onCheckBoxClicked(bool checked);
    void onInstallOver();
    void onUpdateProgress(double progress);
    void onUpdateState(const QString &state);

public slots:
    // Escape closes what lies on top: the licence panel, then the options,
    // then the wizard. While an installation runs it offers to cancel it.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The window opens inside its screen's work area, whatever the scale.
    void showEvent(QShowEvent *event) override;
    // While an installation runs, whoever asks (Alt+F4, the system menu, the
    // window manager, the close button) is offered to cancel it; the window
    // stays until the installation has ended or been undone.
    void closeEvent(QCloseEvent *event) override;

private:
    void startInstall();
    void chooseInstallDir();
    void layoutInstallWidgets();
    void readConfigFile();
    void finishInstall();
    void showFailure();
    void showCancelled();
    void showEndPage(const QString &stateText);
    void backToWelcome();
    void askToCancel();
    bool optionsOpenOrOpening() const;
    void checkPackage();
    void useProduct(const QString &name);
    void setTabOrder();
    void launchAndExit();
    void endWith(int code, const QString &outcome);

    // Called by the installation on its pool thread.
    void reportProgress(double progress) override;
    void reportState(const QString &state) override;
    void reportPackageInfo(const ConfigInfo &info) override;
    void reportFailure(const QString &reason) override;
    void reportKeptFiles(const QString &folder, const QStringList &files) override;
    void reportNotRemoved(const QStringList &files, bool restartCompletes) override;
    void reportFailureCause(const FailureCause &cause) override;
    // Waits while the cancel question is open: the installation pauses at
    // its next step until the user has answered.
    bool cancelRequested() override;

    Ui::InstallBaseClass ui{};
    int curHeight = 0;
    QPropertyAnimation *heightAnimation = nullptr;
    ImageViewLabel *imageView = nullptr;
    ProgressLabel *progressLabel = nullptr;
    // Written by the installation's thread, read on the GUI thread only after
    // the task's end has been delivered there.
    ConfigInfo packageInfo;
    QString failureReason;
    QString keptNote;  // the outcome line's note on kept and unremovable files
    FailureCause failureCause;
    // Set on the GUI thread when the user confirms the cancel question;
    // cancelQuestionOpen while it is asked.
    std::atomic<bool> cancelWanted{false};
    bool cancelQuestionOpen = false;
    std::mutex cancelMutex;
    std::condition_variable cancelAnswered;
    // Why the package cannot be installed from (empty when it can).
    QString packageProblem;
    // The notice on the welcome page (a damaged package) and on the failure
    // page (the whole reason, path and cause).
    QLabel *noticeLabel = nullptr;
    // The failure page's way back to the welcome page.
    QPushButton *backBtn = nullptr;
    int runExitCode;
    QString runOutcome;
    ConfigInfo fileConfigInfo;
    QString localPath;
    QString packageFile;
    // The folder the installation went into; the path field may say otherwise.
    QString installedDir;
    // From the start of the installation until its registration is written
    // or its failure is shown.
    bool installing = false;
    // The product the package names (until it is read, the installer's own).
    QString productName = product::registryName();
    // The path field holds a folder given or chosen, not the default.
    bool pathChosen = false;
    bool allowDowngradeGiven = false;
    bool forceGiven = false;
    bool replaceOtherGiven = false;
    // "为所有用户安装": shown only where this run may write the places of
    // an installation for all users; it sets the run's scope.
    QCheckBox *allUsersCheck = nullptr;
    // The scope the wizard started with: checked (rights, the product's
    // other installation) before the wizard opened.
    bool startedForAllUsers = false;
    // Held from the start of the installation until it has ended.
    InstallLock installLock;
};
