#pragma once

#include <QString>

#include "installer/command_line.h"

// Installs without any window: the wizard's procedure and registration with
// the choices of the command line, answering the running-copy question from
// --close-running. Needs an application object but no windowing system.
// Returns the process exit code (kExitInstalled, kExitFailed,
// kExitRunningCopy); a failure prints its reason on standard error as one
// line in Chinese and English. configXmlPath: the "config.xml" read for the
// log lines, as the wizard reads it.
int runSilentInstall(const InstallOptions &options, const QString &packagePath,
                     const QString &configXmlPath);

// The text of a failure for standard error and the log:
// "安装失败：<reason> / Installation failed: <the reason in English>".
QString bilingualFailure(const QString &reason);

// The line for standard error and the log when another run is installing
// the product (exit code kExitAnotherInstallation).
QString anotherInstallationText();

// Where an installation goes when no folder is given: the registered
// installation's folder, else the platform's default.
QString defaultInstallDir();
