#pragma once

// The texts the wizard and the unattended run both give the user, and the
// folder an installation goes to when none is chosen.

#include <QString>
#include <QStringList>

// The text of a failure for standard error and the log:
// "安装失败：<reason> / Installation failed: <the reason in English>".
QString bilingualFailure(const QString &reason);

// The line for standard error and the log when another run is installing
// the product (exit code kExitAnotherInstallation).
QString anotherInstallationText();

// What the outcome line adds when an installation kept files of the user's
// where the package's copies went in ("" when it kept none).
QString keptFilesText(const QString &folder, int count);

// What the outcome line adds when files of the previous installation could
// not be removed ("" when there are none).
QString notRemovedText(const QStringList &files, bool restartCompletes);

// Where an installation goes when no folder is given: the registered
// installation's folder, else the platform's default.
QString defaultInstallDir();
