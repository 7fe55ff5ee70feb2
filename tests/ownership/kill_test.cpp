// A run killed at any step of an installation, then run again: the user's
// files are in their place at every moment; the next run first completes or
// undoes the killed one, so that the product is either the previous version
// with its registration, exactly, or the new one, complete.
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include "installer/state/install_lock.h"
#include "installer/state/install_record.h"
#include "ownership_fixture.h"
#include "platform/install_scope.h"
#include "support/file_tree.h"
#include "support/package_builder.h"
#include "tools/package_writer.h"

namespace ownership {
namespace {

struct DriverRun {
    int exitCode = -1;
    bool killed = false;
    QStringList steps;
    QString error;
};

// home: the account's home folder ("" for this process's own).
DriverRun drive(const QStringList &arguments, const QString &home = QString()) {
    QProcess process;
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        for (const char *variable :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            env.insert(variable, home + "/" + QString(variable).toLower());
            QDir().mkpath(home + "/" + QString(variable).toLower());
        }
        QDir().mkpath(home + "/Desktop");
        process.setProcessEnvironment(env);
    }
    process.start(KILL_DRIVER, arguments);
    DriverRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.error = "the driver hung";
        return run;
    }
    run.killed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.steps = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

class KillTest : public OwnershipTest {};

QString realInstaller(const QString &folder);

TEST_F(KillTest, KilledAtEveryStepThenRunAgain) {
    const QString dir = at("apps/Orvexa");
    const QString newer = packageOf(version2(), "newer_setup.exe");
    const QString broken = brokenPackageOf(version2(), "broken_setup.exe");
    const auto prepare = [&] {
        QDir(at("apps")).removeRecursively();
        clearRegistration();
        ASSERT_EQ(install(dir, version1()), QString());
        writeFile(dir + "/user.ini", "settings");
        writeFile(dir + "/数据/自选股.txt", "600000");
        writeFile(at("apps/notes.txt"), "beside");
    };

    // Every step one installation reaches.
    prepare();
    const DriverRun listing = drive({newer, dir});
    ASSERT_EQ(listing.exitCode, 0) << listing.error.toStdString();
    ASSERT_GT(listing.steps.size(), 12) << listing.steps.join(' ').toStdString();

    QMap<QString, int> seen;
    for (int i = 0; i < listing.steps.size(); ++i) {
        const QString step = listing.steps.at(i);
        const int n = ++seen[step];
        SCOPED_TRACE(QString("killed at %1 #%2").arg(step).arg(n).toStdString());
        prepare();
        const QStringList before = testsupport::ownershipOf(at("apps"));
        const QStringList registeredBefore = registrationState();
        const QStringList users = userView(dir);

        const DriverRun killed = drive({newer, dir, step, QString::number(n)});
        ASSERT_TRUE(killed.killed) << killed.error.toStdString();
        EXPECT_EQ(userView(dir), users);

        // A run that cannot install still completes or undoes the killed one.
        const DriverRun recovered = drive({broken, dir});
        EXPECT_EQ(recovered.exitCode, 1);
        if (i < listing.steps.indexOf("finish")) {
            EXPECT_EQ(testsupport::ownershipOf(at("apps")), before);
            EXPECT_EQ(registrationState(), registeredBefore);
        } else {
            expectInstalled(dir, version2());
        }
        EXPECT_EQ(userView(dir), users);
        EXPECT_FALSE(QFileInfo::exists(InstallLock::journalPath()));
        EXPECT_FALSE(QFileInfo::exists(InstallFolderLock::journalPath(dir)));

        const DriverRun next = drive({newer, dir});
        EXPECT_EQ(next.exitCode, 0) << next.error.toStdString();
        expectInstalled(dir, version2());
        EXPECT_EQ(userView(dir), users);
        EXPECT_EQ(testsupport::readAll(at("apps/notes.txt")), QByteArray("beside"));
    }
}

// A first installation makes its folder and a folder above it. Killed at
// any step, including before its journal exists, it leaves no folder that
// nobody owns: a failing next run removes them, a succeeding one records
// them as the installer's.
TEST_F(KillTest, AKilledFirstInstallationLeavesNoFolderOfItsOwn) {
    QDir().mkpath(at("apps"));
    const QString dir = at("apps/new/Orvexa");
    const QString package = packageOf(version1(), "first_setup.exe");
    const QString broken = brokenPackageOf(version1(), "broken_setup.exe");
    const auto fresh = [&] {
        QDir(at("apps/new")).removeRecursively();
        clearRegistration();
    };
    fresh();
    const DriverRun listing = drive({package, dir});
    ASSERT_EQ(listing.exitCode, 0) << listing.error.toStdString();
    const int finish = listing.steps.indexOf("finish");
    ASSERT_GT(finish, 0);

    QMap<QString, int> seen;
    for (int i = 0; i < finish; ++i) {
        const QString step = listing.steps.at(i);
        const QString n = QString::number(++seen[step]);
        SCOPED_TRACE(QString("killed at %1 #%2").arg(step, n).toStdString());
        fresh();
        ASSERT_TRUE(drive({package, dir, step, n}).killed);
        EXPECT_EQ(drive({broken, dir}).exitCode, 1);
        EXPECT_FALSE(QFileInfo::exists(at("apps/new")));
        EXPECT_TRUE(QFileInfo::exists(at("apps")));

        fresh();
        ASSERT_TRUE(drive({package, dir, step, n}).killed);
        EXPECT_EQ(drive({package, dir}).exitCode, 0);
        InstallRecord record;
        QString problem;
        ASSERT_EQ(readRecord(dir, &record, &problem), RecordRead::Read) << problem.toStdString();
        EXPECT_TRUE(record.createdFolder);
        EXPECT_EQ(record.createdParents, 1);
        EXPECT_FALSE(QFileInfo::exists(dir + "/.orvexa_setup/made-folders"));
    }
}

// Two accounts (two homes) install into one shared folder. Whoever runs
// next finishes or undoes the other's killed run before anything else, and
// never puts back files over an installation made since.
TEST_F(KillTest, AnotherAccountsKilledRunIsUndoneByTheNextRunInTheFolder) {
    const QString dir = at("shared/Orvexa");
    const QString alice = at("homes/alice");
    const QString bob = at("homes/bob");
    const QList<ZipEntry> version3 = {{"orvexa.exe", "#!/bin/sh\necho three\n", 0100755},
                                      {"UnInstall.exe", "#!/bin/sh\n", 0100755},
                                      {"install.ico", "icon"},
                                      {"lib/c.dll", "library c"}};
    const QString one = packageOf(version1(), "one_setup.exe");
    const QString two = packageOf(version2(), "two_setup.exe");
    const QString three = packageOf(version3, "three_setup.exe");
    const QString broken = brokenPackageOf(version2(), "broken_setup.exe");
    ASSERT_EQ(drive({one, dir}, alice).exitCode, 0);
    writeFile(dir + "/user.ini", "settings");
    const QStringList users = userView(dir);

    // Alice's upgrade is killed halfway through placing its files.
    ASSERT_TRUE(drive({two, dir, "place", "3"}, alice).killed);
    // Bob's run undoes it first, then installs.
    const DriverRun bobs = drive({three, dir}, bob);
    EXPECT_EQ(bobs.exitCode, 0) << bobs.error.toStdString();
    expectInstalled(dir, version3);
    EXPECT_EQ(userView(dir), users);
    const QStringList afterBob = testsupport::ownershipOf(dir);

    // Alice's next run has nothing of hers to undo: Bob's installation stays.
    EXPECT_EQ(drive({broken, dir}, alice).exitCode, 1);
    EXPECT_EQ(testsupport::ownershipOf(dir), afterBob);

    // Bob's upgrade killed at the commit; Alice's run undoes it.
    ASSERT_TRUE(drive({two, dir, "commit", "1"}, bob).killed);
    EXPECT_EQ(drive({broken, dir}, alice).exitCode, 1);
    EXPECT_EQ(testsupport::ownershipOf(dir), afterBob);
    EXPECT_FALSE(QFileInfo::exists(InstallFolderLock::journalPath(dir)));
    // And Alice again, with a package that installs.
    EXPECT_EQ(drive({two, dir}, alice).exitCode, 0);
    expectInstalled(dir, version2());
    EXPECT_EQ(userView(dir), users);
}

// An installation for all users killed once it has registered is undone in
// the machine-wide places, even by a run for the current user: the journal
// says where the registration was made.
TEST_F(KillTest, AnAllUsersRunKilledAfterRegisteringIsUndoneWhereItRegistered) {
    struct Variable {
        const char *name;
        QString value;
        QByteArray saved;
    } variables[] = {
        {"ORVEXA_SETUP_SYSTEM_DIR", at("system/entries"), {}},
        {"XDG_DATA_DIRS", at("system/share"), {}},
        {"XDG_CONFIG_DIRS", at("system/xdg"), {}},
    };
    for (Variable &v : variables) {
        v.saved = qgetenv(v.name);
        qputenv(v.name, v.value.toLocal8Bit());
    }
    const QString dir = at("apps/Orvexa");
    const QString newer = packageOf(version2(), "newer_setup.exe");
    const QString broken = brokenPackageOf(version2(), "broken_setup.exe");
    QStringList before;
    QStringList systemBefore;
    {
        const platform::ScopedInstallScope allUsers(platform::InstallScope::AllUsers);
        ASSERT_EQ(install(dir, version1()), QString());
        before = registrationState();
        systemBefore = testsupport::treeOf(at("system"));
        ASSERT_TRUE(systemBefore.join('\n').contains("Orvexa股票.ini"));
    }
    const QStringList userBefore = registrationState();

    qputenv("ORV_KILL_DRIVER_ALL_USERS", "1");
    const DriverRun killed = drive({newer, dir, "registered", "1"});
    qunsetenv("ORV_KILL_DRIVER_ALL_USERS");
    ASSERT_TRUE(killed.killed) << killed.error.toStdString();
    ASSERT_TRUE(QFileInfo::exists(InstallFolderLock::journalPath(dir)));

    // A run for the current user, which cannot install, undoes it.
    EXPECT_EQ(drive({broken, dir}).exitCode, 1);
    EXPECT_EQ(testsupport::treeOf(at("system")), systemBefore);
    EXPECT_EQ(registrationState(), userBefore);
    {
        const platform::ScopedInstallScope allUsers(platform::InstallScope::AllUsers);
        EXPECT_EQ(registrationState(), before);
    }
    for (const Variable &v : variables) {
        if (v.saved.isNull()) {
            qunsetenv(v.name);
        } else {
            qputenv(v.name, v.saved);
        }
    }
}

// Lock files that no process holds never stop a run: an empty one (a run
// killed as it made it), one of an older installer naming a process of
// another host. One that cannot be taken for another reason says so.
TEST_F(KillTest, OnlyALockHeldByARunningProcessStopsAnInstallation) {
    const QString dir = at("Orvexa");
    const QString package = packageOf(version1());
    struct Case {
        const char *what;
        QString file;
        QByteArray content;
    } cases[] = {
        {"an empty lock", InstallLock::stateDir() + "/install.lock", ""},
        {"an older lock of another host", InstallLock::stateDir() + "/install.lock",
         "4242\norvexa_setup\nanother-host\n"},
        {"an empty lock in the folder", InstallFolderLock::lockPath(dir), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.file, c.content);
        const DriverRun run = drive({package, dir});
        EXPECT_EQ(run.exitCode, 0) << run.error.toStdString();
        expectInstalled(dir, version1());
        EXPECT_FALSE(QFileInfo::exists(c.file));
    }

    // Held by another run into the same folder: exit 3, nothing changes.
    const QString setup = realInstaller(tmp.path());
    const QStringList before = testsupport::ownershipOf(dir);
    {
        InstallFolderLock other;
        QString problem;
        ASSERT_EQ(other.lock(dir, &problem), InstallFolderLock::Outcome::Locked);
        QProcess second;
        second.start(setup, {"--silent", "--dir", dir});
        ASSERT_TRUE(second.waitForFinished(60000));
        EXPECT_EQ(second.exitCode(), 3);
        EXPECT_TRUE(
            QString::fromUtf8(second.readAllStandardError()).contains("another installation"));
    }
    EXPECT_EQ(testsupport::ownershipOf(dir), before);

    // A lock that cannot be made is not another installation.
    QDir().mkpath(InstallFolderLock::lockPath(dir));
    QProcess third;
    third.start(setup, {"--silent", "--dir", dir});
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 1);
    const QString error = QString::fromUtf8(third.readAllStandardError());
    EXPECT_FALSE(error.contains("another installation")) << error.toStdString();
    QDir().rmdir(InstallFolderLock::lockPath(dir));
    EXPECT_EQ(testsupport::ownershipOf(dir), before);
}

