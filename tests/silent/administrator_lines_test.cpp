// The command lines administrators write, through the real orvexa_setup with
// no display: Inno Setup's and NSIS's spellings, spaces and Chinese in the
// folder, repeated, conflicting and unknown switches, each with its exit
// code, files, entries and log; --launch; running copies; the wizard asked
// for where no window can open. Each case has its own home, XDG folders and
// temporary folder.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/desktop_entry_check.h"
#include "support/file_tree.h"
#include "support/package_builder.h"
#include "support/wait_for.h"
#include "tools/package_writer.h"

using testsupport::filesBelow;
using testsupport::readAll;
using testsupport::readDesktopEntry;

namespace {

using testsupport::writeFile;

// Both paths are string macros that must be defined when this file is compiled. kSetup goes into
// the package as its program; kSleeper is copied to wherever a test needs a running process.
const QString kSetup = QStringLiteral(ORV_SETUP_PATH);
const QString kSleeper = QStringLiteral(ORV_SLEEPER_PATH);

// Empty lines are dropped, so the newline ending a log adds no empty entry and last() is its final
// line of text. A log without text gives an empty list, on which first() and last() must not be
// called.
QStringList linesOf(const QString &path) {
    return QString::fromUtf8(readAll(path)).split('\n', Qt::SkipEmptyParts);
}

// True when some line of lines contains text.
bool says(const QStringList &lines, const QString &text) {
    for (const QString &line : lines) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

// What a /proc link names, as the kernel gives it ("pipe:[1234]" too).
QString linkTarget(const QString &link) {
    char target[4096];
    // readlink writes no terminating zero, so the text is built from the returned length. A
    // failure returns -1 and ends as an empty string.
    const ssize_t length = readlink(QFile::encodeName(link).constData(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, static_cast<int>(length))) : QString();
}

// The logs a run made in the temporary folder (its work files aside).
QStringList logsIn(const QString &folder) {
    // Sorted by name, so the zero-padded numbers of one day's logs come out in counting order.
    return QDir(folder).entryList({"orvexa_setup Log *"}, QDir::Files, QDir::Name);
}

bool isRunning(qint64 pid) {
    // Signal 0 delivers nothing and only asks whether the process exists. The check for a positive
    // id matters because kill takes 0 and negative values as process groups. An ended process
    // still answers until its parent collects it; its stat line then reads like "123 (sleep) Z 1",
    // which counts as not running.
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0 &&
           !readAll(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z ");
}

template <typename Condition>
bool waitUntil(Condition condition) {
    return testsupport::waitFor(20000, condition);
}

struct Outcome {
    // Stays -1 when the run timed out, crashed or never started. A program that ends normally
    // reports 0 to 255, so no comparison in the tests can mistake the two.
    int exitCode = -1;
    QString out;
    QString err;
};

// One package is built for the whole suite and only read afterwards, while each test gets a new
// object with its own tmp. Tests start the package through run() and then compare exit code,
// streams, files below tmp and log lines. Processes they leave behind are noted in sleepers or
// started, so that TearDown can end them.
class AdministratorLines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Must come first: package() and the product folder both take their paths from this
        // object.
        packages = new QTemporaryDir;
        const QString product = packages->path() + "/product";
        // The main program notes its process id where it runs and stays
        // running for a while, as the terminal would.
        writeFile(product + "/orvexa.exe", "#!/bin/sh\necho $$ > started.txt\nexec sleep 60\n",
                  true);
        writeFile(product + "/UnInstall.exe", "#!/bin/sh\nexit 0\n", true);
        // A Chinese folder and file name in the product put such names through packing and
        // installing as well.
        writeFile(product + "/数据/行情.dat", "quotes");
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(QColor(20, 20, 180));
        ASSERT_TRUE(icon.save(product + "/install.ico", "ICO"));
        ASSERT_TRUE(icon.save(product + "/unInstall.ico", "ICO"));
        QString error;
        // The package is written next to the product folder, so both go away with the same
        // temporary folder.
        PackageInput input{kSetup, product, testsupport::exampleInfo(), package()};
        ASSERT_TRUE(writePackage(input, nullptr, &error)) << error.toStdString();
    }
    static void TearDownTestSuite() {
        // Deleting the object removes the folder with the package, so no test may run after this.
        delete packages;
        packages = nullptr;
    }
    static QString package() { return packages->path() + "/orvexa_setup.exe"; }

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        reset();
    }
    // Runs before the destructor of tmp deletes the folder, so the programs started from there are
    // ended first.
    void TearDown() override {
        for (qint64 pid : started) {
            kill(static_cast<pid_t>(pid), SIGKILL);
        }
        for (QProcess *process : sleepers) {
            process->kill();
            // The process is collected before its QProcess is deleted; deleting one that still
            // runs would make Qt warn and kill it itself.
            process->waitForFinished();
            delete process;
        }
    }

