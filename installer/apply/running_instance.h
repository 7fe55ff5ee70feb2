#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "installer/apply/running_copies.h"
#include "installer/state/product_paths.h"

// The yes/no question asked before running copies of the product are closed:
// receives the text and the caption, returns true for Yes.
using RunningProcessQuestion = std::function<bool(const QString &text, const QString &caption)>;

// Replaces the question killRunningProcess(folders) asks, e.g. to answer it
// in tests; an empty function restores the platform's message box.
void setRunningProcessQuestion(RunningProcessQuestion question);

// The folders whose running programs are in the way of an installation of
// the product into installDir: installDir itself and, when the product's
// uninstall entry names one, the previous installation's folder.
QStringList runningCopyFolders(const QString &installDir,
                               const QString &productName = product::registryName());

// The running-instance check (see closeRunningCopies) with the question
// given, or the installed one. Writes to the log the folders looked in, each
// copy found and each copy ended, by process id and program path.
RunningCopyCheck checkRunningCopies(const QStringList &folders, const RunningProcessQuestion &ask);

// Makes sure no program running from `folders` keeps running. When copies
// run, asks once whether to close them; Yes ends every copy and returns true,
// No ends nothing and returns false. Returns true when no copy runs, false
// when the process list cannot be taken.
bool killRunningProcess(const QStringList &folders);
bool killRunningProcess(const QStringList &folders, const RunningProcessQuestion &ask);
