// The uninstall through the real programs with no display: an unattended
// install, then the entry's QuietUninstallString run as a shell runs it.
// What the installation wrote and registered goes; what the user changed or
// added stays; a killed uninstall is finished by the next run; a running
// copy stops it. Each case has its own home, XDG folders and temporary
// folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include "installer/apply/uninstall_procedure.h"
#include "platform/entry_identity.h"
#include "platform/file_stamp.h"
#include "support/file_tree.h"
#include "support/package_builder.h"
#include "support/wait_for.h"
#include "tools/package_writer.h"

using testsupport::filesBelow;
using testsupport::readAll;

namespace {

using testsupport::writeFile;

// All three paths are macros that the build has to define as string literals, because
// QStringLiteral accepts nothing else.
const QString kSetup = QStringLiteral(ORV_SETUP_PATH);
const QString kSleeper = QStringLiteral(ORV_SLEEPER_PATH);
const QString kStall = QStringLiteral(ORV_STALL_WRITES);

// Signal 0 delivers nothing and merely asks whether the pid exists. A child that has ended but was
// not yet waited for still answers, so the state letter after the parenthesised name in /proc is
// read too, and Z counts as ended. The check for a positive pid matters because QProcess reports 0
// once it has seen its child end, and kill(0, 0) would address the test's own process group and
// succeed.
bool isRunning(qint64 pid) {
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0 &&
           !readAll(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z ");
}

// The program a command line starts: its first word, in double quotes.
QString programOf(const QString &commandLine) {
    // An unquoted word or a missing closing quote gives a null string, so a comparison with a real
    // path fails instead of passing on half a path.
    if (!commandLine.startsWith('"') || commandLine.indexOf('"', 1) < 0) {
        return QString();
    }
    // For "/a b/x" --uninstall the closing quote is at index 7, so six characters from index 1 are
    // taken: /a b/x.
    return commandLine.mid(1, commandLine.indexOf('"', 1) - 1);
}

// The exit code stays -1 when a program did not end normally, which matches none of the codes 0, 1
// and 2 the tests expect.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The packages are built once and shared by the tests as read-only input. What a test changes lies
// below its own tmp, which is new for each test because the framework constructs a fixture object
// per test.
class Uninstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        packages = new QTemporaryDir;
        // The two products differ in one file, UnInstall.exe, so a difference in the registered
        // uninstall lines comes from that file alone.
        for (bool ownUninstaller : {false, true}) {
            const QString product =
                packages->path() + (ownUninstaller ? "/with-uninstaller" : "/plain");
            writeFile(product + "/orvexa.exe", "#!/bin/sh\nexec sleep 60\n", true);
            writeFile(product + "/数据/行情.dat", "quotes");
            writeFile(product + "/数据/说明.txt", "readme");
            // The kill test picks this file by its name and later compares its text, so both must
            // stay in step with that test.
            writeFile(product + "/stall-me.dat", "removed while the test watches");
            if (ownUninstaller) {
                writeFile(product + "/UnInstall.exe", "#!/bin/sh\nexit 0\n", true);
            }
            QImage icon(48, 48, QImage::Format_ARGB32);
            icon.fill(QColor(20, 20, 180));
            // Saving as ICO depends on Qt's image plugin for that format; without it save()
            // returns false and the suite stops here.
            ASSERT_TRUE(icon.save(product + "/install.ico", "ICO"));
            ASSERT_TRUE(icon.save(product + "/unInstall.ico", "ICO"));
            QString error;
            PackageInput input{kSetup, product, testsupport::exampleInfo(),
                               package(ownUninstaller)};
            ASSERT_TRUE(writePackage(input, nullptr, &error)) << error.toStdString();
        }
    }
    static void TearDownTestSuite() {
        delete packages;
        packages = nullptr;
    }
    static QString package(bool ownUninstaller = false) {
        return packages->path() + (ownUninstaller ? "/own.run" : "/plain.run");
    }

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        QDir().mkpath(home() + "/Desktop");
        QDir().mkpath(tmp.path() + "/tmp");
    }
    // This runs before the members are destroyed, so no child is still using tmp when the folder
    // is deleted. It also runs after a failed assertion, which is how a stalled or sleeping
    // process gets ended. Killing one that has already finished does nothing.
    void TearDown() override {
        for (QProcess *process : processes) {
            process->kill();
            process->waitForFinished();
            delete process;
        }
    }

    QString home() const { return tmp.path() + "/home"; }
    // The space and the non-ASCII letters are deliberate input: a command line written without
    // quotes would break at the space.
    QString dir() const { return tmp.path() + "/apps/奥维 Orvexa"; }
    QString config() const { return home() + "/.config"; }
    QString iniFile() const { return config() + "/orvexa_setup/Orvexa股票.ini"; }
    QString desktopFile() const { return home() + "/Desktop/Orvexa股票金融终端.desktop"; }
    QString menuUninstallFile() const {
        return home() + "/.local/share/applications/Orvexa股票/卸载Orvexa股票金融终端.desktop";
    }
    QString maintenanceCopy() const { return dir() + "/.orvexa_setup/orvexa_setup"; }

    // The rest of the system environment is kept. Removing the display variables leaves the
    // programs no screen to find, and the redirected folders keep their files inside tmp, where
    // homeFiles() can compare them.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *gone : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
            env.remove(gone);
        }
        env.insert("HOME", home());
        env.insert("XDG_CONFIG_HOME", config());
        env.insert("XDG_DATA_HOME", home() + "/.local/share");
        env.insert("XDG_CACHE_HOME", home() + "/.cache");
        env.insert("TMPDIR", tmp.path() + "/tmp");
        return env;
    }

    QProcess *start(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &env) {
        auto *process = new QProcess;
        // Listed before it is started, so TearDown() frees it even if the start fails or the test
        // leaves early.
        processes << process;
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(tmp.path());
        process->start(program, arguments);
        return process;
    }

    Outcome run(const QString &program, const QStringList &arguments) {
        QProcess *process = start(program, arguments, environment());
        Outcome result;
        // False also covers a program that could not be started. After a timeout the process is
        // left in the list for TearDown() to kill.
        if (!process->waitForFinished(120000) || process->exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << program.toStdString() << " did not end normally";
            return result;
        }
        result.exitCode = process->exitCode();
        result.out = QString::fromUtf8(process->readAllStandardOutput());
        result.err = QString::fromUtf8(process->readAllStandardError());
        return result;
    }

    void install(bool ownUninstaller = false) {
        const Outcome installed =
            run(package(ownUninstaller), {"--silent", "--autorun", "--dir", dir()});
        ASSERT_EQ(installed.exitCode, 0) << installed.err.toStdString();
    }

    // The entry's value as the INI file holds it.
    QString entryValue(const QString &key) const {
        // The file is read as plain text so that the quotes in a value stay visible. Matching at
        // the start of the line keeps UninstallString from finding the QuietUninstallString line,
        // and the equals sign keeps out longer keys.
        for (const QString &line : QString::fromUtf8(readAll(iniFile())).split('\n')) {
            if (line.startsWith(key + '=')) {
                return line.mid(key.size() + 1);
            }
        }
        return QString();
    }

    // The quiet uninstall as a deployment tool runs it: the entry's line,
    // split by a shell.
    Outcome quietUninstall(const QStringList &more = {}) {
        const QString line = entryValue("QuietUninstallString");
        // A shell given an empty command exits with 0, so a missing entry would otherwise look
        // like a successful uninstall.
        EXPECT_FALSE(line.isEmpty());
        return run("/bin/sh", {"-c", line + (more.isEmpty() ? "" : " " + more.join(' '))});
    }

    // What the home holds: every file a run may write outside the folder.
    QStringList homeFiles() const { return filesBelow(home()); }

    static QTemporaryDir *packages;
    QTemporaryDir tmp;
    QList<QProcess *> processes;
};

