#pragma once

// The texts the wizard and the unattended run both give the user, and the
// folder an installation goes to when none is chosen.

#include <QString>
#include <QStringList>

#include "installer/apply/install_observer.h"
#include "installer/state/product_paths.h"

// The text of a failure for standard error and the log:
// "安装失败：<reason> / Installation failed: <the reason in English>", with
// the path and the system's reason when the cause names them:
// "安装失败：无法写入安装目录 /mnt/ro/Orvexa（只读文件系统） / Installation
// failed: the installation folder cannot be written: /mnt/ro/Orvexa
// (read-only file system)".
QString bilingualFailure(const QString &reason, const FailureCause &cause = FailureCause());

// The same failure in Chinese alone, for the wizard's page.
QString chineseFailure(const QString &reason, const FailureCause &cause = FailureCause());

// Whole megabytes, for the user: needed rounded up, free rounded down, so
// that the two never look equal when the room falls short.
qint64 megabytesUp(qint64 bytes);
qint64 megabytesDown(qint64 bytes);

// The line for standard error and the log when another run is installing
// the product (exit code kExitAnotherInstallation).
QString anotherInstallationText(const QString &productName = product::registryName());

// The line for standard error and the log when the package's product name
// cannot be used (see product::nameProblem).
QString unsafeProductNameText(const QString &name, const product::NameProblem &problem);

// A count for the English half of a text: "1 file", "2 files".
QString englishCount(int count, const char *thing);

// What the outcome line adds when an installation kept files of the user's
// where the package's copies went in ("" when it kept none).
QString keptFilesText(const QString &folder, int count);

// What the outcome line adds when files of the previous installation could
// not be removed ("" when there are none).
QString notRemovedText(const QStringList &files, bool restartCompletes);

// Where an installation of the product goes when no folder is given: the
// product's registered installation's folder, else the platform's default
// folder of the product's name (product::installFolderName).
QString defaultInstallDir(const QString &productName = product::registryName());
