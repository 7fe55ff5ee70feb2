// The real installer, killed with SIGKILL in the middle of unpacking and then
// run again. The killed run must leave the previous installation exactly as
// it was; the next run must clean up after it and install. The wizard is
// clicked with xdotool under the Xvfb display this program runs in.
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "installer/state/product_paths.h"
#include "platform/registration.h"
#include "platform/shell.h"
#include "support/file_tree.h"
#include "support/package_builder.h"
#include "support/wait_for.h"
#include "tools/package_writer.h"

namespace {

using testsupport::treeOf;
using testsupport::waitFor;

const QString kTitle = QStringLiteral("Orvexa股票安装向导");

void writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

// The folder as the user sees it (the installer's own folder left out), and
// the registration.
QStringList fingerprint(const QString &dir) {
    QStringList lines = treeOf(dir).filter(QRegularExpression("^(?!\\.orvexa_setup/)"));
    const auto entry = platform::readUninstallEntry(product::registryName().toStdWString());
    lines << "entry " + QString::fromStdWString(entry.installPath) + " " +
                 QString::fromStdWString(entry.exeName);
    for (const QString &link : {product::desktopLinkPath(), product::startMenuLinkPath(),
                                product::startMenuUninstallLinkPath()}) {
        lines << "link " + link + ": " + QString::fromUtf8(testsupport::readAll(link));
    }
    lines << "autorun " + QString::fromStdWString(platform::readAutorun(L"old.exe"));
    return lines;
}

// Output of a command, empty when it fails.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The wizard's window once it shows; empty if it never does.
QString wizardWindow() {
    return run("xdotool", {"search", "--sync", "--onlyvisible", "--name", kTitle})
        .section('\n', 0, 0);
}

// Clicks where 立即安装 lies in the window as it is placed now.
bool clickInstallButton(const QString &window) {
    const QString geometry = run("xdotool", {"getwindowgeometry", "--shell", window});
    const int x = QRegularExpression("X=(\\d+)").match(geometry).captured(1).toInt();
    const int y = QRegularExpression("Y=(\\d+)").match(geometry).captured(1).toInt();
    return QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(x + 292),
                                         QString::number(y + 310), "click", "1"}) == 0;
}

// The installation has begun: its log names the previous installation.
bool installationBegun(const QString &log) {
    return testsupport::readAll(log).contains("previous installation:");
}

// Presses 立即安装 until the installation begins. A window placed again just
// after it showed may miss the first click; a click that comes when the
// installation runs lands on the slideshow and does nothing.
bool pressInstall(const QString &window, const QString &log) {
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        if (!clickInstallButton(window)) {
            return false;
        }
        if (waitFor(5000, [&] { return installationBegun(log); })) {
            return true;
        }
    }
    return false;
}