    // A fresh home, temporary folder and log folder; no installation.
    void reset() {
        // Removing a folder that does not exist counts as success, so the first call from SetUp
        // works too. "apps" is not made again below: after a reset the installer has to create the
        // whole path to its folder.
        for (const QString &gone : {home(), tempDir(), tmp.path() + "/apps", logDir()}) {
            QDir(gone).removeRecursively();
        }
        QDir().mkpath(home() + "/Desktop");
        QDir().mkpath(tempDir());
        QDir().mkpath(logDir());
    }

    QString home() const { return tmp.path() + "/home"; }
    QString tempDir() const { return tmp.path() + "/tmp"; }
    QString logDir() const { return tmp.path() + "/logs"; }
    // The space and the Chinese characters are deliberate. They force quoting in the logged
    // command line and make "/D=@words" fall into two arguments.
    QString dir() const { return tmp.path() + "/apps/奥维 Orvexa"; }
    QString logFile() const { return logDir() + "/install.log"; }
    QString config() const { return home() + "/.config"; }
    QString data() const { return home() + "/.local/share"; }
    QString desktopFile() const { return home() + "/Desktop/Orvexa股票金融终端.desktop"; }
    QString menuFolder() const { return data() + "/applications/Orvexa股票"; }
    QString autostartFile() const { return config() + "/autostart/orvexa.exe.desktop"; }
    QString iniFile() const { return config() + "/orvexa_setup/Orvexa股票.ini"; }
    QString tempLog(int number) const {
        // The number is padded to three digits: 1 gives "#001", 12 gives "#012".
        return tempDir() + QStringLiteral("/orvexa_setup Log %1 #%2.txt")
                               .arg(QDate::currentDate().toString("yyyy-MM-dd"))
                               .arg(number, 3, 10, QLatin1Char('0'));
    }

    QProcessEnvironment environment() const {
        // Starts from the caller's environment so that PATH and the like remain, then replaces
        // what decides about displays and places to write.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too: a value such as "offscreen" would let the wizard start without
        // a display, and the rows that expect a refusal would fail.
        for (const char *gone : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
            env.remove(gone);
        }
        env.insert("HOME", home());
        env.insert("XDG_CONFIG_HOME", config());
        env.insert("XDG_DATA_HOME", data());
        env.insert("XDG_CACHE_HOME", home() + "/.cache");
        // Logs without a given file name are looked for here, through tempDir(), instead of in the
        // machine's shared temporary folder.
        env.insert("TMPDIR", tempDir());
        return env;
    }

    // "@dir", "@log" and "@home" stand for the case's places; "/D=@words"
    // is the folder after /D= split at its spaces, as a shell passes an
    // unquoted NSIS line.
    QStringList expand(const QStringList &arguments, const QString &folder) const {
        QStringList args;
        // Taken by value because replace() below changes the string in place, and the rows' own
        // lists must keep their placeholders.
        for (QString arg : arguments) {
            if (arg == "/D=@words") {
                // With the folder "/t/apps/奥维 Orvexa" the result is two arguments, "/D=/t/apps/奥维"
                // and "Orvexa". Empty words are kept, so joining the arguments with single spaces
                // gives back the exact folder.
                const QStringList words = folder.split(' ');
                args << "/D=" + words.first() << words.mid(1);
                continue;
            }
            // Placeholders may stand anywhere in an argument: "/LOG=@home/no/such/x.log" becomes a
            // path below the case's home.
            args << arg.replace("@dir", folder).replace("@log", logFile()).replace("@home", home());
        }
        return args;
    }

