/*
 * Turns the program's arguments into a CommandLine: an action with its install options, or an
 * error text. parseCommandLine has translate rewrite the "/NAME" switches as long options, lets
 * QCommandLineParser read the result, then checks the combination and fills in the options. The
 * arguments travel in two forms, the split list and the raw line givenLine, which may be empty;
 * the raw line is preferred where spacing or quoting matters. The same pair feeds
 * quotedCommandLine and argumentsAfterProgram, which give the command line back as text. helpText
 * builds the usage text on its own and has to be kept in step with the tables by hand.
 */
#include "installer/app/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/install_scope.h"
#include "platform/locations.h"

#include "installer/state/install_target.h"

namespace {

// The long options; their help lives in helpText.
struct LongOption {
    // Written without dashes; isOption puts one in front before it compares.
    const char *name;
    const char *value;  // nullptr for a switch
};
// parseCommandLine registers these rows with the parser and isOption searches them. A name later
// asked for with isSet or values needs a row here, since the parser knows only what was
// registered.
const LongOption kLongOptions[] = {
    {"silent", nullptr},
    {"dir", "DIR"},
    {"no-desktop-shortcut", nullptr},
    {"no-start-menu", nullptr},
    {"autorun", nullptr},
    {"launch", nullptr},
    {"log", "FILE"},
    {"close-running", nullptr},
    {"allow-downgrade", nullptr},
    {"uninstall", nullptr},
    {"force", nullptr},
    {"all-users", nullptr},
    {"current-user", nullptr},
    {"replace-other-installation", nullptr},
    {"version", nullptr},
    {"help", nullptr},
};

// Shown in the messages about a missing or repeated folder. The spellings count together because
// translate turns /D= and /DIR= into --dir.
const QString kFolderSpellings = QStringLiteral("--dir, /D=, /DIR=");
const QString kLogSpellings = QStringLiteral("--log, /LOG=, /LOG");

// The switches of Inno Setup and NSIS that are taken, by their upper-case
// names.
enum class Switch {
    Silent,
    // Kept apart from Dir because it swallows the rest of the command line and so ends the
    // translation.
    NsisDir,
    Dir,
    Log,
    SuppressMessageBoxes,
    NoIcons,
    CloseApplications,
    NoCloseApplications,
    // Has no effect on the options beyond being listed in acceptedSwitches.
    AcceptedOnly,
    Uninstall,
    AllUsers,
    CurrentUser,
    Help,
    // Also the answer for a known name in the wrong form, such as "/SILENT=1" or "/DIR" without a
    // value.
    Unknown,
};

// "/NAME" or "/NAME=value": NAME is letters, digits, "-" or "?" (e.g. "/SP-",
// "/?"). Anything else that begins with "/" (a path) is no switch.
bool looksLikeSwitch(const QString &arg) {
    // A second slash before any "=" rules out a match: "/opt/app" is no switch, while
    // "/DIR=/opt/app" is one because anything may follow the "=". The dot option lets that value
    // hold line breaks too. Being static, the expression is built once.
    static const QRegularExpression form(QStringLiteral("^/[A-Za-z?][A-Za-z0-9?-]*(=.*)?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return form.match(arg).hasMatch();
}

// Expects an argument that looksLikeSwitch has accepted, since it drops the first character
// unseen. Both the name and the presence of a value must fit a row of the table.
Switch switchOf(const QString &arg) {
    // The first "=" ends the name, so a value may itself contain "=".
    const int equals = arg.indexOf(QLatin1Char('='));
    // For "/dir=x" equals is 4, so mid(1, 3) gives "dir" and then "DIR". For "/S" there is no "=",
    // and a length of -1 takes everything after the slash.
    const QString name = arg.mid(1, equals < 0 ? -1 : equals - 1).toUpper();
    const bool valued = equals >= 0;
    struct Known {
        const char *name;
        // Whether "=value" has to be there. It is compared exactly, which is why LOG, allowed with
        // and without a file, needs two rows.
        bool valued;
        Switch what;
    };
    static const Known known[] = {
        {"S", false, Switch::Silent},
        {"SILENT", false, Switch::Silent},
        {"VERYSILENT", false, Switch::Silent},
        {"D", true, Switch::NsisDir},
        {"DIR", true, Switch::Dir},
        {"LOG", true, Switch::Log},
        {"LOG", false, Switch::Log},
        {"SUPPRESSMSGBOXES", false, Switch::SuppressMessageBoxes},
        {"NOICONS", false, Switch::NoIcons},
        {"CLOSEAPPLICATIONS", false, Switch::CloseApplications},
        {"NOCLOSEAPPLICATIONS", false, Switch::NoCloseApplications},
        {"NORESTART", false, Switch::AcceptedOnly},
        {"SP-", false, Switch::AcceptedOnly},
        {"UNINSTALL", false, Switch::Uninstall},
        {"ALLUSERS", false, Switch::AllUsers},
        {"CURRENTUSER", false, Switch::CurrentUser},
        {"?", false, Switch::Help},
        {"HELP", false, Switch::Help},
    };
    for (const Known &k : known) {
        if (name == QLatin1String(k.name) && valued == k.valued) {
            return k.what;
        }
    }
    return Switch::Unknown;
}

// A long option that takes its value from the next argument ("--dir DIR").
bool takesNextArgument(const QString &arg) {
    // Matches the bare option only: "--dir=X" already carries its value and must not take the next
    // argument as well. An option added to kLongOptions with a value belongs here too, or
    // translate would read a value like "/tmp" as a switch.
    static const QRegularExpression form(QStringLiteral("^--?(dir|log)$"));
    return form.match(arg).hasMatch();
}

// An argument the parser would take as an option of ours.
bool isOption(const QString &arg) {
    // An unknown "/name" is not counted as an option, so a word of a folder given after "/D=" may
    // begin with a slash.
    if (looksLikeSwitch(arg)) {
        return switchOf(arg) != Switch::Unknown;
    }
    // Two dashes are enough, whether or not the name is known.
    if (arg.startsWith(QLatin1String("--"))) {
        return true;
    }
    // With a single dash the name must be in the table, alone or followed by "=". A folder word
    // such as "-old" therefore does not count as an option.
    for (const LongOption &option : kLongOptions) {
        const QString name = QLatin1Char('-') + QLatin1String(option.name);
        if (arg == name || arg.startsWith(name + QLatin1Char('='))) {
            return true;
        }
    }
    return false;
}

// Where the first argument of givenLine that begins with "/D=" (any case)
// has its value, or -1. Arguments are read as Windows reads them: the program
// is the first word or the quoted text at the start; after it, white space
// outside double quotes separates arguments, and a quote preceded by an odd
// number of backslashes is a plain character.
int nsisFolderStart(const QString &givenLine) {
    const int n = givenLine.size();
    int pos = 0;
    if (n > 0 && givenLine.at(0) == QLatin1Char('"')) {
        pos = givenLine.indexOf(QLatin1Char('"'), 1);
        // Without a closing quote the whole line is the program, so the loop does not run and the
        // result is -1.
        pos = pos < 0 ? n : pos + 1;
    }
    bool inQuotes = false;
    // Starts as false so that the program's own word, which the loop walks through when it is
    // unquoted, is never taken for "/D=". White space has to come first.
    bool atStart = false;
    for (; pos < n; ++pos) {
        const QChar c = givenLine.at(pos);
        if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            atStart = true;
            continue;
        }
        // The test is made only on the first character of an argument and outside quotes. An
        // argument written as "/D=..." with the quote in front is not found here, and nsisFolder
        // then falls back to the split arguments.
        if (atStart && !inQuotes &&
            givenLine.midRef(pos, 3).compare(QLatin1String("/D="), Qt::CaseInsensitive) == 0) {
            // In setup.exe /S /D=C:\My Apps the switch begins at 13, so 16 is returned, the
            // position of "C".
            return pos + 3;
        }
        atStart = false;
        if (c == QLatin1Char('\\')) {
            // Backslashes are counted as a run because only the parity of the whole run decides
            // whether a quote after it is plain.
            int run = 0;
            while (pos + run < n && givenLine.at(pos + run) == QLatin1Char('\\')) {
                ++run;
            }
            const bool quoteFollows = pos + run < n && givenLine.at(pos + run) == QLatin1Char('"');
            // Stops on the last backslash, as the loop's own ++pos steps past it. With one
            // backslash before a quote the quote is skipped below; with two, the next round sees
            // the quote and toggles inQuotes.
            pos += run - 1;
            if (quoteFollows && run % 2 == 1) {
                ++pos;  // an escaped quote: a plain character
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
        }
    }
    return -1;
}

// The folder of NSIS's "/D=": the rest of the command line after it, spaces
// included. From givenLine when it holds it (Windows keeps the spacing), else
// from the arguments, joined by single spaces (a shell has split them).
QString nsisFolder(const QStringList &arguments, int index, const QString &givenLine) {
    // An empty givenLine, or one in which no "/D=" is found, leads to the fallback on the split
    // arguments.
    const int start = givenLine.isEmpty() ? -1 : nsisFolderStart(givenLine);
    if (start >= 0) {
        QString rest = givenLine.mid(start);
        while (!rest.isEmpty() && rest.back().isSpace()) {
            rest.chop(1);
        }
        // NSIS wants no quotes; quotes around the whole folder are forgiven.
        if (rest.size() >= 2 && rest.startsWith(QLatin1Char('"')) &&
            rest.endsWith(QLatin1Char('"'))) {
            // Takes off one pair only: "C:\My Apps" in quotes becomes C:\My Apps, while a quote on
            // just one side stays part of the folder.
            rest = rest.mid(1, rest.size() - 2);
        }
        return rest;
    }
    // Cuts off the three characters of "/D=", so the argument at index must begin with them. With
    // "/D=/opt/My" followed by "Apps" the result is "/opt/My Apps".
    QStringList parts{arguments.at(index).mid(3)};
    parts << arguments.mid(index + 1);
    return parts.join(QLatin1Char(' '));
}

// The Windows installers' switches, read into long options for the parser
// and into the choices that have no long option.
struct Translation {
    QStringList arguments;  // for QCommandLineParser, the program first
    QString error;          // the first fault found
    // A count and not a flag, so that parseCommandLine can add it to the number of --log values
    // and refuse a second log of either kind.
    int tempLogs = 0;       // "/LOG" without a file
    bool noIcons = false;
    bool suppressMessageBoxes = false;
    // Needed only to detect a contradiction with --close-running; leaving programs alone is
    // already the default.
    bool noCloseApplications = false;
    QStringList acceptedSwitches;
};

// Goes through the arguments once and keeps their order. An error does not stop the pass: later
// arguments are still handed on, so that a log named after a bad switch reaches the parser and can
// take the message.
Translation translate(const QStringList &arguments, const QString &givenLine) {
    Translation t;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // The program's path is copied unread, as it may have the shape of a switch.
        if (i == 0) {
            t.arguments << arg;
            continue;
        }
        // Option and value are copied together, so that the value of "--log /tmp" is not reported
        // as an unknown switch. When nothing follows, the option goes on alone and the parser
        // reports the missing value.
        if (takesNextArgument(arg) && i + 1 < arguments.size()) {
            t.arguments << arg << arguments.at(i + 1);
            ++i;
            continue;
        }
        // Long options, paths and stray words are left for the parser to judge.
        if (!looksLikeSwitch(arg)) {
            t.arguments << arg;
            continue;
        }
        // Without an "=" this is the whole argument, as -1 + 1 is 0. The cases below use it only
        // when an "=" is present.
        const QString value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
        switch (switchOf(arg)) {
            case Switch::Silent:
                t.arguments << QStringLiteral("--silent");
                break;
            case Switch::NsisDir: {
                // Looks through everything after "/D=" and names the first option found. Plain
                // words pass, since they may be parts of a folder with spaces.
                for (const QString &later : arguments.mid(i + 1)) {
                    if (isOption(later) && t.error.isEmpty()) {
                        t.error = QStringLiteral(
                                      "/D= must come last: it takes the rest of the command "
                                      "line as the folder, and %1 follows it.")
                                      .arg(later);
                    }
                }
                // The folder goes in as one argument of its own, so its spaces survive. Returning
                // here keeps its remaining words from being read again as arguments.
                t.arguments << QStringLiteral("--dir") << nsisFolder(arguments, i, givenLine);
                return t;
            }
            case Switch::Dir:
                t.arguments << QStringLiteral("--dir") << value;
                break;
            case Switch::Log:
                // switchOf accepts both forms of LOG under one value, so they are told apart here.
                if (arg.contains(QLatin1Char('='))) {
                    t.arguments << QStringLiteral("--log") << value;
                } else {
                    ++t.tempLogs;
                }
                break;
            case Switch::SuppressMessageBoxes:
                t.suppressMessageBoxes = true;
                break;
            case Switch::NoIcons:
                t.noIcons = true;
                break;
            case Switch::CloseApplications:
                t.arguments << QStringLiteral("--close-running");
                break;
            case Switch::NoCloseApplications:
                t.noCloseApplications = true;
                break;
            case Switch::AcceptedOnly:
                t.acceptedSwitches << arg;
                break;
            case Switch::Uninstall:
                t.arguments << QStringLiteral("--uninstall");
                break;
            case Switch::AllUsers:
                t.arguments << QStringLiteral("--all-users");
                break;
            case Switch::CurrentUser:
                t.arguments << QStringLiteral("--current-user");
                break;
            case Switch::Help:
                t.arguments << QStringLiteral("--help");
                break;
            case Switch::Unknown:
                // Only the first fault is kept, and the loop carries on.
                if (t.error.isEmpty()) {
                    t.error = QStringLiteral("Unknown option '%1'.").arg(arg);
                }
                break;
        }
    }
    return t;
}

// Returns the folder as a clean absolute path, or an empty string with *error set. The caller
// takes emptiness as the sign of failure, so each failing path has to fill in *error.
QString checkedInstallDir(const QString &given, QString *error) {
    if (given.trimmed().isEmpty()) {
        *error = QStringLiteral("the installation folder is missing (%1).").arg(kFolderSpellings);
        return QString();
    }
    // A relative folder counts from the current directory: in /home/u, "../x/app/" becomes
    // /home/x/app. Cleaning comes before installTargetProblem, so that the check sees the folder
    // really meant and not one hidden behind "..".
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(given));
    const QString problem = installTargetProblem(absolute);
    if (!problem.isEmpty()) {
        *error = QStringLiteral("--dir %1: %2; choose a folder inside it.").arg(given, problem);
        return QString();
    }
    // The checks work with Qt's forward slashes; on Windows the result gets backslashes.
    return QDir::toNativeSeparators(absolute);
}

// Characters a POSIX shell takes literally in a word.
bool isShellSafe(const QString &word) {
    // An empty word needs quotes, or it would vanish from the line and shift the arguments after
    // it.
    if (word.isEmpty()) {
        return false;
    }
    for (const QChar c : word) {
        // Letters and digits of any script pass. Everything else outside this short list, such as
        // a space, "~" or "$", makes shellQuoted put quotes around the word.
        if (!c.isLetterOrNumber() && !QStringLiteral("_@%+=:,./-").contains(c)) {
            return false;
        }
    }
    return true;
}

QString shellQuoted(const QString &word) {
    if (isShellSafe(word)) {
        return word;
    }
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each one closes the quoted text, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

// Errors are returned in the result and nothing is printed here. The checks run in a fixed order
// and the first to fail supplies the message.
CommandLine parseCommandLine(const QStringList &arguments, const QString &givenLine) {
    QCommandLineParser parser;
    // Makes "-silent" mean the same as "--silent". By default Qt would read it as a row of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const LongOption &option : kLongOptions) {
        QStringList names{QString::fromLatin1(option.name)};
        if (qstrcmp(option.name, "help") == 0) {
            names << QStringLiteral("h") << QStringLiteral("?");
        }
        // A value name that is not empty is what makes the parser expect a value; for a switch it
        // stays empty.
        parser.addOption(QCommandLineOption(
            names, QString(), option.value ? QString::fromLatin1(option.value) : QString()));
    }

    CommandLine line;
    InstallOptions &options = line.options;
    const Translation t = translate(arguments, givenLine);
    // parse, unlike process, does not end the program on a bad option. The result is only acted on
    // further down, after the log has been picked up.
    const bool parsed = parser.parse(t.arguments);

    // The log comes first: a run that ends here still writes its reason
    // into the log it was given.
    const QStringList logs = parser.values(QStringLiteral("log"));
    // With more than one log in all, say "--log a" and "/LOG", none is chosen, and the check below
    // reports it.
    if (logs.size() + t.tempLogs == 1) {
        if (t.tempLogs == 1) {
            options.logInTemp = true;
        } else if (!logs.constFirst().isEmpty()) {
            // Made absolute at once, so that a later change of the current directory cannot move
            // the log.
            options.logFile = QDir::current().absoluteFilePath(logs.constFirst());
        }
    }

    // Error is the action until a later step sets another, so a check needs only to fill in
    // line.error and return.
    line.action = CommandLine::Action::Error;
    // Comes before the parser's own error, as translate saw the arguments the way the user typed
    // them.
    if (!t.error.isEmpty()) {
        line.error = t.error;
        return line;
    }
    if (!parsed) {
        line.error = parser.errorText();
        return line;
    }
    // Catches, for example, a folder with an unquoted space: "--dir /opt/My Apps" leaves "Apps"
    // over.
    if (!parser.positionalArguments().isEmpty()) {
        line.error = QStringLiteral("Unexpected argument '%1'.")
                         .arg(parser.positionalArguments().constFirst());
        return line;
    }
    // Counts all spellings together, because the translation has made them all --dir. Past this
    // check, value("dir") is the only one given.
    if (parser.values(QStringLiteral("dir")).size() > 1) {
        line.error = QStringLiteral("the installation folder is given more than once (%1).")
                         .arg(kFolderSpellings);
        return line;
    }
    if (logs.size() + t.tempLogs > 1) {
        line.error = QStringLiteral("the log is given more than once (%1).").arg(kLogSpellings);
        return line;
    }
    // Reached by "/LOG=", which arrives as --log with an empty value.
    if (logs.size() == 1 && logs.constFirst().isEmpty()) {
        line.error = QStringLiteral("--log needs a file.");
        return line;
    }
    if (t.noCloseApplications && parser.isSet(QStringLiteral("close-running"))) {
        line.error = QStringLiteral(
            "/NOCLOSEAPPLICATIONS and --close-running (/CLOSEAPPLICATIONS) contradict each "
            "other.");
        return line;
    }
    if (parser.isSet(QStringLiteral("all-users")) && parser.isSet(QStringLiteral("current-user"))) {
        line.error = QStringLiteral(
            "--all-users (/ALLUSERS) and --current-user (/CURRENTUSER) contradict each other.");
        return line;
    }
    // Set ahead of the help and version returns, so that those results carry the scope too.
    options.allUsers = parser.isSet(QStringLiteral("all-users"));
    // Help and version come after the checks above, so an unknown option beside --help is still an
    // error. They come before the uninstall and folder checks, which cannot get in their way.
    // Given both, help wins.
    if (parser.isSet(QStringLiteral("help"))) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.action = CommandLine::Action::Version;
        return line;
    }

