// Installations for all users through the real program with no display: the
// machine-wide places (the system entry folder, the first folders of
// XDG_DATA_DIRS and XDG_CONFIG_DIRS) are private folders of each case. As
// root, and as the unprivileged account "nobody" (through setpriv), which
// may not write them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pwd.h>

#include <gtest/gtest.h>

#include "support/file_tree.h"
#include "support/package_builder.h"
#include "tools/package_writer.h"

using testsupport::filesBelow;
using testsupport::readAll;

namespace {

using testsupport::writeFile;

// The build passes this path in as a macro. SetUpTestSuite hands it to writePackage for both
// versions, so the program the cases start comes out of this one file.
const QString kSetup = QStringLiteral(ORV_SETUP_PATH);

// Others may enter the folder and read what is in it (QTemporaryDir makes
// folders for its owner only).
void openToOthers(const QString &dir, bool writable = false) {
    // setPermissions replaces the whole mode: the folder ends up as 0755, or as 0777 when writable
    // is set. The execute bits matter as much as the read bits, since another account can reach a
    // file only if it may enter each folder on the way to it.
    QFile::setPermissions(
        dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther |
                 (writable ? QFile::WriteGroup | QFile::WriteOther : QFileDevice::Permissions()));
}

// An exit code of -1 means that run() got no normal end. It differs from the codes the cases
// expect (0, 8 and 9), so a caller's check fails as well.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The two packages are built once and shared by all cases, while tmp is new for each case, so no
// case sees another's installations. A case starts programs through run(), whose environment
// points into tmp, and then reads the files left below system(), home() and the installation
// folder.
class AllUsers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        packages = new QTemporaryDir;
        // The packages are started from here by the unprivileged account too, which could not even
        // enter the folder with the owner-only mode it is created with.
        openToOthers(packages->path());
        for (const char *version : {"1.0.0", "1.1.0"}) {
            const QString product = packages->path() + "/product-" + version;
            // A shell script stands in for the product's program. Because of exec, the started
            // process becomes sleep itself and ends after a minute.
            writeFile(product + "/orvexa.exe", "#!/bin/sh\nexec sleep 60\n", true);
            // The version is the whole content of this file, so reading it after an upgrade tells
            // which package the installed files came from.
            writeFile(product + "/数据/版本.txt", version);
            QImage icon(48, 48, QImage::Format_ARGB32);
            icon.fill(QColor(20, 120, 40));
            // The size drawn above shows up again in the first test, which expects the icons under
            // hicolor/48x48. save() returns false if Qt has no writer for the format, and the
            // suite then stops here and not at a missing icon later.
            ASSERT_TRUE(icon.save(product + "/install.ico", "ICO"));
            ASSERT_TRUE(icon.save(product + "/unInstall.ico", "ICO"));
            ConfigInfo info = testsupport::exampleInfo();
            info.version = QString::fromLatin1(version);
            QString error;
            // The last member is the path the package is written to; run(package(version)) later
            // starts the same path.
            PackageInput input{kSetup, product, info, package(version)};
            ASSERT_TRUE(writePackage(input, nullptr, &error)) << error.toStdString();
        }
    }
    static void TearDownTestSuite() {
        // Deleting the object also removes its folder with both packages, so this must wait until
        // the last case has ended.
        delete packages;
        packages = nullptr;
    }
    static QString package(const char *version = "1.0.0") {
        return packages->path() + "/orvexa_setup_" + version;
    }

    // The machine-wide folders are made beforehand and with mode 0755. A refused run therefore
    // meets folders that exist and can be read but not written, which is the condition the exit
    // code for missing rights is about.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        openToOthers(tmp.path());
        for (const QString &dir : {home(), system() + "/entries", system() + "/share",
                                   system() + "/xdg", tmp.path() + "/tmp", tmp.path() + "/apps"}) {
            ASSERT_TRUE(QDir().mkpath(dir));
            openToOthers(dir);
        }
        // With a desktop folder in place, a home that is unchanged after an all-users installation
        // shows that the shortcut was left out, not that there was nowhere to put it.
        ASSERT_TRUE(QDir().mkpath(home() + "/Desktop"));
        // Everybody's: the unprivileged account's home, state and logs.
        ASSERT_TRUE(QDir().mkpath(anybodys()));
        // The folder belongs to the account that runs the tests, so the other account can create
        // its configuration and state in it only with mode 0777.
        openToOthers(anybodys(), true);
    }

    QString home() const { return tmp.path() + "/home"; }
    QString system() const { return tmp.path() + "/system"; }
    QString anybodys() const { return tmp.path() + "/anybody"; }
    QString dir() const { return tmp.path() + "/apps/奥维 Orvexa"; }
    QString systemEntry() const { return system() + "/entries/Orvexa股票.ini"; }
    // This follows XDG_CONFIG_HOME as environment() sets it for the account that runs the tests;
    // the two must change together.
    QString userEntry() const { return home() + "/.config/orvexa_setup/Orvexa股票.ini"; }
    // The copy lies inside the installation folder, so the path depends on the folder a case chose
    // and is not fixed to dir().
    QString maintenanceCopy(const QString &in) const { return in + "/.orvexa_setup/orvexa_setup"; }

    // Starts from the real environment, takes out what could lead to a display, and turns every
    // place the cases look at into a folder below tmp. Without the overrides a run would write to
    // the home and system folders of the machine the tests run on.
    QProcessEnvironment environment(bool asNobody) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *gone : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
            env.remove(gone);
        }
        // The unprivileged account gets a home of its own that it can write to, so that a refusal
        // comes from the machine-wide places and not from an unwritable home.
        const QString h = asNobody ? anybodys() : home();
        env.insert("HOME", h);
        env.insert("XDG_CONFIG_HOME", h + "/.config");
        env.insert("XDG_DATA_HOME", h + "/.local/share");
        env.insert("XDG_STATE_HOME", h + "/.local/state");
        env.insert("XDG_CACHE_HOME", h + "/.cache");
        env.insert("TMPDIR", tmp.path() + "/tmp");
        env.insert("ORVEXA_SETUP_SYSTEM_DIR", system() + "/entries");
        // Only the first folder is private and is where new files are expected; the real
        // /usr/share stays behind it for looking things up.
        env.insert("XDG_DATA_DIRS", system() + "/share:/usr/share");
        env.insert("XDG_CONFIG_DIRS", system() + "/xdg");
        return env;
    }

    // Runs a program to its end and collects its exit code and both output streams. Output is read
    // only after the end, which loses nothing because QProcess buffers it while waiting.
    Outcome run(const QString &program, const QStringList &arguments, bool asNobody = false) {
        QProcess process;
        process.setProcessEnvironment(environment(asNobody));
        process.setWorkingDirectory(tmp.path());
        if (asNobody) {
            // setpriv changes the ids and then executes the program in its own place, so the exit
            // code seen below is the program's. Without --clear-groups the process would keep the
            // caller's supplementary groups and any access they give. Changing the ids needs root.
            process.start(setpriv(),
                          QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} +
                              arguments);
        } else {
            process.start(program, arguments);
        }
        Outcome result;
        // waitForFinished also returns false when the program could not be started or is still
        // running after two minutes. ADD_FAILURE does not leave the function, so the outcome is
        // returned with its exit code of -1.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << program.toStdString() << " did not end normally";
            return result;
        }
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    static QString setpriv() { return QStandardPaths::findExecutable("setpriv"); }

    // Returns the text after the first line that begins with the key and '='. Sections are ignored
    // and nothing is unescaped, so the caller sees the value as it stands in the file. The '=' in
    // the comparison keeps a key from matching a longer one, and a value may hold further '='
    // signs. A missing key gives a null string.
    static QString valueOf(const QString &iniFile, const QString &key) {
        for (const QString &line : QString::fromUtf8(readAll(iniFile)).split('\n')) {
            if (line.startsWith(key + '=')) {
                return line.mid(key.size() + 1);
            }
        }
        return QString();
    }

    // Every file the runs may write outside the installation folders.
    QStringList systemFiles() const { return filesBelow(system()); }
    QStringList homeFiles() const { return filesBelow(home()); }

    static QTemporaryDir *packages;
    QTemporaryDir tmp;
};

