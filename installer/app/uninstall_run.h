#pragma once

#include <QString>

#include "installer/app/command_line.h"

// The uninstall as the maintenance copy runs it: the installation is the one
// whose record folder holds programPath (an explicit --dir must name that
// one). Silent: no window; the running-copy question is answered by
// --close-running. Otherwise the uninstall's window asks first, shows the
// progress and the outcome (closed before 卸载: kExitClosedBeforeInstalling). Returns the process
// exit code (as an installation's: kExitInstalled when removed); a failure prints its reason on
// standard error as one line in Chinese and English, a success its outcome line on standard output.
// Needs an application object (a QApplication when not silent).
int runUninstallProgram(const InstallOptions &options, bool silent, const QString &programPath);

// The outcome line of a removal that kept files of the user's: what stays,
// at most a few names and the count ("" when nothing stays).
QString keptByUninstallText(const QStringList &changed, const QStringList &others);

// The first argument of the copy that removes a maintenance copy once the
// uninstall it ran has ended (where a running program's file cannot be
// deleted). The copy is started by the uninstall itself; nobody else needs
// to give it.
inline constexpr char kFinishUninstallOption[] = "--finish-uninstall";

// That copy's work, with the arguments as QCoreApplication::arguments gives
// them: waits for the uninstall to end, then removes what it left. Returns
// the process exit code.
int runLeftCopyRemoval(const QStringList &arguments);