QTemporaryDir *Uninstall::packages = nullptr;

TEST_F(Uninstall, QuietLineRemovesTheProductAndKeepsWhatTheUserChangedOrAdded) {
    const QStringList homeBefore = homeFiles();
    install();
    // A package without UnInstall.exe: both lines start the maintenance copy,
    // which exists, quoted for the space in the folder.
    const QString quoted = '"' + maintenanceCopy() + '"';
    EXPECT_EQ(entryValue("QuietUninstallString"), quoted + " --uninstall --silent");
    EXPECT_EQ(entryValue("UninstallString"), quoted + " --uninstall");
    EXPECT_TRUE(QFileInfo(maintenanceCopy()).isExecutable());
    EXPECT_TRUE(readAll(menuUninstallFile()).contains("orvexa_setup\" \"--uninstall\""))
        << readAll(menuUninstallFile()).toStdString();
    EXPECT_TRUE(QFile::exists(desktopFile()));
    // The copy carries no package: it names what is installed where it lies.
    const Outcome version = run(maintenanceCopy(), {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith("Orvexa股票 ")) << version.out.toStdString();
    EXPECT_TRUE(version.out.contains("installed in " + dir())) << version.out.toStdString();

    // One product file is changed and two files are added, one beside it and one at the top. The
    // untouched 说明.txt in the same subfolder has to go, which shows that the choice is made per
    // file and not per folder.
    writeFile(dir() + "/数据/行情.dat", "my own quotes");
    writeFile(dir() + "/数据/mine.txt", "mine");
    writeFile(dir() + "/notes.txt", "notes");

    const Outcome removed = quietUninstall();
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    // The exact list also proves that the maintenance folder, with its record and the running copy
    // itself, is gone.
    EXPECT_EQ(filesBelow(dir()), (QStringList{"notes.txt", "数据/mine.txt", "数据/行情.dat"}));
    EXPECT_EQ(readAll(dir() + "/数据/行情.dat"), "my own quotes");
    // Entry, shortcuts, menu entries, icons, autostart entry and the menu
    // cache are gone: the home holds what it held before the install.
    EXPECT_EQ(homeFiles(), homeBefore);
    for (const char *named : {"数据/行情.dat", "notes.txt", "数据/mine.txt"}) {
        EXPECT_TRUE(removed.out.contains(QString::fromUtf8(named))) << removed.out.toStdString();
    }
}

TEST_F(Uninstall, ThePackagesOwnUninstallerIsTheInteractiveOneAndTheFolderGoesWhenEmpty) {
    const QStringList homeBefore = homeFiles();
    // The parent folder exists before the install, so it does not belong to the installer and must
    // outlive the uninstall even when empty.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/apps"));
    install(true);
    EXPECT_EQ(entryValue("UninstallString"), '"' + dir() + "/UnInstall.exe\"");
    EXPECT_EQ(programOf(entryValue("QuietUninstallString")), maintenanceCopy());
    EXPECT_TRUE(QFileInfo(programOf(entryValue("UninstallString"))).isExecutable());

    // The packaged UnInstall.exe just exits with 0 and removes nothing, so the vanished folder
    // shows that the maintenance copy did the work.
    const Outcome removed = quietUninstall();
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir()));
    EXPECT_TRUE(QFileInfo(tmp.path() + "/apps").isDir());  // not the installer's
    EXPECT_EQ(homeFiles(), homeBefore);
}

