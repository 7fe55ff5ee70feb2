#pragma once

#include <QString>

#include "installer/apply/install_procedure.h"
#include "installer/apply/registration.h"
#include "installer/package/config_info.h"
#include "installer/state/install_lock.h"
#include "installer/ui/basic_window.h"
#include "installer/ui/install_base_form.h"

class ImageViewLabel;
class ProgressLabel;
class QPropertyAnimation;
class QCloseEvent;
class QResizeEvent;

// The installer's wizard and the controller of an installation: welcome page
// (licence, options) -> installing page (slideshow and progress strip while
// the installation runs on a pool thread) -> finish page (registration; the
// button starts the program) or, when the installation failed, a page that
// names the reason and whose button closes the installer.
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
    void setPackageFile(const QString &path) { packageFile = path; }

    // The path field's text, as the directory dialog would set it.
    void setInstallDir(const QString &dir);
    // The three option check boxes.
    void setChoices(const RegistrationChoices &choices);

    // Tells the user that another run is installing the product, then ends
    // the wizard with kExitAnotherInstallation.
    static void refuseSecondInstallation(QWidget *parent);

    // The path field's text for a folder chosen in the directory dialog: the
    // folder in native separators followed by the product's folder name.
    static QString installDirFor(const QString &chosenFolder);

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
    // Escape closes the wizard, except while an installation runs.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Refused while an installation runs, whoever asks (Alt+F4, the system
    // menu, the window manager): the installation always completes.
    void closeEvent(QCloseEvent *event) override;

private:
    void startInstall();
    void chooseInstallDir();
    void layoutInstallWidgets();
    void readConfigFile();
    void finishInstall();
    void showFailure();
    void launchAndExit();

    // Called by the installation on its pool thread.
    void reportProgress(double progress) override;
    void reportState(const QString &state) override;
    void reportPackageInfo(const ConfigInfo &info) override;
    void reportFailure(const QString &reason) override;
    void reportKeptFiles(const QString &folder, const QStringList &files) override;
    void reportNotRemoved(const QStringList &files, bool restartCompletes) override;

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
    ConfigInfo fileConfigInfo;
    QString localPath;
    QString packageFile;
    // The folder the installation went into; the path field may say otherwise.
    QString installedDir;
    // From the start of the installation until its registration is written
    // or its failure is shown.
    bool installing = false;
    // Held from the start of the installation until it has ended.
    InstallLock installLock;
};
