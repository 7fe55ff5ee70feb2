#pragma once

#include <QString>
#include <QStringList>

#include "installer/apply/registration.h"

// What the installer was asked to do on its command line.
struct InstallOptions {
    QString installDir;  // absolute, native separators; empty for the default
    RegistrationChoices choices;
    bool launch = false;          // start the program at the end (unattended)
    bool closeRunning = false;    // end running copies without asking
    bool allowDowngrade = false;  // install over a newer installed version
    // Install over a product of the same name from another publisher, or
    // over another product's installation in the folder.
    bool force = false;
    QString logFile;         // absolute; empty: no log file, or logInTemp
    bool logInTemp = false;  // a new log file in the temporary folder (/LOG)
    // /SUPPRESSMSGBOXES: every question gets its default answer. An
    // unattended install never shows one anyway; the wizard, as Inno Setup's,
    // ignores it.
    bool suppressMessageBoxes = false;
    // Switches of other installers taken with nothing to do (/NORESTART,
    // /SP-), as given, for the log.
    QStringList acceptedSwitches;
    // --all-users (/ALLUSERS): install for every user of the machine, in the
    // machine-wide places; otherwise for the current user (--current-user,
    // /CURRENTUSER, the default).
    bool allUsers = false;
    // An installation of the product for the other scope is uninstalled
    // first instead of refusing the run.
    bool replaceOther = false;
};

struct CommandLine {
    enum class Action {
        Wizard,  // open the wizard with the options
        Silent,  // install without any window
        // Remove the installation this program is the maintenance copy of:
        // asking first and showing the outcome in a window, or without any.
        Uninstall,
        SilentUninstall,
        Help,     // print helpText
        Version,  // print the package's version
        Error,    // print error, exit kExitBadCommandLine
    };
    Action action = Action::Wizard;
    // With Error, the log options still hold the log the command line names,
    // when it names one without fault, so that the reason can be logged.
    InstallOptions options;
    QString error;  // one line, English (the parser's own words)
};

// Process exit codes; an uninstall ends with the same ones (0 removed).
constexpr int kExitInstalled = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRunningCopy = 2;
// Another run of the installer is installing the product at this moment.
constexpr int kExitAnotherInstallation = 3;
// The package's version is older than the installed one and no
// --allow-downgrade was given: nothing changed.
constexpr int kExitDowngradeRefused = 6;
// An installed product of the package's name comes from another publisher,
// or the folder holds another product's installation, and no --force was
// given: nothing changed.
constexpr int kExitOtherProduct = 7;
// The wizard was closed before an installation started.
constexpr int kExitClosedBeforeInstalling = 4;
// The user cancelled the installation in the wizard, or the unattended run was
// ended by a signal (SIGTERM, SIGINT; Windows: the console closed): what it
// had changed is undone.
constexpr int kExitCancelled = 5;
// An all-users run without the rights to write the machine-wide places
// (Windows: not elevated; Linux: the system folders may not be written):
// nothing changed.
constexpr int kExitNeedsElevation = 8;
// The product is installed for the other scope (all users or the current
// user) and no --replace-other-installation was given: nothing changed.
constexpr int kExitOtherScopeInstallation = 9;
constexpr int kExitBadCommandLine = 64;

// Parses the program's arguments (arguments[0] is the program). Besides the
// long options (--silent, --dir DIR or --dir=DIR, one dash as well) it takes
// the switches administrators give Inno Setup and NSIS installers, in any
// case:
//   /SILENT, /VERYSILENT, /S          --silent
//   /DIR=DIR                          --dir DIR
//   /D=DIR                            --dir DIR; it must come last and takes
//                                     the rest of the command line, spaces
//                                     included, as NSIS does
//   /LOG=FILE                         --log FILE
//   /LOG                              a new log in the temporary folder
//   /NOICONS                          --no-desktop-shortcut --no-start-menu
//   /CLOSEAPPLICATIONS                --close-running
//   /UNINSTALL                        --uninstall
//   /NOCLOSEAPPLICATIONS              running copies stay (the default)
//   /SUPPRESSMSGBOXES                 questions get their default answers
//   /ALLUSERS, /CURRENTUSER           --all-users, --current-user
//   /NORESTART, /SP-                  accepted; nothing to do
//   /?, /HELP                         --help
// givenLine is the command line exactly as given where the system keeps one
// (Windows; see platform::givenCommandLine): /D= takes its rest from there,
// with the spacing it had. Needs no application object.
CommandLine parseCommandLine(const QStringList &arguments, const QString &givenLine = QString());

// The text --help prints, for the program file named programName: options
// with their Inno Setup and NSIS spellings, the default folder, what an
// unattended install creates, exit codes and two examples. Lines are whole
// phrases; only the two example command lines may pass 80 columns.
QString helpText(const QString &programName);

// The command line for the log, so that where each argument begins and ends
// can be read from it: givenLine as it stands when there is one, otherwise
// the arguments, each quoted as a POSIX shell would need it.
QString quotedCommandLine(const QStringList &arguments, const QString &givenLine);

// The arguments of a command line without the program: the rest of
// givenLine after its program (its first word, or the quoted text at its
// start), spacing kept; without a given line, the arguments after the first,
// each quoted as a POSIX shell would need it. For starting the program again
// with the same arguments.
QString argumentsAfterProgram(const QStringList &arguments, const QString &givenLine);