TEST_F(Uninstall, AKilledUninstallIsFinishedByTheNextRun) {
    // The next run is the uninstall again, or an install into the folder,
    // which finishes the removal before it installs afresh.
    for (bool nextIsInstall : {false, true}) {
        // Both rounds share one home. The uninstall round comes first and leaves neither folder
        // nor entry, so the second round again starts from a new installation.
        SCOPED_TRACE(nextIsInstall ? "then an install" : "then the uninstall again");
        install();
        QProcessEnvironment stalled = environment();
        stalled.insert("LD_PRELOAD", kStall);
        stalled.insert("ORV_STALL_REMOVING", "stall-me");
        // A sanitizer runtime accepts a library loaded before it.
        const QString asan = stalled.value("ASAN_OPTIONS");
        // Options are joined by colons: detect_leaks=0 becomes
        // detect_leaks=0:verify_asan_link_order=0.
        stalled.insert("ASAN_OPTIONS",
                       (asan.isEmpty() ? "" : asan + ":") + "verify_asan_link_order=0");
        // Started directly and not through the shell line, so that the pid killed below is the
        // uninstaller's own.
        QProcess *first = start(maintenanceCopy(), {"--uninstall", "--silent"}, stalled);
        ASSERT_TRUE(first->waitForStarted());
        // Committed and under way: the shortcuts went first, the journal
        // stays until every removal is done.
        const QString journal = dir() + "/.orvexa_setup/journal";
        // Before the removal starts the shortcut still exists, and after it ends the journal is
        // gone, so both conditions hold together only in between.
        ASSERT_TRUE(testsupport::waitFor(
            60000, [&] { return !QFile::exists(desktopFile()) && QFile::exists(journal); }));
        kill(static_cast<pid_t>(first->processId()), SIGKILL);
        // The killed program ran from the installed folder. Waiting for its end keeps the next run
        // from meeting it as a running copy.
        first->waitForFinished();
        // Proof that the kill came in time: had this file been removed already, the next run might
        // have had nothing left to finish.
        ASSERT_TRUE(QFile::exists(dir() + "/stall-me.dat"));
        ASSERT_TRUE(QFile::exists(journal));

        if (nextIsInstall) {
            writeFile(dir() + "/stall-me.dat", "changed by the user meanwhile");
            install();
            // Installed afresh over what the removal left: the user's change
            // is kept aside, the product complete and registered again.
            EXPECT_FALSE(QFile::exists(journal));
            EXPECT_EQ(readAll(dir() + "/stall-me.dat"), "removed while the test watches");
            EXPECT_TRUE(QFile::exists(dir() + "/数据/行情.dat"));
            EXPECT_TRUE(QFile::exists(desktopFile()));
            EXPECT_EQ(programOf(entryValue("QuietUninstallString")), maintenanceCopy());
        } else {
            // run() builds a new environment without the preloaded library, so this run is not
            // held up at the same file.
            const Outcome second = run(maintenanceCopy(), {"--uninstall", "--silent"});
            EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(dir())) << filesBelow(dir()).join(' ').toStdString();
            EXPECT_FALSE(QFile::exists(iniFile()));
        }
    }
}