    // The loop also catches the switches that translate turned into these options, such as
    // /ALLUSERS. Options not named in it, like --silent, --dir, --log, --close-running and
    // --force, are let through.
    if (parser.isSet(QStringLiteral("uninstall"))) {
        // What an installation is made with has nothing to do in a removal.
        // The installation's record says whom it is for.
        for (const char *name :
             {"no-desktop-shortcut", "no-start-menu", "autorun", "launch", "allow-downgrade",
              "all-users", "current-user", "replace-other-installation"}) {
            if (parser.isSet(QString::fromLatin1(name))) {
                line.error = QStringLiteral("--%1 does not go with --uninstall.")
                                 .arg(QString::fromLatin1(name));
                return line;
            }
        }
        // Needs a test of its own, as /NOICONS has no long option for the loop to find.
        if (t.noIcons) {
            line.error = QStringLiteral("/NOICONS does not go with --uninstall.");
            return line;
        }
    }
    // Without --dir installDir is left untouched, which tells an absent folder from a bad one: a
    // bad one returns with the error that checkedInstallDir wrote.
    if (parser.isSet(QStringLiteral("dir"))) {
        options.installDir = checkedInstallDir(parser.value(QStringLiteral("dir")), &line.error);
        if (options.installDir.isEmpty()) {
            return line;
        }
    }
    // Shortcut and start menu are on unless refused, by their own option or by /NOICONS for both;
    // the options after them are off unless asked for.
    options.choices.desktopShortcut =
        !t.noIcons && !parser.isSet(QStringLiteral("no-desktop-shortcut"));
    options.choices.startMenu = !t.noIcons && !parser.isSet(QStringLiteral("no-start-menu"));
    options.choices.autoRun = parser.isSet(QStringLiteral("autorun"));
    options.launch = parser.isSet(QStringLiteral("launch"));
    options.closeRunning = parser.isSet(QStringLiteral("close-running"));
    options.allowDowngrade = parser.isSet(QStringLiteral("allow-downgrade"));
    options.force = parser.isSet(QStringLiteral("force"));
    options.replaceOther = parser.isSet(QStringLiteral("replace-other-installation"));
    options.suppressMessageBoxes = t.suppressMessageBoxes;
    options.acceptedSwitches = t.acceptedSwitches;
    const bool silent = parser.isSet(QStringLiteral("silent"));
    // The last step: only a line that passed all checks gets a working action. --silent picks the
    // windowless variant both of installing and of removing.
    if (parser.isSet(QStringLiteral("uninstall"))) {
        line.action =
            silent ? CommandLine::Action::SilentUninstall : CommandLine::Action::Uninstall;
    } else {
        line.action = silent ? CommandLine::Action::Silent : CommandLine::Action::Wizard;
    }
    return line;
}

