// The command-line reader on its own: every spelling administrators give
// Inno Setup and NSIS installers, the long options, faults, the rest of a
// Windows command line after /D=, the help text and the log's quoting.
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "installer/app/command_line.h"

namespace {

using Action = CommandLine::Action;

// The reader expects the program's name as the first argument, so it is put in front here and the
// cases list only what follows it. With givenLine left out, the arguments alone decide.
CommandLine parse(const QStringList &arguments, const QString &givenLine = QString()) {
    return parseCommandLine(QStringList{QStringLiteral("orvexa_setup")} + arguments, givenLine);
}

// Folders are expected with the separators of the system the tests run on: unchanged on Linux,
// with backslashes on Windows.
QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// The initial values describe a plain silent installation, so a case sets only what its switches
// change. A new option needs a field here and a comparison in the loop below, or no case will
// notice it.
struct Expected {
    Action action = Action::Silent;
    QString dir;
    bool desktop = true;
    bool menu = true;
    bool autoRun = false;
    bool closeRunning = false;
    QString log;
    bool logInTemp = false;
    bool suppress = false;
    QStringList accepted;
    bool allUsers = false;
    bool replaceOther = false;
};

TEST(CommandLine, EverySpellingMeansWhatItsInstallerMeans) {
    struct Case {
        const char *what;
        QStringList args;
        Expected expected;
    };
    // These are the results the cases share. Several spellings point to the same object, which is
    // how the test states that they mean the same.
    Expected wizard;
    wizard.action = Action::Wizard;
    Expected gnu;
    gnu.dir = native("/opt/奥维 Orvexa");
    gnu.log = "/var/log/setup.log";
    Expected inno;
    inno.dir = native("/opt/My Apps/Orvexa");
    inno.logInTemp = true;
    inno.suppress = true;
    // Switches that are merely accepted are handed back as they were typed, letter case included.
    // This is the only difference between the result for upper case and the one for lower case
    // below.
    inno.accepted = QStringList{"/NORESTART", "/SP-"};
    Expected innoLower = inno;
    innoLower.accepted = QStringList{"/norestart", "/sp-"};
    Expected nsis;
    nsis.dir = native("/opt/My Apps/奥维 Orvexa");
    Expected noIcons;
    noIcons.desktop = noIcons.menu = false;
    Expected closing;
    closing.closeRunning = true;
    // Saying the same thing several times is no fault, whether in one style or mixed. Only a
    // second folder or a second log is one, as the next test shows.
    Expected repeated;
    repeated.dir = native("/opt/x");
    repeated.desktop = repeated.menu = false;
    repeated.autoRun = repeated.closeRunning = true;
    Expected preset;
    preset.action = Action::Wizard;
    preset.dir = native("/opt/x");
    preset.desktop = false;
    preset.menu = false;
    preset.suppress = true;  // kept, for the wizard to say that it ignores it
    // "--log" takes the next argument whatever it looks like, so "/LOG=x" becomes the name of the
    // file and does not ask for a second log.
    Expected slashLog;       // the value of --log is never read as a switch
    slashLog.log = "/LOG=x";
    Expected help;
    help.action = Action::Help;
    Expected uninstall;
    uninstall.action = Action::Uninstall;
    Expected allUsers;
    allUsers.allUsers = true;
    Expected replacing;
    replacing.replaceOther = true;
    Expected quietUninstall;
    // "--uninstall" alone asks first and is an action of its own; together with a silent switch it
    // becomes this one.
    quietUninstall.action = Action::SilentUninstall;
    quietUninstall.closeRunning = true;
    quietUninstall.logInTemp = true;

    // In the NSIS case split by the shell, "/D=/opt/My", "Apps/奥维" and "Orvexa" are joined again
    // with one space each and give "/opt/My Apps/奥维 Orvexa", the same folder as in the case with a
    // single argument.
    const Case cases[] = {
        {"nothing: the wizard", {}, wizard},
        {"long options",
         {"--silent", "--dir", "/opt/奥维 Orvexa", "--log=/var/log/setup.log"},
         gnu},
        {"one dash", {"-silent", "-dir", "/opt/奥维 Orvexa", "-log", "/var/log/setup.log"}, gnu},
        {"Inno Setup",
         {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-", "/DIR=/opt/My Apps/Orvexa",
          "/LOG"},
         inno},
        {"Inno Setup, lower case",
         {"/verysilent", "/suppressmsgboxes", "/norestart", "/sp-", "/dir=/opt/My Apps/Orvexa",
          "/log"},
         innoLower},
        {"NSIS, the folder split by the shell", {"/S", "/D=/opt/My", "Apps/奥维", "Orvexa"}, nsis},
        {"NSIS, the folder in one argument", {"/S", "/D=/opt/My Apps/奥维 Orvexa"}, nsis},
        {"NSIS, lower case", {"/s", "/d=/opt/My Apps/奥维 Orvexa"}, nsis},
        {"/SILENT /NOICONS", {"/SILENT", "/NOICONS"}, noIcons},
        {"/CLOSEAPPLICATIONS", {"/S", "/CLOSEAPPLICATIONS"}, closing},
        {"repeated and mixed switches",
         {"/S", "--silent", "/VERYSILENT", "/NOICONS", "--no-start-menu", "--autorun",
          "/CLOSEAPPLICATIONS", "--close-running", "/DIR=/opt/x"},
         repeated},
        {"without a silent switch the options preset the wizard",
         {"/DIR=/opt/x", "/NOICONS", "/SUPPRESSMSGBOXES"},
         preset},
        {"a log named like a switch", {"--silent", "--log", "/LOG=x"}, slashLog},
        {"/?", {"/?"}, help},
        {"/HELP", {"/help"}, help},
        {"-h", {"-h"}, help},
        {"--uninstall: asks first", {"--uninstall"}, uninstall},
        {"/UNINSTALL", {"/Uninstall"}, uninstall},
        {"/ALLUSERS", {"/VERYSILENT", "/ALLUSERS"}, allUsers},
        {"--all-users, repeated", {"--silent", "--all-users", "/allusers"}, allUsers},
        {"/CURRENTUSER: the default", {"/S", "/CURRENTUSER", "--current-user"}, Expected()},
        {"replacing the other scope's installation",
         {"--silent", "--replace-other-installation"},
         replacing},
        {"a quiet uninstall, Inno Setup's way",
         {"/UNINSTALL", "/VERYSILENT", "/CLOSEAPPLICATIONS", "/LOG"},
         quietUninstall},
        {"a quiet uninstall, the entry's way",
         {"--uninstall", "--silent", "--close-running", "/LOG"},
         quietUninstall},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine line = parse(c.args);
        const Expected &e = c.expected;
        // The action is asserted, because after a wrong one the options describe something else
        // and comparing them would only add noise. The reader's own message is printed as the
        // reason.
        ASSERT_EQ(line.action, e.action) << line.error.toStdString();
        EXPECT_EQ(line.error, QString());
        // For a request for help only the action and the empty error are checked; the options are
        // left open.
        if (e.action == Action::Help) {
            continue;
        }
        EXPECT_EQ(line.options.installDir, e.dir);
        EXPECT_EQ(line.options.choices.desktopShortcut, e.desktop);
        EXPECT_EQ(line.options.choices.startMenu, e.menu);
        EXPECT_EQ(line.options.choices.autoRun, e.autoRun);
        EXPECT_EQ(line.options.closeRunning, e.closeRunning);
        EXPECT_EQ(line.options.logFile, e.log);
        EXPECT_EQ(line.options.logInTemp, e.logInTemp);
        EXPECT_EQ(line.options.suppressMessageBoxes, e.suppress);
        EXPECT_EQ(line.options.acceptedSwitches, e.accepted);
        EXPECT_EQ(line.options.allUsers, e.allUsers);
        EXPECT_EQ(line.options.replaceOther, e.replaceOther);
    }
}

TEST(CommandLine, FaultsAreNamedAndTheLogIsKeptWhereItIsSound) {
    // said is a piece of the message that names the culprit. log and logInTemp hold what must
    // survive of the log's settings although the line as a whole is refused.
    struct Case {
        const char *what;
        QStringList args;
        const char *said;
        QString log;  // the log the reason still goes to
        bool logInTemp;
    };
    // Reading goes on after a fault: in the first case "/FOO" comes before "/LOG=/tmp/a.log", and
    // the log is still expected. With two logs neither is kept, since nothing says which one was
    // meant. A "/LOG" that stands after "/D=" does not count as a log either.
    const Case cases[] = {
        {"unknown switch",
         {"/VERYSILENT", "/FOO", "/LOG=/tmp/a.log"},
         "'/FOO'",
         "/tmp/a.log",
         false},
        {"unknown switch with a value", {"/S", "/TYPE=full", "/LOG"}, "'/TYPE=full'", "", true},
        {"a switch given a value it has none of", {"/S=1"}, "'/S=1'", "", false},
        {"/D without =", {"/S", "/D", "/opt/x"}, "'/D'", "", false},
        {"unknown long option",
         {"--silent", "--dri", "/opt/x", "--log", "/tmp/a.log"},
         "dri",
         "/tmp/a.log",
         false},
        {"a value missing", {"--silent", "--dir"}, "dir", "", false},
        {"a stray argument", {"--silent", "/opt/x"}, "Unexpected argument '/opt/x'", "", false},
        {"/D= before other switches", {"/S", "/D=/opt/x", "/LOG"}, "/D= must come last", "", false},
        {"/D= before a long option",
         {"/S", "/D=/opt/x", "--autorun"},
         "--autorun follows it",
         "",
         false},
        {"two folders", {"/DIR=/opt/a", "/D=/opt/b"}, "folder is given more than once", "", false},
        {"two folders, long", {"--dir", "/opt/a", "--dir=/opt/b"}, "more than once", "", false},
        {"an empty folder", {"/S", "/DIR="}, "folder is missing", "", false},
        {"an empty NSIS folder", {"/S", "/D="}, "folder is missing", "", false},
        {"two logs",
         {"/S", "/LOG", "--log", "/tmp/a.log"},
         "log is given more than once",
         "",
         false},
        {"an empty log", {"/S", "/LOG="}, "--log needs a file", "", false},
        {"close and do not close",
         {"/S", "/CLOSEAPPLICATIONS", "/NOCLOSEAPPLICATIONS", "--log", "/tmp/a.log"},
         "contradict",
         "/tmp/a.log",
         false},
        {"the root as folder", {"/S", "/DIR=/"}, "root", "", false},
        {"an install's choice in an uninstall",
         {"--uninstall", "--silent", "--autorun"},
         "--autorun does not go with --uninstall",
         "",
         false},
        {"/NOICONS in an uninstall", {"/UNINSTALL", "/NOICONS"}, "/NOICONS", "", false},
        {"both scopes", {"/S", "/ALLUSERS", "--current-user"}, "contradict", "", false},
        {"a scope in an uninstall",
         {"--uninstall", "--silent", "/ALLUSERS"},
         "--all-users does not go with --uninstall",
         "",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine line = parse(c.args);
        // All cases are checked with EXPECT, so one wrong message does not hide the results of the
        // others.
        EXPECT_EQ(line.action, Action::Error);
        EXPECT_TRUE(line.error.contains(QString::fromUtf8(c.said))) << line.error.toStdString();
        // The message must fit on one line, whatever argument it quotes.
        EXPECT_FALSE(line.error.contains('\n'));
        EXPECT_EQ(line.options.logFile, c.log);
        EXPECT_EQ(line.options.logInTemp, c.logInTemp);
    }
}

// Windows hands a program one command line; NSIS takes everything after
// "/D=" from it, spacing included, where the arguments have lost it.
TEST(CommandLine, NsisFolderIsTheRestOfTheGivenLine) {
    // args is what the program receives after splitting, given is the line as it was typed, and
    // dir is what has to come out of the two together.
    struct Case {
        const char *what;
        QStringList args;
        QString given;
        QString dir;
    };
    // In the first case the arguments could only give "/opt/My Apps" with one space, while the
    // line still has both. In the third, the first "/D=" stands inside a quoted argument, and a
    // plain search for it would return the wrong folder. In the last, the whole switch is quoted,
    // so the rest of the line would end in a stray quote and the arguments are used instead.
    const Case cases[] = {
        {"two spaces kept, trailing space dropped",
         {"/S", "/D=/opt/My", "Apps"},
         "/tmp/orvexa_setup /S /D=/opt/My  Apps  ",
         "/opt/My  Apps"},
        {"a quoted program path with spaces",
         {"/S", "/D=/opt/x", "y"},
         "\"/tmp/dl dir/orvexa_setup\" /S   /d=/opt/x y",
         "/opt/x y"},
        {"a quoted argument before holds /D= of its own",
         {"--log", "/tmp/a /D=b", "/S", "/D=/opt/z"},
         "orvexa_setup --log \"/tmp/a /D=b\" /S /D=/opt/z",
         "/opt/z"},
        {"quotes around the whole folder are forgiven",
         {"/S", "/D=/opt/q r"},
         "orvexa_setup /S /D=\"/opt/q r\"",
         "/opt/q r"},
        {"a quoted /D= argument: the arguments decide",
         {"/S", "/D=/opt/q r"},
         "orvexa_setup /S \"/D=/opt/q r\"",
         "/opt/q r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine line = parse(c.args, c.given);
        ASSERT_EQ(line.action, Action::Silent) << line.error.toStdString();
        EXPECT_EQ(line.options.installDir, native(c.dir));
    }
}

// Columns a terminal gives a character: two for the wide East Asian ones.
int columns(const QString &line) {
    // Used to hold the help text to the width of a terminal, where the number of characters is not
    // enough: "已安装 / installed" has 15 characters but takes 18 columns, because the first three
    // count double.
    int width = 0;
    // toUcs4 gives whole code points. Going through the QString itself would count a character
    // beyond 0xFFFF twice, once for each half of its surrogate pair.
    for (const uint c : line.toUcs4()) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6);
        width += wide ? 2 : 1;
    }
    return width;
}

// The text is checked as a reader sees it, line by line: its width, the phrases that must be
// there, and the examples, which are fed back to the reader of the command line.
TEST(CommandLine, HelpSaysWhatAnAdministratorNeedsInWholeLines) {
    const QString help = helpText("orvexa_setup");
    const QStringList lines = help.split('\n');
    // Computed in the same way as the folder the help is expected to show. Its length depends on
    // the machine, which is why the line that holds it is exempt from the width limit.
    const QString defaultFolder = QDir::toNativeSeparators(QDir::homePath() + "/Orvexa");
    QStringList examples;
    for (const QString &line : lines) {
        // Two spaces and the program's name at the start of a line mark an example. Examples are
        // collected here and are not held to 80 columns, since a command cannot be broken without
        // changing it.
        if (line.startsWith("  orvexa_setup ")) {
            examples << line.trimmed();
        } else if (line != "        " + defaultFolder) {  // a path stands alone
            EXPECT_LE(columns(line), 80) << line.toStdString();
        }
    }
    // Each phrase stands whole on one line.
    for (const QString &phrase :
         {QString("--silent                 /S, /SILENT, /VERYSILENT"),
          QString("--dir DIR                /DIR=DIR, /D=DIR"),
          QString("/D= comes last"),
          QString("by default the previous installation's folder"),
          QString("for a first installation by default:"),
          "        " + defaultFolder,
          QString("--log FILE               /LOG=FILE"),
          QString("orvexa_setup Log YYYY-MM-DD #NNN.txt"),
          QString("--close-running          /CLOSEAPPLICATIONS"),
          QString("/NOCLOSEAPPLICATIONS"),
          QString("/SUPPRESSMSGBOXES"),
          QString("/NORESTART, /SP-"),
          QString("/NOICONS"),
          QString("--no-desktop-shortcut"),
          QString("--no-start-menu"),
          QString("--autorun"),
          QString("--launch"),
          QString("--version"),
          QString("--help                   /?, /HELP"),
          QString("--uninstall              /UNINSTALL"),
          QString("--all-users              /ALLUSERS"),
          QString("--current-user           /CURRENTUSER"),
          QString("--replace-other-installation"),
          QString("8   为所有用户安装但没有管理员权限"),
          QString("9   产品已为另一范围安装"),
          QString("An uninstall's exit codes"),
          QString("the uninstall entry"),
          QString("a desktop shortcut"),
          QString("start-menu entries"),
          QString("the program is not started"),
          QString("Installs are per user"),
          QString("0   已安装 / installed"),
          QString("1   安装包或安装失败 / the package or the installation failed"),
          QString("2   程序正在运行 / a running copy of the program is in the way"),
          QString("3   另一个安装正在进行 / another installation of the product is running"),
          QString("64  命令行错误")}) {
        // The phrases include the runs of spaces between the two columns, so moving the column of
        // switches in the help fails here too.
        bool found = false;
        for (const QString &line : lines) {
            found = found || line.contains(phrase);
        }
        EXPECT_TRUE(found) << phrase.toStdString() << "\n" << help.toStdString();
    }
    // The two examples are lines the installer takes as they stand.
    ASSERT_EQ(examples.size(), 2) << help.toStdString();
    // The order of the examples matters from here on: the first is in the style of Inno Setup, the
    // second in that of NSIS.
    EXPECT_TRUE(examples[0].contains("/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR="));
    EXPECT_TRUE(examples[1].contains(" /S /D="));
    for (const QString &example : examples) {
        SCOPED_TRACE(example.toStdString());
        // Splitting at each space knows nothing of quotes, so the first example has to do without
        // a folder that needs them.
        const CommandLine line = parseCommandLine(example.split(' '));
        EXPECT_EQ(line.action, Action::Silent) << line.error.toStdString();
    }
    // The folder in the second example contains a space and arrives here in two pieces. It comes
    // out whole only because everything after "/D=" is joined again.
    EXPECT_EQ(parseCommandLine(examples[1].split(' ')).options.installDir,
              native("/opt/My Apps/Orvexa"));
}

TEST(CommandLine, TheLogQuotesTheCommandLine) {
    // Plain arguments stay bare; a space, an apostrophe, a backslash or an empty argument leads to
    // single quotes. An apostrophe cannot stand inside single quotes, so they are closed, an
    // escaped one is added and they are opened again: it's becomes 'it'\''s'. An empty argument
    // must be written as '' or it would vanish from the line.
    EXPECT_EQ(
        quotedCommandLine(
            {"/tmp/orvexa_setup", "--dir", "/opt/奥维 Orvexa", "it's", "", "/D=C:\\x"}, QString()),
        QString("/tmp/orvexa_setup --dir '/opt/奥维 Orvexa' 'it'\\''s' '' '/D=C:\\x'"));
    // Where the system keeps the line as given, that is what is logged.
    EXPECT_EQ(quotedCommandLine({"setup.exe", "/S"}, "\"C:\\dl\\setup.exe\"  /S"),
              QString("\"C:\\dl\\setup.exe\"  /S"));
}

}  // namespace