// The real installer around a small product.
QString realInstaller(const QString &folder) {
    PackageInput input{ORV_SETUP_IMAGE, folder + "/product", testsupport::exampleInfo(),
                       folder + "/orvexa_setup"};
    writeFile(folder + "/product/orvexa.exe", "#!/bin/sh\n");
    PackageSummary summary;
    QString error;
    EXPECT_TRUE(writePackage(input, &summary, &error)) << error.toStdString();
    QFile::setPermissions(input.outputPath, QFile::permissions(input.outputPath) | QFile::ExeOwner);
    return input.outputPath;
}

// The real installer, while another run holds the installation lock: it
// ends at once with exit code 3 and changes nothing.
TEST_F(KillTest, ASecondInstallerWhileOneInstallsEndsAtOnce) {
    const QString setup = realInstaller(tmp.path());

    InstallLock running;
    ASSERT_TRUE(running.tryLock());
    QProcess second;
    second.start(setup, {"--silent", "--dir", at("second/Orvexa")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains("another installation"));
    EXPECT_FALSE(QFileInfo::exists(at("second")));

    running.unlock();
    QProcess third;
    third.start(setup, {"--silent", "--dir", at("second/Orvexa")});
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();
}

// A log the installer writes into the installation folder is the user's
// file like any other: installations and upgrades append to it.
TEST_F(KillTest, ALogInsideTheFolderIsKept) {
    const QString setup = realInstaller(tmp.path());
    const QString dir = at("Orvexa");
    QDir().mkpath(dir);
    for (int run = 1; run <= 2; ++run) {
        QProcess install;
        install.start(setup, {"--silent", "--dir", dir, "--log", dir + "/install.log"});
        ASSERT_TRUE(install.waitForFinished(60000));
        EXPECT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
        const QString log = QString::fromUtf8(testsupport::readAll(dir + "/install.log"));
        EXPECT_EQ(log.count("outcome: exit 0"), run) << log.toStdString();
    }
}

}  // namespace
}  // namespace ownership