QTemporaryDir *AllUsers::packages = nullptr;

// One installation goes through its whole life, and each run works on what the one before left
// behind. That is why the exit codes are asserted: after a failed step the later checks would say
// nothing.
TEST_F(AllUsers, InstallUpgradeAndUninstallUseTheMachineWidePlaces) {
    const QStringList homeBefore = homeFiles();
    const Outcome installed =
        run(package(), {"/VERYSILENT", "/ALLUSERS", "--autorun", "--dir", dir()});
    ASSERT_EQ(installed.exitCode, 0) << installed.err.toStdString();
    // The whole list is compared, so an additional file fails the test just as a missing one does.
    EXPECT_EQ(systemFiles(), (QStringList{
                                 "entries/Orvexa股票.ini",
                                 "share/applications/Orvexa股票/Orvexa股票金融终端.desktop",
                                 "share/applications/Orvexa股票/卸载Orvexa股票金融终端.desktop",
                                 "share/applications/mimeinfo.cache",
                                 "share/icons/hicolor/48x48/apps/orvexa-uninstall.png",
                                 "share/icons/hicolor/48x48/apps/orvexa.png",
                                 "xdg/autostart/orvexa.exe.desktop",
                             }))
        << systemFiles().join('\n').toStdString();
    // Nothing of the user's: no entry, no desktop shortcut (desktops have no
    // folder for all users), no menu entries or autostart entry of their own.
    EXPECT_EQ(homeFiles(), homeBefore);
    EXPECT_EQ(valueOf(systemEntry(), "DisplayVersion"), "1.0.0");
    EXPECT_EQ(valueOf(systemEntry(), "InstallPath"), dir());
    // The line breaks on both sides make sure that this is a complete line of the record, not a
    // part of a longer one.
    EXPECT_TRUE(readAll(dir() + "/.orvexa_setup/record").contains("\nscope\tall-users\n"));

    // The upgrade finds the installation through the machine-wide entry.
    const Outcome upgraded = run(package("1.1.0"), {"--silent", "--all-users", "--autorun", "--log",
                                                    tmp.path() + "/upgrade.log"});
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.err.toStdString();
    EXPECT_TRUE(
        readAll(tmp.path() + "/upgrade.log").contains("upgrade from version 1.0.0 to 1.1.0"));
    // The upgrade was given no --dir, so new content in the first run's folder shows that the
    // folder was taken from the entry.
    EXPECT_EQ(readAll(dir() + "/数据/版本.txt"), "1.1.0");
    EXPECT_EQ(valueOf(systemEntry(), "DisplayVersion"), "1.1.0");

    // The quiet line as a deployment tool runs it.
    const QString line = valueOf(systemEntry(), "QuietUninstallString");
    // The quotes are needed because dir() contains a space: without them the shell below would
    // split the path after "奥维" and look for a program of that name.
    EXPECT_EQ(line, '"' + maintenanceCopy(dir()) + "\" --uninstall --silent");
    const Outcome removed = run("/bin/sh", {"-c", line});
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_EQ(systemFiles(), QStringList());
    // The folder has to disappear completely, including the maintenance copy that this uninstall
    // was started from.
    EXPECT_FALSE(QFileInfo::exists(dir()));
    EXPECT_EQ(homeFiles(), homeBefore);
}

