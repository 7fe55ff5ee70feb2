// A run killed at any step of an installation, then run again: the user's
// files are in their place at every moment; the next run first completes or
// undoes the killed one, so that the product is either the previous version
// with its registration, exactly, or the new one, complete.
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "installer/state/install_lock.h"
#include "installer/state/install_record.h"
#include "ownership_fixture.h"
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

DriverRun drive(const QStringList &arguments) {
    QProcess process;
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

TEST_F(KillTest, KilledAtEveryStepThenRunAgain) {
    const QString dir = at("apps/Orvexa");
    const QString newer = packageOf(version2(), "newer_setup.exe");
    const QString broken = packageOf(version2(), "broken_setup.exe");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.resize(file.size() - 100);  // the trailer is gone: nothing is changed
    }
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

        const DriverRun next = drive({newer, dir});
        EXPECT_EQ(next.exitCode, 0) << next.error.toStdString();
        expectInstalled(dir, version2());
        EXPECT_EQ(userView(dir), users);
        EXPECT_EQ(testsupport::readAll(at("apps/notes.txt")), QByteArray("beside"));
    }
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