    // package() can be a default argument because it is static. dir() needs the object, so an
    // empty folder stands for it and is resolved in the body.
    Outcome run(const QStringList &arguments, const QString &program = package(),
                const QString &folder = QString()) {
        QProcess setup;
        setup.setProcessEnvironment(environment());
        // A file written to a relative path would land directly below tmp, where everything()
        // would show it.
        setup.setWorkingDirectory(tmp.path());
        setup.start(program, expand(arguments, folder.isEmpty() ? dir() : folder));
        Outcome result;
        // waitForFinished is also false when the program could not be started, so the one branch
        // covers a failed start, a timeout and a crash.
        if (!setup.waitForFinished(120000) || setup.exitStatus() != QProcess::NormalExit) {
            setup.kill();
            setup.waitForFinished();
            // ADD_FAILURE is used since the fatal assertions cannot stand in a function that
            // returns a value. The test goes on with exit code -1.
            ADD_FAILURE() << "orvexa_setup did not end normally: "
                          << setup.errorString().toStdString();
            return result;
        }
        result.exitCode = setup.exitCode();
        result.out = QString::fromUtf8(setup.readAllStandardOutput());
        result.err = QString::fromUtf8(setup.readAllStandardError());
        return result;
    }

    // A copy of the sleeping stand-in at path, running; returns its id.
    qint64 startCopy(const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(kSleeper, path));
        auto *process = new QProcess;
        // Noted before the start, so TearDown deletes the object even when a check below fails.
        sleepers << process;
        process->start(path, QStringList());
        EXPECT_TRUE(process->waitForStarted());
        // Running once its exe link names the copy.
        EXPECT_TRUE(waitUntil([&] {
            return QFileInfo(QStringLiteral("/proc/%1/exe").arg(process->processId()))
                       .symLinkTarget() == path;
        }));
        return process->processId();
    }

    // Everything a run could change, the logs aside.
    QMap<QString, QByteArray> everything() const {
        // Maps each file's path relative to tmp to its content. Comparing two such maps shows
        // files added, removed or altered, but not changed permissions or times. The "tmp/" folder
        // is left out along with the logs because runs put work files there.
        QMap<QString, QByteArray> all;
        for (const QString &file : filesBelow(tmp.path())) {
            if (!file.startsWith("logs/") && !file.startsWith("tmp/")) {
                all.insert(file, readAll(tmp.path() + '/' + file));
            }
        }
        return all;
    }

    static QTemporaryDir *packages;
    QTemporaryDir tmp;
    // Children of the test itself, owned here and deleted in TearDown.
    QList<QProcess *> sleepers;
    // Ids of programs the installer launched. The test has no QProcess for them, so they can be
    // ended only by id.
    QList<qint64> started;
};

QTemporaryDir *AdministratorLines::packages = nullptr;

