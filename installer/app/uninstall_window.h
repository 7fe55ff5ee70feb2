#pragma once

#include <QString>

#include <functional>

#include "installer/apply/install_observer.h"
#include "installer/ui/basic_window.h"

class ProgressLabel;
class QLabel;
class QPushButton;

// The uninstall's window, in the wizard's style: the question, then the
// progress strip while the removal runs, then its outcome. Closing it before
// 卸载 is pressed leaves everything as it was.
class UninstallWindow : public BasicWindow, public InstallObserver {
    Q_OBJECT
public:
    struct Outcome {
        bool removed = false;
        QString text;  // for the user, in Chinese
    };
    // Removes the installation, reporting to the observer given; runs on the
    // window's thread once the user has said yes.
    using Removal = std::function<Outcome(InstallObserver *)>;

    UninstallWindow(const QString &productName, Removal removal, QWidget *parent = nullptr);

    // Whether the user said yes and the removal ran.
    bool started() const { return started_; }

    void reportProgress(double progress) override;
    void reportState(const QString &state) override;
    void reportPackageInfo(const ConfigInfo &) override {}
    void reportFailure(const QString &) override {}

private:
    void start();

    Removal removal;
    bool started_ = false;
    QLabel *message;
    QPushButton *confirmButton;
    QPushButton *cancelButton;
    QPushButton *doneButton;
    ProgressLabel *progress = nullptr;
};