TEST_F(Uninstall, ARunningCopyStopsItUnlessClosed) {
    install();
    const QString helper = dir() + "/helper";
    // The helper is not part of the package but runs from inside the folder, so it counts as a
    // running copy while its file counts as the user's. QFile::copy keeps the permissions, so it
    // can be started.
    ASSERT_TRUE(QFile::copy(kSleeper, helper));
    QProcess *copy = start(helper, {}, environment());
    ASSERT_TRUE(copy->waitForStarted());
    ASSERT_TRUE(testsupport::waitFor(20000, [&] {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(copy->processId())).symLinkTarget() ==
               helper;
    }));

    const Outcome refused = quietUninstall();
    // Code 2 stands for a running copy, apart from the 1 that the refusals in the next test give.
    // The record and the shortcut checked below show that the refusal came before anything was
    // removed.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("--close-running")) << refused.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir() + "/.orvexa_setup/record"));
    EXPECT_TRUE(QFile::exists(desktopFile()));

    const Outcome closed = quietUninstall({"--close-running"});
    EXPECT_EQ(closed.exitCode, 0) << closed.err.toStdString();
    // The pid is asked, or 0 once Qt has noticed the end; isRunning() takes both as ended.
    EXPECT_TRUE(testsupport::waitFor(20000, [&] { return !isRunning(copy->processId()); }));
    EXPECT_EQ(filesBelow(dir()), QStringList{"helper"});
}

