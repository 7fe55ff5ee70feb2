#pragma once

#include <QString>
#include <QStringList>

#include "installer/registration.h"

// What the installer was asked to do on its command line.
struct InstallOptions {
    QString installDir;  // absolute, native separators; empty for the default
    RegistrationChoices choices;
    bool launch = false;        // start the program at the end (unattended)
    bool closeRunning = false;  // end running copies without asking
    QString logFile;            // empty: no log file
};

struct CommandLine {
    enum class Action {
        Wizard,   // open the wizard with the options
        Silent,   // install without any window
        Help,     // print helpText
        Version,  // print the package's version
        Error,    // print error, exit kExitBadCommandLine
    };
    Action action = Action::Wizard;
    InstallOptions options;
    QString error;     // one line, English (the parser's own words)
    QString helpText;  // filled only when the parser could build it
};

// Process exit codes.
constexpr int kExitInstalled = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRunningCopy = 2;
// Another run of the installer is installing the product at this moment.
constexpr int kExitAnotherInstallation = 3;
constexpr int kExitBadCommandLine = 64;

// Rewrites the spellings Windows installers take into the long options:
// /S and /SILENT -> --silent, /D=DIR and /DIR=DIR -> --dir DIR, /LOG=FILE ->
// --log FILE (the part before "=" in any case), /? -> --help. arguments[0] is
// the program.
QStringList normalizeArguments(const QStringList &arguments);

// Parses the program's arguments (arguments[0] is the program). Needs no
// application object; the help text is filled only when one exists.
CommandLine parseCommandLine(const QStringList &arguments);