TEST_F(AdministratorLines, EachLineInstallsAsItsInstallerWould) {
    // Where the row's log is expected: nowhere, in the file named by @log, or in the temporary
    // folder under a generated name.
    enum LogAt { NoLog, LogFile, TempLog };
    struct Row {
        const char *what;
        QStringList args;
        bool desktop;
        bool menu;
        bool autostart;
        LogAt logAt;
        QStringList logSays;
    };
    // The expected texts show the quoting in the log: dir() contains a space and stands in single
    // quotes, logFile() stands bare. In the repeated row several spellings ask for the same thing
    // and must add up to one choice without a conflict, and "-log" with one dash counts as
    // "--log". Both spellings of /NOICONS leave out the desktop shortcut as well as the menu.
    const Row rows[] = {
        {"long options",
         {"--silent", "--dir", "@dir", "--log", "@log"},
         true,
         true,
         false,
         LogFile,
         {"orvexa_setup command line: " + package() + " --silent --dir '" + dir() + "' --log " +
          logFile()}},
        {"Inno Setup",
         {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-", "/DIR=@dir", "/LOG"},
         true,
         true,
         false,
         TempLog,
         {"'/DIR=" + dir() + "' /LOG", "accepted with nothing to do: /NORESTART /SP-",
          "/SUPPRESSMSGBOXES: every question gets its default answer"}},
        {"Inno Setup, lower case, no icons",
         {"/silent", "/noicons", "/dir=@dir", "/log=@log"},
         false,
         false,
         false,
         LogFile,
         {"desktop shortcut no, start-menu entries no"}},
        {"NSIS, the folder unquoted after /D=", {"/S", "/D=@words"}, true, true, false, NoLog, {}},
        {"NSIS, the folder in one argument", {"/S", "/D=@dir"}, true, true, false, NoLog, {}},
        {"repeated and mixed switches",
         {"/S", "--silent", "/VERYSILENT", "--no-start-menu", "/NOICONS", "--autorun",
          "/CLOSEAPPLICATIONS", "--close-running", "--dir=@dir", "-log", "@log"},
         false,
         false,
         true,
         LogFile,
         {"autorun yes, launch no, close running copies yes"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Needed per row: the first row leaves a desktop shortcut and menu entries, which would
        // fail the third row, where none may exist.
        reset();
        const Outcome r = run(row.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());

        EXPECT_TRUE(QFileInfo(dir() + "/orvexa.exe").isExecutable());
        EXPECT_TRUE(QString::fromUtf8(readAll(iniFile())).contains("InstallPath=" + dir()));
        EXPECT_EQ(QFileInfo::exists(desktopFile()), row.desktop);
        EXPECT_EQ(QFileInfo::exists(menuFolder()), row.menu);
        EXPECT_EQ(QFileInfo::exists(autostartFile()), row.autostart);
        if (row.menu) {
            for (const QString &entry : {QString("/Orvexa股票金融终端.desktop"),
                                         QString("/卸载Orvexa股票金融终端.desktop")}) {
                EXPECT_EQ(readDesktopEntry(menuFolder() + entry).value("Categories"),
                          QString("Office;Finance;"));
                EXPECT_EQ(testsupport::desktopFileProblems(menuFolder() + entry), QString());
            }
        }
        if (row.desktop) {
            // Unlike the menu entries, the desktop shortcut carries no category. A null and an
            // empty QString compare equal, so a missing key and an empty one both pass.
            EXPECT_EQ(readDesktopEntry(desktopFile()).value("Categories"), QString());
        }

        EXPECT_EQ(QFileInfo::exists(logFile()), row.logAt == LogFile);
        // Compares the whole list, so a second log, or any log in a row that asks for none there,
        // fails too. The number is 1 because reset() emptied the folder.
        EXPECT_EQ(logsIn(tempDir()), row.logAt == TempLog
                                         ? QStringList{QFileInfo(tempLog(1)).fileName()}
                                         : QStringList());
        if (row.logAt != NoLog) {
            const QStringList log = linesOf(row.logAt == LogFile ? logFile() : tempLog(1));
            for (const QString &said : row.logSays) {
                EXPECT_TRUE(says(log, said)) << said.toStdString();
            }
            EXPECT_TRUE(says(log, "running copies: none"));
            // Guards last() below, which may not be called on an empty list.
            ASSERT_FALSE(log.isEmpty());
            // The outcome has to be the final line, so nothing may be logged after it.
            EXPECT_TRUE(log.last().contains("outcome: exit 0: 已安装到 " + dir()))
                << log.last().toStdString();
        }
    }
}

TEST_F(AdministratorLines, ABadLineChangesNothingAndItsLogSaysWhy) {
    // Installs first, so that the bad lines meet an existing installation they could damage. The
    // shortcut made here also serves the row that uses a file as a folder in the log's path. No
    // log is asked for, so none exists yet.
    ASSERT_EQ(run({"--silent", "--dir", "@dir"}).exitCode, 0);
    struct Row {
        const char *what;
        QStringList args;
        QStringList errSays;
        bool logged;  // the reason is in the log file as well
    };
    // In the rows where logged is false, either no usable log is asked for or the log switch is
    // part of the trouble: it is given twice, follows /D=, or names a path that cannot be written.
    // In the others the log is known although the line as a whole is refused, so the reason has to
    // reach it. Some rows expect the message in Chinese and in English, both within the same
    // single line.
    const Row rows[] = {
        {"an unknown switch", {"/VERYSILENT", "/FOO", "/DIR=@dir", "/LOG=@log"}, {"'/FOO'"}, true},
        {"an unknown long option", {"--silent", "--dri", "@dir", "--log", "@log"}, {"dri"}, true},
        {"/D= before other switches",
         {"/S", "/D=@dir", "/LOG=@log"},
         {"/D= must come last"},
         false},
        {"two folders", {"/S", "/DIR=@dir", "--dir", "@home/x"}, {"more than once"}, false},
        {"two logs", {"/S", "/LOG", "--log", "@log"}, {"log is given more than once"}, false},
        {"close and do not close",
         {"/S", "/CLOSEAPPLICATIONS", "/NOCLOSEAPPLICATIONS", "/DIR=@dir", "--log", "@log"},
         {"contradict"},
         true},
        {"the log's folder is missing",
         {"/S", "/DIR=@dir", "/LOG=@home/no/such/x.log"},
         {"无法写入日志文件 " + home() + "/no/such/x.log：所在的文件夹不存在",
          "The log file " + home() + "/no/such/x.log cannot be written: its folder does not exist"},
         false},
        {"the log is a folder",
         {"--silent", "--dir", "@dir", "--log", "@home"},
         {"The log file " + home() + " cannot be written: it is a folder"},
         false},
        {"a file in the log's path",
         {"--silent", "--log", "@home/Desktop/Orvexa股票金融终端.desktop/x.log"},
         {desktopFile() + " on its path is no folder"},
         false},
        {"the wizard without a display", {}, {"No display", "--silent"}, false},
        {"the wizard without a display, with a log",
         {"/DIR=@dir", "--log", "@log"},
         {"没有可用的显示器", "for an unattended install use --silent"},
         true},
    };
    // Taken once for all rows, so a change made by one row also fails the rows after it.
    const auto before = everything();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A log left by an earlier row would otherwise pass for this one's: the unknown switch
        // writes a log, while the /D= row must have none.
        QFile::remove(logFile());
        const Outcome r = run(row.args);
        EXPECT_EQ(r.exitCode, 64);
        // One newline means that the message is a single line and ends with a line break.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        for (const QString &said : row.errSays) {
            EXPECT_TRUE(r.err.contains(said)) << said.toStdString() << "\n" << r.err.toStdString();
        }
        EXPECT_EQ(everything(), before);
        EXPECT_EQ(QFileInfo::exists(logFile()), row.logged);
        if (row.logged) {
            const QStringList log = linesOf(logFile());
            EXPECT_TRUE(says(log, "orvexa_setup command line: " + package()));
            ASSERT_FALSE(log.isEmpty());
            // The log repeats the message from standard error word for word; only the line break
            // at its end is trimmed before comparing.
            EXPECT_TRUE(log.last().contains("outcome: exit 64: " + r.err.trimmed()))
                << log.last().toStdString();
        }
    }
}

TEST_F(AdministratorLines, EachLogWithoutAFileIsANewOneNamedAsInnoSetupNamesThem) {
    // No reset between the two runs: the second finds "#001" in the folder and has to take "#002"
    // without touching the first, so the count grows from 1 to 2.
    for (int number = 1; number <= 2; ++number) {
        ASSERT_EQ(run({"/VERYSILENT", "/DIR=@dir", "/LOG"}).exitCode, 0);
        EXPECT_EQ(logsIn(tempDir()).size(), number);
        const QStringList log = linesOf(tempLog(number));
        ASSERT_FALSE(log.isEmpty()) << tempLog(number).toStdString();
        EXPECT_TRUE(log.first().contains("orvexa_setup command line: "));
        EXPECT_TRUE(log.last().contains("outcome: exit 0"));
    }
}

// out=$(orvexa_setup --silent --launch) must come back while the program
// runs: the program is started in a session of its own and holds none of
// the installer's files, the pipe of the command substitution included.
TEST_F(AdministratorLines, LaunchReturnsWhileTheProgramRuns) {
    QProcess shell;
    QProcessEnvironment env = environment();
    // The paths reach the shell as variables, so the space in the folder needs no escaping in the
    // script text.
    env.insert("SETUP", package());
    env.insert("DIR", dir());
    env.insert("LOG", logFile());
    shell.setProcessEnvironment(env);
    // After an assignment, $? is the exit code of the command inside $(...). Standard error is
    // merged in, so the empty brackets in "exit 0 []" show that neither stream carried any text.
    shell.start("/bin/sh", {"-c",
                            "out=$(\"$SETUP\" /S --launch /DIR=\"$DIR\" /LOG=\"$LOG\" 2>&1); "
                            "echo \"exit $? [$out]\""});
    // The program sleeps for 60 seconds and starts only after the installation, so a substitution
    // that waited for it would run past this limit.
    ASSERT_TRUE(shell.waitForFinished(60000)) << "the command substitution waits for the program";
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), QString("exit 0 []\n"));

    ASSERT_TRUE(waitUntil([&] { return !readAll(dir() + "/started.txt").startsWith('<'); }));
    // The script writes the shell's own id, and exec keeps that id, so it is also the id of the
    // sleep that follows.
    const qint64 pid = readAll(dir() + "/started.txt").trimmed().toLongLong();
    // Noted before the remaining checks, so TearDown ends the program whatever they find.
    started << pid;
    // The script has become the program it runs ("exec sleep").
    EXPECT_TRUE(waitUntil([&] {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
            .symLinkTarget()
            .endsWith("/sleep");
    }));
    EXPECT_TRUE(isRunning(pid));
    EXPECT_TRUE(says(linesOf(logFile()),
                     QStringLiteral("launched: pid %1 %2/orvexa.exe").arg(pid).arg(dir())));
    // getsid(0) is the session of this test, which the shell and the installer inherit. A
    // different one shows that the program was given its own.
    EXPECT_NE(getsid(static_cast<pid_t>(pid)), getsid(0));
    // The script relies on this as well: it writes started.txt by a relative name.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), dir());
    // Standard streams on the null device; no pipe, the command
    // substitution's included, and no socket of the installer's.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const char *fd : {"0", "1", "2"}) {
        EXPECT_EQ(linkTarget(fds.filePath(fd)), QString("/dev/null")) << fd;
    }
    // QDir::System is needed here. Links to pipes and sockets name nothing in the file system, and
    // Qt lists such entries only with this flag; without it the loop would pass by not seeing
    // them.
    for (const QString &fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // Read raw, because symLinkTarget() would turn "pipe:[1234]" into a path below the fd
        // folder and the prefix would not match.
        const QString target = linkTarget(fds.filePath(fd));
        EXPECT_FALSE(target.startsWith("pipe:") || target.startsWith("socket:"))
            << target.toStdString();
    }
}