// The runs' folders in the installer's own folder inside dir.
QStringList runFolders(const QString &dir) {
    return QDir(dir + "/.orvexa_setup")
        .entryList({"run-*", "done-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class InterruptedInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        QDir().mkpath(tempDir());
        qputenv("TMPDIR", tempDir().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        QDir().mkpath(QDir::homePath() + "/Desktop");
    }

    QString tempDir() const { return tmp.path() + "/tmp"; }
    QString at(const QString &rel) const { return tmp.path() + "/" + rel; }

    // The real installer carrying a product big enough to take a while to
    // unpack: 600 files of 64 KB that do not compress.
    QString buildPackage() {
        const QString product = at("product");
        writeFile(product + "/orvexa.exe", "#!/bin/sh\necho new\n");
        writeFile(product + "/UnInstall.exe", "#!/bin/sh\n");
        QRandomGenerator random(600);
        QByteArray data(64 * 1024, Qt::Uninitialized);
        for (int i = 0; i < 600; ++i) {
            random.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
            writeFile(QStringLiteral("%1/数据/%2/%3.dat").arg(product).arg(i % 10).arg(i), data);
        }
        PackageInput input{ORV_SETUP_IMAGE, product, testsupport::exampleInfo(),
                           at("orvexa_setup")};
        PackageSummary summary;
        QString error;
        EXPECT_TRUE(writePackage(input, &summary, &error)) << error.toStdString();
        QFile::setPermissions(input.outputPath, QFile::permissions(input.outputPath) |
                                                    QFile::ExeOwner | QFile::ExeUser);
        return input.outputPath;
    }

    void makePreviousInstallation(const QString &dir) {
        writeFile(dir + "/orvexa.exe", "old program");
        writeFile(dir + "/lib/old.dll", "old library");
        writeFile(dir + "/.settings/user.ini", "the user's settings");
        platform::UninstallEntry entry;
        entry.installPath = dir.toStdWString();
        entry.exeName = L"old.exe";
        ASSERT_TRUE(platform::writeUninstallEntry(product::registryName().toStdWString(), entry));
        ASSERT_TRUE(platform::setAutorun(L"old.exe", (dir + "/orvexa.exe").toStdWString()));
        QDir().mkpath(product::startMenuFolder());
        for (const QString &link : {product::desktopLinkPath(), product::startMenuLinkPath(),
                                    product::startMenuUninstallLinkPath()}) {
            QFile::remove(link);
            ASSERT_TRUE(
                platform::createLink((dir + "/orvexa.exe").toStdWString(), link.toStdWString()));
        }
    }

    QTemporaryDir tmp;
};

TEST_F(InterruptedInstallTest, KilledWhileUnpackingThenRunAgain) {
    const QString package = buildPackage();
    // The wizard offers $HOME/Orvexa; the previous installation is there.
    const QString dir = QDir::homePath() + "/Orvexa";
    QDir(dir).removeRecursively();
    makePreviousInstallation(dir);
    const QStringList before = fingerprint(dir);

    // First run: killed part-way through unpacking, once the staging folder
    // has filled up to the file whose writing stalls for good.
    constexpr int kStallAt = 40;
    const QString firstLog = at("first.log");
    QProcess first;
    QProcessEnvironment stalled = QProcessEnvironment::systemEnvironment();
    stalled.insert("LD_PRELOAD", ORV_STALL_WRITES);
    stalled.insert("ORV_STALL_UNDER", "/staging/");
    stalled.insert("ORV_STALL_AT", QString::number(kStallAt));
    // A sanitizer runtime accepts a library loaded before it.
    const QString asan = stalled.value("ASAN_OPTIONS");
    stalled.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "verify_asan_link_order=0");
    first.setProcessEnvironment(stalled);
    first.setProgram(package);
    first.setArguments({"--log", firstLog});
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start();
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(pressInstall(wizardWindow(), firstLog));
    QString staging;
    const bool unpacking = waitFor(120000, [&] {
        const QStringList found = runFolders(dir);
        if (found.isEmpty()) {
            return false;
        }
        staging = dir + "/.orvexa_setup/" + found.first() + "/staging";
        return testsupport::filesBelow(staging).size() >= kStallAt - 1;
    });
    first.kill();
    first.waitForFinished();
    ASSERT_TRUE(unpacking) << "the installer never started unpacking";
    EXPECT_TRUE(staging.contains("/.orvexa_setup/run-")) << staging.toStdString();
    EXPECT_LT(testsupport::filesBelow(staging).size(), 600) << "killed too late";
    EXPECT_EQ(fingerprint(dir), before);

    // Second run: undoes the killed one and installs.
    // The wizard logs its outcome once the run is over and its own folders
    // are gone.
    const QString log = at("second.log");
    QProcess second;
    second.setProgram(package);
    second.setArguments({"--log", log});
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start();
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(pressInstall(wizardWindow(), log));
    const bool finished =
        waitFor(120000, [&] { return testsupport::readAll(log).contains("installed into"); });
    second.kill();
    second.waitForFinished();
    ASSERT_TRUE(finished) << "the second run did not finish";
    EXPECT_EQ(platform::readUninstallEntry(product::registryName().toStdWString()).exeName,
              L"orvexa.exe");
    EXPECT_TRUE(QFileInfo::exists(product::startMenuUninstallLinkPath()));

    EXPECT_EQ(testsupport::readAll(dir + "/orvexa.exe"), QByteArray("#!/bin/sh\necho new\n"));
    EXPECT_TRUE(QFileInfo(dir + "/orvexa.exe").isExecutable());
    EXPECT_EQ(testsupport::readAll(dir + "/.settings/user.ini"), QByteArray("the user's settings"));
    // The earlier installation kept no record: what the package does not
    // replace stays.
    EXPECT_EQ(testsupport::readAll(dir + "/lib/old.dll"), QByteArray("old library"));
    EXPECT_EQ(testsupport::filesBelow(dir + "/数据").size(), 600);
    EXPECT_TRUE(platform::readAutorun(L"old.exe").empty());
    EXPECT_EQ(runFolders(dir), QStringList());
    EXPECT_EQ(treeOf(tempDir()), QStringList());
}

}  // namespace