// Gives the whole line, program included. The raw line is returned unchanged; without it the words
// are joined again with POSIX shell quoting, so the spacing may differ from what was typed but the
// words are the same.
QString quotedCommandLine(const QStringList &arguments, const QString &givenLine) {
    if (!givenLine.isEmpty()) {
        return givenLine;
    }
    QStringList words;
    for (const QString &arg : arguments) {
        words << shellQuoted(arg);
    }
    return words.join(QLatin1Char(' '));
}

QString argumentsAfterProgram(const QStringList &arguments, const QString &givenLine) {
    if (givenLine.isEmpty()) {
        QStringList words;
        // Skips the program, the first entry; an empty list gives an empty string.
        for (const QString &arg : arguments.mid(1)) {
            words << shellQuoted(arg);
        }
        return words.join(QLatin1Char(' '));
    }
    // Finds the end of the program by the rule nsisFolderStart uses for a quoted one: up to the
    // closing quote, or the whole line if there is none, which leaves no arguments.
    int pos = 0;
    const int n = givenLine.size();
    if (n > 0 && givenLine.at(0) == QLatin1Char('"')) {
        pos = givenLine.indexOf(QLatin1Char('"'), 1);
        pos = pos < 0 ? n : pos + 1;
    } else {
        // An unquoted program ends at the first space or tab.
        while (pos < n && givenLine.at(pos) != QLatin1Char(' ') &&
               givenLine.at(pos) != QLatin1Char('\t')) {
            ++pos;
        }
    }
    // Drops the gap before the first argument only; spacing and quotes further on stay as typed.
    while (pos < n &&
           (givenLine.at(pos) == QLatin1Char(' ') || givenLine.at(pos) == QLatin1Char('\t'))) {
        ++pos;
    }
    return givenLine.mid(pos);
}