TEST_F(AdministratorLines, RunningCopiesAreTheProgramsInTheFolders) {
    // A program of the product's name running elsewhere is neither in the
    // way nor ended.
    const qint64 elsewhere = startCopy(tmp.path() + "/elsewhere/orvexa.exe");
    // Also makes the installation that the later steps of this test build on, so their order
    // matters.
    ASSERT_EQ(run({"/S", "/DIR=@dir", "/LOG=@log"}).exitCode, 0);
    EXPECT_TRUE(isRunning(elsewhere));
    EXPECT_TRUE(says(linesOf(logFile()), "running copies: none"));

    // Any program inside the folder is: the run stops before anything
    // changes, and says which.
    const QString helper = dir() + "/bin/行情助手";
    const qint64 inside = startCopy(helper);
    // Taken after startCopy, since the copied file would otherwise look like a change made by the
    // run.
    const auto before = everything();
    // The log of the run before says "running copies: none"; removing it ties the checks below to
    // this run alone.
    QFile::remove(logFile());
    // With the questions suppressed, the one about closing programs gets its default answer, which
    // is No, as the log line checked below shows.
    const Outcome refused = run({"/VERYSILENT", "/SUPPRESSMSGBOXES", "/DIR=@dir", "/LOG=@log"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err.count('\n'), 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(helper)) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("--close-running")) << refused.err.toStdString();
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(isRunning(inside));
    QStringList log = linesOf(logFile());
    EXPECT_TRUE(says(log, QStringLiteral("running copy found: pid %1 %2").arg(inside).arg(helper)));
    EXPECT_TRUE(says(log, "running copies: left running (answer No)"));
    EXPECT_TRUE(log.last().contains("outcome: exit 2: ")) << log.last().toStdString();

    // /CLOSEAPPLICATIONS ends it, and only it.
    QFile::remove(logFile());
    EXPECT_EQ(run({"/S", "/CLOSEAPPLICATIONS", "/DIR=@dir", "/LOG=@log"}).exitCode, 0);
    // Waits because the end may show a little late; a process that has ended but is not yet
    // collected already counts as gone.
    EXPECT_TRUE(waitUntil([&] { return !isRunning(inside); }));
    EXPECT_TRUE(isRunning(elsewhere));
    log = linesOf(logFile());
    EXPECT_TRUE(says(log, QStringLiteral("running copy ended: pid %1 %2").arg(inside).arg(helper)));

    // A copy running from the previous installation's folder is in the way
    // of an installation elsewhere.
    const qint64 previous = startCopy(dir() + "/orvexa-helper.exe");
    const QString other = tmp.path() + "/apps/another place";
    // The third parameter replaces dir() for "@words", so package() has to be written out. The
    // space in "another place" splits the folder into two arguments again.
    const Outcome moved = run({"/S", "/D=@words"}, package(), other);
    EXPECT_EQ(moved.exitCode, 2);
    EXPECT_TRUE(moved.err.contains(dir() + "/orvexa-helper.exe")) << moved.err.toStdString();
    EXPECT_TRUE(isRunning(previous));
    // The refusal comes before the new folder is created.
    EXPECT_FALSE(QFileInfo::exists(other));
}

