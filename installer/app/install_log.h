#pragma once

#include <QString>

#include "installer/package/file_problem.h"

// Where the installer's diagnostic messages (Qt's debug stream) go.
//
// With a log file every message is appended to it as one line that begins
// with the local date and time ("2026-12-16 06:01:02.345 "), written and
// flushed at once, so a run that is killed still leaves a readable log.
// Messages are echoed to standard error as before only when echo is true: the
// unattended mode keeps standard error for its one line about a failure.
// Safe to use from any thread. False (with *problem) when the file cannot be
// opened for appending; the routing is then left as it was.
bool routeDiagnostics(const QString &logFile, bool echo, FileProblem *problem = nullptr);

// Creates a new, empty log file in the temporary folder, named as Inno Setup
// names its logs: "orvexa_setup Log 2026-12-16 #001.txt", the first number
// from 001 to 999 not taken that day. Returns its path; empty (with
// *problem) when none can be created.
QString createLogInTemp(FileProblem *problem = nullptr);

// Writes the end of an installation into the log: "outcome: " and text.
void logOutcome(const QString &text);