// Returns the text and prints nothing. programName goes into the usage line and the install
// examples, while defaults and exit codes are plain text that must be changed along with the
// behaviour they describe.
QString helpText(const QString &programName) {
#ifdef Q_OS_WIN
    const QString innoFolder = QStringLiteral("/DIR=\"D:\\Orvexa\"");
    // Hides the function nsisFolder of this file for the rest of helpText.
    const QString nsisFolder = QStringLiteral("/D=D:\\My Apps\\Orvexa");
    const QString uninstallCopy = QStringLiteral("D:\\Orvexa\\.orvexa_setup\\orvexa_setup.exe");
#else
    const QString innoFolder = QStringLiteral("/DIR=/opt/Orvexa");
    const QString nsisFolder = QStringLiteral("/D=/opt/My Apps/Orvexa");
    const QString uninstallCopy = QStringLiteral("/opt/Orvexa/.orvexa_setup/orvexa_setup");
#endif
    // Asked for before forAllUsers is created, because the same call is made again under that
    // scope for the line about all users. Swapping the two would mix up the folders shown.
    QString defaultFolder = QString::fromStdWString(platform::defaultInstallDir());
    // With no default folder, the text asks for --dir instead of leaving the line blank.
    if (defaultFolder.isEmpty()) {
        defaultFolder = QStringLiteral(
            "（未知的主目录：请用 --dir 指定） / (no home folder is "
            "known: give --dir)");
    }
    // Has to be a named object: a temporary would be gone before the next line makes its call. It
    // lives until the function returns.
    const platform::ScopedInstallScope forAllUsers(platform::InstallScope::AllUsers);
    const QString allUsersFolder = QString::fromStdWString(platform::defaultInstallDir());
    QStringList lines{
        QStringLiteral("Orvexa股票 安装程序 / Orvexa股票 installer"),
        QString(),
        QStringLiteral("用法 / Usage: %1 [选项 / options]").arg(programName),
        QStringLiteral("  不带选项时打开安装向导；不带 --silent 时，选项预设向导。"),
        QStringLiteral("  Without options the wizard opens; without --silent, options preset it."),
        QStringLiteral("  Inno Setup 与 NSIS 的写法同样可用，不分大小写。"),
        QStringLiteral("  Inno Setup's and NSIS's spellings work too, in any case."),
        QString(),
        QStringLiteral("选项 / Options:"),
        QStringLiteral("  --silent                 /S, /SILENT, /VERYSILENT"),
        QStringLiteral("      不显示任何窗口，按默认选项安装"),
        QStringLiteral("      install with no window at all, with the defaults below"),
        QStringLiteral("  --dir DIR                /DIR=DIR, /D=DIR"),
        QStringLiteral("      安装目录 / installation folder"),
        QStringLiteral(
            "      默认为上次安装的目录 / by default the previous installation's folder"),
        QStringLiteral("      首次安装时默认为 / for a first installation by default:"),
        QStringLiteral("        ") + defaultFolder,
        QStringLiteral("      为所有用户安装时 / for all users: ") + allUsersFolder,
        QStringLiteral("      （其他产品为同一位置下以产品名称命名的目录）"),
        QStringLiteral("      (for another product, the folder of its name in the same place)"),
        QStringLiteral("      /D= 必须放在最后，其后的全部内容（含空格）都是目录"),
        QStringLiteral(
            "      /D= comes last: the rest of the line, spaces included, is the folder"),
        QStringLiteral("  --no-desktop-shortcut"),
        QStringLiteral("      不创建桌面快捷方式 / no desktop shortcut"),
        QStringLiteral("  --no-start-menu"),
        QStringLiteral("      不创建开始菜单项 / no start-menu entries"),
        QStringLiteral("  /NOICONS"),
        QStringLiteral("      两者都不创建 / neither a desktop shortcut nor start-menu entries"),
        QStringLiteral("  --autorun"),
        QStringLiteral("      开机自启动 / start the program when the user logs in"),
        QStringLiteral("  --launch"),
        QStringLiteral("      安装完成后启动程序（安装程序随即退出）"),
        QStringLiteral("      start the program when installed (the installer returns at once)"),
        QStringLiteral("  --log FILE               /LOG=FILE"),
        QStringLiteral("      把带时间的日志追加到 FILE / append a time-stamped log to FILE"),
        QStringLiteral("  /LOG"),
        QStringLiteral("      在临时文件夹新建日志 / a new log in the temporary folder:"),
        QStringLiteral("      \"orvexa_setup Log YYYY-MM-DD #NNN.txt\""),
        QStringLiteral("  --close-running          /CLOSEAPPLICATIONS"),
        QStringLiteral("      不询问即关闭从安装目录运行的程序"),
        QStringLiteral("      end programs running from the installation folder without asking"),
        QStringLiteral("  /NOCLOSEAPPLICATIONS"),
        QStringLiteral(
            "      不关闭正在运行的程序（默认） / leave running programs alone (the default)"),
        QStringLiteral("  --allow-downgrade"),
        QStringLiteral("      允许用较旧的版本覆盖已安装的较新版本"),
        QStringLiteral("      install over a newer installed version (refused by default, exit 6)"),
        QStringLiteral("  --uninstall              /UNINSTALL"),
        QStringLiteral("      卸载：由安装目录中 .orvexa_setup 里的维护副本运行，"),
        QStringLiteral("      删除安装的文件和注册项；用户更改或添加的文件保留"),
        QStringLiteral("      remove the installation; run by the maintenance copy the"),
        QStringLiteral("      installation keeps in its .orvexa_setup folder. Files the user"),
        QStringLiteral("      changed or added stay. With --silent, --log, --close-running."),
        QStringLiteral("  --all-users              /ALLUSERS"),
        QStringLiteral("      为本机所有用户安装（需要管理员权限，否则退出码 8）"),
        QStringLiteral("      install for all users of the machine: machine-wide entry,"),
        QStringLiteral("      shortcuts and start at log-in (needs administrator rights, exit 8)"),
        QStringLiteral("  --current-user           /CURRENTUSER"),
        QStringLiteral(
            "      只为当前用户安装（默认） / install for the current user (the default)"),
        QStringLiteral("  --replace-other-installation"),
        QStringLiteral("      先卸载为另一范围（所有用户或当前用户）所做的安装"),
        QStringLiteral("      uninstall the product's installation for the other scope (all"),
        QStringLiteral("      users or the current user) first (refused by default, exit 9)"),
        QStringLiteral("  --force"),
        QStringLiteral("      覆盖另一发行者的同名产品，或安装目录中的另一产品"),
        QStringLiteral("      install over a product of the same name from another publisher,"),
        QStringLiteral("      or over another product in the folder (refused by default, exit 7)"),
        QStringLiteral("  /SUPPRESSMSGBOXES"),
        QStringLiteral("      问题按默认回答：正在运行的程序保留，退出码 2"),
        QStringLiteral(
            "      questions get their default answers: a running program stays (exit 2)"),
        QStringLiteral("  /NORESTART, /SP-"),
        QStringLiteral("      接受，无需处理 / accepted; nothing to do"),
        QStringLiteral("  --version"),
        QStringLiteral("      显示安装包的产品和版本 / print the package's product and version"),
        QStringLiteral("  --help                   /?, /HELP"),
        QStringLiteral("      显示本帮助 / print this help"),
        QString(),
        QStringLiteral("无人值守安装默认创建 / An unattended install creates by default:"),
        QStringLiteral("  安装目录中的程序文件 / the product's files in the installation folder"),
        QStringLiteral("  卸载信息 / the uninstall entry"),
        QStringLiteral("  桌面快捷方式 / a desktop shortcut"),
        QStringLiteral("  开始菜单项 / start-menu entries"),
        QStringLiteral(
            "  不开机自启动，不启动程序 / no start at log-in; the program is not started"),
        QStringLiteral("默认只为当前用户安装：快捷方式、开始菜单项和开机自启动属于"),
        QStringLiteral("运行安装程序的用户；--all-users 则为所有用户。"),
        QStringLiteral("Installs are per user by default: the shortcuts, start-menu entries and"),
        QStringLiteral("start at log-in belong to the user who runs the installer; with"),
        QStringLiteral("--all-users they are every user's."),
        QString(),
        QStringLiteral("退出码 / Exit codes:"),
        QStringLiteral("  0   已安装 / installed"),
        QStringLiteral("  1   安装包或安装失败 / the package or the installation failed"),
        QStringLiteral("  2   程序正在运行 / a running copy of the program is in the way"),
        QStringLiteral("  3   另一个安装正在进行 / another installation of the product is running"),
        QStringLiteral(
            "  6   已安装更新的版本，未降级 / a newer version is installed; no downgrade"),
        QStringLiteral("  7   同名产品来自另一发行者，或目录中是另一产品；未安装（--force）"),
        QStringLiteral("      the product of this name comes from another publisher, or the"),
        QStringLiteral("      folder holds another product; nothing changed (--force)"),
        QStringLiteral("  8   为所有用户安装但没有管理员权限，未安装"),
        QStringLiteral("      --all-users without administrator rights; nothing changed"),
        QStringLiteral("  9   产品已为另一范围安装，未安装（--replace-other-installation）"),
        QStringLiteral("      the product is installed for the other scope (all users or the"),
        QStringLiteral("      current user); nothing changed (--replace-other-installation)"),
        QStringLiteral("  4   安装前关闭了安装向导 / the wizard was closed before installing"),
        QStringLiteral("  5   安装被取消，已还原 / the installation was cancelled and undone"),
        QStringLiteral("  64  命令行错误，或没有显示器打开向导"),
        QStringLiteral("      bad command line, or no display to open the wizard on"),
        QStringLiteral("卸载 (--uninstall) 的退出码 / An uninstall's exit codes:"),
        QStringLiteral(
            "  0 已卸载 / uninstalled; 1 失败 / failed; 2 程序正在运行 / a running copy;"),
        QStringLiteral(
            "  3 另一个安装正在进行 / another run; 4 用户选择不卸载 / the user said no;"),
        QStringLiteral("  5 收到结束信号，未做更改 / ended by a signal before any change;"),
        QStringLiteral("  8 为所有用户的安装需要管理员权限 / an installation for all users"),
        QStringLiteral("  needs administrator rights"),
        QStringLiteral(
            "  被强行结束的卸载由下一次运行完成 / a killed uninstall is finished by the"),
        QStringLiteral("  next run of the uninstall or of an installation"),
        QString(),
        QStringLiteral("示例 / Examples:"),
        QStringLiteral("  Inno Setup:"),
        QStringLiteral("  %1 /VERYSILENT /SUPPRESSMSGBOXES /NORESTART %2 /LOG")
            .arg(programName, innoFolder),
        QStringLiteral("  NSIS:"),
        QStringLiteral("  %1 /S %2").arg(programName, nsisFolder),
        QStringLiteral("  卸载 / Uninstall (the entry's QuietUninstallString):"),
        QStringLiteral("  \"%1\" --uninstall --silent").arg(uninstallCopy),
    };
    // join puts breaks only between lines, so the last one is added by hand.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