TEST_F(Uninstall, OnlyAnInstallationsMaintenanceCopyUninstallsIt) {
    install();
    struct Case {
        const char *what;
        QString program;
        QStringList arguments;
    };
    // The package has no installation around it, and the second case points the copy at a folder
    // other than its own. That case also uses the slash spelling of the options.
    const Case cases[] = {
        {"the package itself", package(), {"--uninstall", "--silent"}},
        {"another folder named",
         maintenanceCopy(),
         {"/UNINSTALL", "/S", "/DIR=" + tmp.path() + "/apps/other"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome refused = run(c.program, c.arguments);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_FALSE(refused.err.isEmpty());
        EXPECT_TRUE(QFile::exists(dir() + "/.orvexa_setup/record"));
        EXPECT_TRUE(QFile::exists(dir() + "/orvexa.exe"));
    }
}

// Where the running maintenance copy cannot delete its own file, a copy of
// the program removes it after the uninstall has ended: only the file the
// uninstall left, only when no installation was made since, and of the
// folders only empty ones of the identity the installer made.
TEST(LeftMaintenanceCopy, IsRemovedOnlyAsTheUninstallLeftIt) {
    // The action runs between taking the stamps and the removal, and the two flags say what must
    // be gone afterwards.
    struct Case {
        const char *what;
        std::function<void(const QString &dir)> meanwhile;
        bool copyGone;
        bool folderGone;
    };
    const auto stamp = [](const QString &path) {
        return QString::fromStdString(platform::stampText(
            platform::fileStamp(QDir::toNativeSeparators(path).toStdWString())));
    };
    const auto identity = [](const QString &path) {
        return QString::fromStdWString(
            platform::entryIdentity(QDir::toNativeSeparators(path).toStdWString()));
    };
    const Case cases[] = {
        {"nothing happened since", [](const QString &) {}, true, true},
        {"an installation was made since",
         [](const QString &dir) { writeFile(dir + "/.orvexa_setup/record", "orvexa-record 1\n"); },
         false, false},
        {"the copy was replaced",
         [](const QString &dir) {
             // Removing first makes the replacement a new file instead of the old one rewritten,
             // so it differs from the recorded stamp.
             QFile::remove(dir + "/.orvexa_setup/orvexa_setup");
             writeFile(dir + "/.orvexa_setup/orvexa_setup", "another program");
         },
         false, false},
        {"the user added a file", [](const QString &dir) { writeFile(dir + "/mine.txt", "mine"); },
         true, false},
        {"the folder was replaced",
         [](const QString &dir) {
             // The copy moves away with its folder, so it is gone from the old path without being
             // deleted there. The new folder holds nothing but an empty subfolder, and its
             // different identity is what must save it.
             QDir().rename(dir, dir + "-moved");
             QDir().mkpath(dir + "/.orvexa_setup");
         },
         true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/apps/Orvexa";
        writeFile(dir + "/.orvexa_setup/orvexa_setup", "the maintenance copy", true);
        LeftMaintenanceCopy left;
        left.installDir = dir;
        // Stamp and identity must be taken before the action below, since they describe what the
        // uninstall left.
        left.copyStamp = stamp(dir + "/.orvexa_setup/orvexa_setup");
        left.folderIdentity = identity(dir);
        // One parent, apps, counts as made by the installer, so it is expected to go together with
        // the folder and to stay when the folder stays.
        left.madeParents = 1;
        c.meanwhile(dir);

        removeLeftMaintenanceCopy(left);

        EXPECT_EQ(!QFile::exists(dir + "/.orvexa_setup/orvexa_setup"), c.copyGone);
        EXPECT_EQ(!QFileInfo::exists(dir), c.folderGone);
        EXPECT_EQ(!QFileInfo::exists(tmp.path() + "/apps"), c.folderGone);
        // Checked in every case, so a run that decides to remove nothing must not leave a lock
        // file either.
        EXPECT_FALSE(QFile::exists(dir + "/.orvexa_setup/lock"));
    }
}

}  // namespace