// A run that may not write the machine-wide places stops before it changes
// anything, with its own exit code: an install, an upgrade or an uninstall.
TEST_F(AllUsers, WithoutTheRightsNothingChanges) {
    if (setpriv().isEmpty()) {
        GTEST_SKIP() << "setpriv is not installed";
    }
    // Each case says whether an installation must exist first, which program is started without
    // rights, and which piece of the message proves the reason. The pieces are partly Chinese and
    // partly English, so both languages of the refusal are covered.
    struct Case {
        const char *what;
        bool installedFirst;
        bool maintenanceCopy;  // run the installation's copy, else the package
        QStringList arguments;
        const char *said;
    };
    const Case cases[] = {
        {"install", false, false, {"--silent", "--all-users"}, "为所有用户安装需要管理员权限"},
        {"upgrade", true, false, {"/VERYSILENT", "/ALLUSERS"}, "installing for all users needs"},
        {"uninstall", true, true, {"--uninstall", "--silent"}, "needs administrator rights to"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = tmp.path() + "/apps/" + c.what;
        if (c.installedFirst) {
            const Outcome installed = run(package(), {"--silent", "--all-users", "--dir", folder});
            ASSERT_EQ(installed.exitCode, 0) << installed.err.toStdString();
            // The unprivileged account must be able to enter these folders and start the copy in
            // them. Otherwise the run would fail to start and never reach its own check of the
            // rights.
            openToOthers(folder);
            openToOthers(folder + "/.orvexa_setup");
        }
        // Both snapshots are taken after the preparation and anew for each case, because
        // installations of earlier cases stay in place.
        const QStringList systemBefore = systemFiles();
        const QStringList tree = testsupport::treeOf(tmp.path() + "/apps");
        const Outcome refused = run(c.maintenanceCopy ? maintenanceCopy(folder) : package(),
                                    c.arguments + QStringList{"--dir", folder}, true);
        // 8 is the code that the help text lists for missing administrator rights.
        EXPECT_EQ(refused.exitCode, 8) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QString::fromUtf8(c.said))) << refused.err.toStdString();
        // The message has to name the folder that could not be written, not only the missing
        // right.
        EXPECT_TRUE(refused.err.contains(system() + "/entries")) << refused.err.toStdString();
        EXPECT_EQ(systemFiles(), systemBefore);
        EXPECT_EQ(testsupport::treeOf(tmp.path() + "/apps"), tree);
    }
}

