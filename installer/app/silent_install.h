#pragma once

#include <QString>

#include "installer/app/command_line.h"

// Installs without any window: the wizard's procedure and registration with
// the choices of the command line, answering the running-copy question from
// --close-running. Needs an application object but no windowing system.
// Returns the process exit code (kExitInstalled, kExitFailed,
// kExitRunningCopy); a failure prints its reason on standard error as one
// line in Chinese and English. configXmlPath: the "config.xml" read for the
// log lines, as the wizard reads it.
int runSilentInstall(const InstallOptions &options, const QString &packagePath,
                     const QString &configXmlPath);