// The installer started from inside the folder it installs into never takes
// itself for a running copy.
TEST_F(AdministratorLines, TheInstallerItselfIsNoRunningCopy) {
    // The copy lies in dir() and runs from there, so by location alone it would count as a program
    // in the folder.
    const QString inside = dir() + "/orvexa_setup.exe";
    QDir().mkpath(dir());
    ASSERT_TRUE(QFile::copy(package(), inside));
    ASSERT_TRUE(QFile::setPermissions(inside, QFile::permissions(package())));
    // /D= stands last because switches after it are refused.
    const Outcome r = run({"/S", "/LOG=@log", "/D=@dir"}, inside);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(says(linesOf(logFile()), "running copies: none"));
}

// A package the user may run but not read: the reason is the permission, for
// an installation and for --version alike.
TEST_F(AdministratorLines, APackageThatCannotBeReadSaysWhy) {
    // Stays empty for an ordinary user, who then starts the copy directly. For root it holds the
    // command that switches the user.
    QStringList prefix;
    // Enough for an ordinary user, who owns the copy: the owner may execute it but not read it.
    QFile::Permissions mode = QFile::ExeOwner;
    if (geteuid() == 0) {
        // Root reads every file: the run goes as nobody, to whom the
        // package is executable only.
        ASSERT_FALSE(QStandardPaths::findExecutable("setpriv").isEmpty());
        // 65534 is the usual id of nobody. The groups are cleared so that none of root's gives
        // access, and "--" ends setpriv's own options, leaving "/S" and the rest to the installer.
        prefix = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
               QFile::ExeOther;
        // QTemporaryDir makes its folder for the owner alone. Nobody needs the execute permission
        // on it to reach the package inside.
        ASSERT_TRUE(QFile::setPermissions(
            tmp.path(), QFile::permissions(tmp.path()) | QFile::ExeGroup | QFile::ExeOther));
    }
    const QString folder = tmp.path() + "/packages";
    QDir().mkpath(folder);
    const QString copy = folder + "/orvexa_setup.exe";
    ASSERT_TRUE(QFile::copy(package(), copy));
    // Comes after the copy, which takes over the readable permissions of the original.
    ASSERT_TRUE(QFile::setPermissions(copy, mode));
    const auto before = everything();

    for (const QStringList &args : {QStringList{"/S", "/DIR=" + dir()}, QStringList{"--version"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess setup;
        setup.setProcessEnvironment(environment());
        // Either user can enter this folder, so the working directory plays no part in the failure
        // under test.
        setup.setWorkingDirectory("/");
        if (prefix.isEmpty()) {
            setup.start(copy, args);
        } else {
            // setpriv becomes the program and the copy its first argument after the options. It
            // replaces itself with the copy, so the exit code and streams read below are the
            // installer's.
            setup.start(prefix.first(), prefix.mid(1) + QStringList{copy} + args);
        }
        ASSERT_TRUE(setup.waitForFinished(60000));
        const QString err = QString::fromUtf8(setup.readAllStandardError());
        EXPECT_EQ(setup.exitCode(), 1) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(copy)) << err.toStdString();
        EXPECT_TRUE(err.contains("没有读取权限")) << err.toStdString();
        EXPECT_TRUE(err.contains("permission denied")) << err.toStdString();
        // A package that cannot be opened must not be reported as a broken one, which would send
        // the user after a new download instead of the permissions.
        EXPECT_FALSE(err.contains("damaged")) << err.toStdString();
    }
    // Checked once after both runs: neither the refused installation nor --version may leave a
    // file behind.
    EXPECT_EQ(everything(), before);
}

}  // namespace