// A per-user and an all-users installation of one product are never both
// made: the second run names the first and stops, unless it is told to
// replace it, which uninstalls the first.
TEST_F(AllUsers, OneProductHasOneInstallation) {
    // first and second are the switches that select the scope of each run; the entries are the
    // files that each scope is expected to leave.
    struct Case {
        const char *what;
        QStringList first;
        QStringList second;
        QString firstEntry;
        QString secondEntry;
        const char *said;
    };
    const QString userEntryFile = userEntry();
    const QString systemEntryFile = systemEntry();
    // Both orders are covered. The first case installs without any scope switch, so it also relies
    // on the current user being the default.
    const Case cases[] = {
        {"for the current user, then for all users",
         {},
         {"/ALLUSERS"},
         userEntryFile,
         systemEntryFile,
         "Orvexa股票已为当前用户安装在"},
        {"for all users, then for the current user",
         {"--all-users"},
         {"/CURRENTUSER"},
         systemEntryFile,
         userEntryFile,
         "Orvexa股票 is installed for all users in"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString firstDir = tmp.path() + "/apps/first";
        const QString secondDir = tmp.path() + "/apps/second";
        // The first installation is 1.0.0 and the second 1.1.0, so the version in an entry tells
        // which of the two wrote it.
        const Outcome first = run(package(), QStringList{"--silent", "--dir", firstDir} + c.first);
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();

        const QStringList systemBefore = systemFiles();
        const QStringList homeBefore = homeFiles();
        // The same run is made twice, here without the switch for replacing and below with it. A
        // refusal must leave no second folder and the same files in both scopes, or the second
        // attempt would start from a changed state.
        const Outcome refused =
            run(package("1.1.0"), QStringList{"/VERYSILENT", "/DIR=" + secondDir} + c.second);
        EXPECT_EQ(refused.exitCode, 9) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QString::fromUtf8(c.said))) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(firstDir)) << refused.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(secondDir));
        EXPECT_EQ(systemFiles(), systemBefore);
        EXPECT_EQ(homeFiles(), homeBefore);

        const Outcome replaced =
            run(package("1.1.0"),
                QStringList{"/VERYSILENT", "/DIR=" + secondDir, "--replace-other-installation"} +
                    c.second);
        ASSERT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(firstDir));
        // The folder and the entry of the first installation must both go: an entry left behind
        // would still announce an installation that no longer exists.
        EXPECT_FALSE(QFileInfo::exists(c.firstEntry));
        EXPECT_EQ(valueOf(c.secondEntry, "InstallPath"), secondDir);
        EXPECT_EQ(valueOf(c.secondEntry, "DisplayVersion"), "1.1.0");

        // This is a check and also the cleaning up for the next case, whose first installation has
        // the opposite scope and would be refused if this one were still there.
        const Outcome removed = run(maintenanceCopy(secondDir), {"--uninstall", "--silent"});
        ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
        EXPECT_EQ(systemFiles(), QStringList());
    }
}

// The help names both default folders; a run with no home names none
// below the root.
TEST_F(AllUsers, HelpNamesTheDefaultFolders) {
    const Outcome help = run(package(), {"--help"});
    ASSERT_EQ(help.exitCode, 0);
    // The line break after the folder belongs to the comparison, so a longer path that only begins
    // like this one does not pass.
    EXPECT_TRUE(help.out.contains(home() + "/Orvexa\n")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("for all users: /opt/Orvexa\n")) << help.out.toStdString();
    if (setpriv().isEmpty()) {
        GTEST_SKIP() << "setpriv is not installed";
    }
    // Where "nobody" has no home folder at all, as on Debian (/nonexistent).
    const struct passwd *nobody = getpwuid(65534);
    // With HOME gone, the account's password entry could still supply a home. The last part only
    // makes sense where that entry names no existing folder, so other machines skip it.
    if (!nobody || !nobody->pw_dir || QFileInfo(QFile::decodeName(nobody->pw_dir)).isDir()) {
        GTEST_SKIP() << "the account nobody has a home folder here";
    }
    QProcess process;
    // run() always sets HOME, so this process is set up by hand from the same environment with
    // that one variable removed.
    QProcessEnvironment env = environment(true);
    env.remove("HOME");
    process.setProcessEnvironment(env);
    process.start(setpriv(),
                  {"--reuid=65534", "--regid=65534", "--clear-groups", package(), "--help"});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    // With no HOME, QDir::homePath() falls back to the root folder "/", and appending "/Orvexa" to
    // that gives "//Orvexa". The help must say that no home is known and not offer such a path.
    EXPECT_FALSE(text.contains("//Orvexa")) << text.toStdString();
    EXPECT_TRUE(text.contains("no home folder is known")) << text.toStdString();
}

}  // namespace