// The wizard started again elevated gets the arguments exactly as given.
TEST(CommandLine, ArgumentsAfterTheProgramKeepTheirSpacing) {
    // The program's name ends at its closing quote, even with no space after it as in the second
    // case, or at the first space if it is not quoted. Spaces directly after it are dropped, while
    // those further on stay, such as the two in "My  Apps", because they may belong to a folder
    // after "/D=". A line with nothing but the program gives an empty string.
    const struct {
        const char *given;
        const char *arguments;
    } cases[] = {
        {R"("C:\My Apps\orvexa_setup.exe" /ALLUSERS /D=C:\My  Apps\Orvexa)",
         R"(/ALLUSERS /D=C:\My  Apps\Orvexa)"},
        {R"("C:\a b\setup.exe"/ALLUSERS)", "/ALLUSERS"},
        {"setup.exe   --all-users \"--dir=C:\\x y\"", "--all-users \"--dir=C:\\x y\""},
        {"setup.exe", ""},
    };
    for (const auto &c : cases) {
        // The list of arguments is empty on purpose: where there is a given line, the result must
        // come from that line alone.
        EXPECT_EQ(argumentsAfterProgram({}, QString::fromUtf8(c.given)),
                  QString::fromUtf8(c.arguments))
            << c.given;
    }
    // Without a given line (Linux), each argument quoted for a shell.
    EXPECT_EQ(
        argumentsAfterProgram({"orvexa_setup", "--all-users", "--dir", "/opt/奥维 x"}, QString()),
        "--all-users --dir '/opt/奥维 x'");
}
