// Installations through the real procedure that fail. Whatever goes wrong,
// the previous installation stays exactly as it was (its files, hidden ones
// included, its uninstall entry, shortcuts and autorun value) and nothing of
// the new one is left behind; what runs of an earlier installer version left
// when they were killed is put back.
#include "installer/apply/install_procedure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "installer/state/product_paths.h"
#include "platform/registration.h"
#include "platform/shell.h"
#include "support/file_tree.h"
#include "support/package_builder.h"
#include "support/zip_builder.h"

using testsupport::ZipEntry;

namespace {

using testsupport::treeOf;

// Keeps the last progress value and the failure text of one run. The tests read an empty failure
// as success, so each run gets its own Recorder and cannot inherit an earlier result.
class Recorder : public InstallObserver {
public:
    void reportProgress(double progress) override { lastProgress = progress; }
    void reportState(const QString &) override {}
    void reportPackageInfo(const ConfigInfo &) override {}
    void reportFailure(const QString &reason) override { failure = reason; }
    // Starts at 0, so a run that fails before its first report still counts as unfinished.
    double lastProgress = 0;
    QString failure;
};

// Compares the number of bytes written as well, because some tests write to very small disks where
// a write can fall short.
void writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

// The previous installation as the user would find it.
QStringList fingerprint(const QString &dir) {
    // Files, uninstall entry, links and autorun value become one list of lines, so a single
    // comparison covers them all and gtest prints the lists when they differ.
    QStringList lines = treeOf(dir);
    const auto entry = platform::readUninstallEntry(product::registryName().toStdWString());
    lines << "entry " + QString::fromStdWString(entry.installPath) + " " +
                 QString::fromStdWString(entry.exeName) + " " +
                 QString::fromStdWString(entry.displayName);
    for (const QString &link : {product::desktopLinkPath(), product::startMenuLinkPath(),
                                product::startMenuUninstallLinkPath()}) {
        // Takes in the content of the link, not just its presence, so a link rewritten to lead
        // elsewhere counts as a change.
        lines << "link " + link + ": " + QString::fromUtf8(testsupport::readAll(link));
    }
    // Uses old.exe, the name makePreviousInstallation registers.
    lines << "autorun " + QString::fromStdWString(platform::readAutorun(L"old.exe"));
    return lines;
}

// A tmpfs mounted for one case; needs root.
class Mount {
public:
    // Makes the folder even without root, but mounts only as root. A failed mount is not reported
    // here: callers have to check mounted, or they would work in an ordinary folder.
    Mount(const QString &path, const QString &options) : path(path) {
        QDir().mkpath(path);
        mounted = geteuid() == 0 &&
                  QProcess::execute("mount", {"-t", "tmpfs", "-o", options, "tmpfs", path}) == 0;
    }
    ~Mount() {
        // Unmounts only what this object mounted. The -l option detaches the file system at once
        // even if something there is still in use, so a busy file cannot leave the mount standing.
        if (mounted) {
            QProcess::execute("umount", {"-l", path});
        }
    }
    QString path;
    bool mounted = false;
};

// Runs each installation in folders below tmp and points TMPDIR at one of them, so anything left
// behind shows up in a listing. The registration lies outside tmp and therefore has to be cleared
// separately.
class InstallFaultsTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // A variable that is not set gives a null array, one set to nothing an array that is empty
        // but not null. TearDown needs the difference to unset the variable or to write it back.
        savedTmpDir = qgetenv("TMPDIR");
        QDir().mkpath(tempDir());
        qputenv("TMPDIR", tempDir().toLocal8Bit());
        QDir().mkpath(QDir::homePath() + "/Desktop");
    }
    void TearDown() override {
        if (savedTmpDir.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", savedTmpDir);
        }
        // These values outlive the temporary folder, so without this the next test could find an
        // entry pointing to an installation that is gone.
        platform::clearUninstallEntry(product::registryName().toStdWString());
        platform::removeAutorun(L"old.exe");
    }

    QString tempDir() const { return tmp.path() + "/tmp"; }
    QString at(const QString &rel) const { return tmp.path() + "/" + rel; }

    // Builds the archive, changes the first place where the damage bytes occur, and wraps the
    // result into a package. The bytes have to appear literally in the zip, so damage works with
    // entries stored uncompressed. Each call writes to the same path and so replaces the package
    // of the call before.
    QString packageOf(const QList<ZipEntry> &entries, const QByteArray &damage = {}) {
        const QString zip = at("custom.zip");
        // EXPECT is used because gtest allows ASSERT only in functions that return void.
        EXPECT_TRUE(testsupport::writeZip(zip, entries));
        if (!damage.isEmpty()) {
            EXPECT_TRUE(testsupport::corruptFirst(zip, damage));
        }
        const QString package = at("custom_setup.exe");
        EXPECT_TRUE(testsupport::writePackageFromZip(package, QByteArray(3000, 'I'), zip,
                                                     testsupport::exampleInfo()));
        // With the zip gone, the installation can get the archive from nowhere but the package.
        QFile::remove(zip);
        return package;
    }

    // An earlier installation with a hidden settings folder and its whole
    // registration.
    void makePreviousInstallation(const QString &dir) {
        writeFile(dir + "/orvexa.exe", "old program");
        writeFile(dir + "/lib/old.dll", "old library");
        // Hidden files come in two places, in a hidden folder and beside visible files, since a
        // plain directory listing skips both.
        writeFile(dir + "/.settings/user.ini", "the user's settings");
        writeFile(dir + "/lib/.cache", "hidden in a folder");
        platform::UninstallEntry entry;
        entry.installPath = dir.toStdWString();
        // The registered name differs from the program file orvexa.exe, which gives the old
        // autorun value a name of its own.
        entry.exeName = L"old.exe";
        entry.displayName = L"Orvexa股票";
        ASSERT_TRUE(platform::writeUninstallEntry(product::registryName().toStdWString(), entry));
        ASSERT_TRUE(platform::setAutorun(L"old.exe", (dir + "/orvexa.exe").toStdWString()));
        // The links lie under the home folder and survive from one case to the next, so they are
        // removed before new ones are made.
        QFile::remove(product::desktopLinkPath());
        QDir(product::startMenuFolder()).removeRecursively();
        QDir().mkpath(product::startMenuFolder());
        for (const QString &link : {product::desktopLinkPath(), product::startMenuLinkPath(),
                                    product::startMenuUninstallLinkPath()}) {
            // All three links lead to the program, the uninstall link too; the tests only need
            // content they can compare before and after.
            ASSERT_TRUE(
                platform::createLink((dir + "/orvexa.exe").toStdWString(), link.toStdWString()));
        }
    }

    QTemporaryDir tmp;
    QByteArray savedTmpDir;
    // Mount unmounts in its destructor, so it is held by pointer and never copied. Members are
    // destroyed in reverse order: being declared after tmp, the mounts are gone before the
    // temporary folder below them is deleted.
    std::vector<std::unique_ptr<Mount>> mounts;
};

QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The size is the seed, so each run gets the same bytes and a failure can be repeated.
    QRandomGenerator random(size);
    // Fills whole 32-bit words: 3 << 20 bytes are 786432 words. The size has to be a multiple of
    // 4, or the last bytes would stay uninitialised.
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Each entry has a payload of its own, so a case can damage exactly one of them by naming its
// text. The final true keeps the payload uncompressed and thus findable in the zip.
QList<ZipEntry> threeStoredEntries() {
    return {{"orvexa.exe", "FIRST-ENTRY-DATA", 0100755, true},
            {"bin/orvbrowser.exe", "MIDDLE-ENTRY-DATA", 0, true},
            {"install.ico", "LAST-ENTRY-DATA", 0, true}};
}

TEST_F(InstallFaultsTest, AFailedInstallationLeavesThePreviousOneAsItWas) {
    const bool root = geteuid() == 0;
    struct Case {
        // The text in what also steers the loop: a name starting with "disk" puts the previous
        // installation on a small mount, and "files" in it selects the limit on inodes. Renaming a
        // case can therefore change its setup.
        const char *what;
        // Makes the package and the places; returns the folder to install
        // into. The previous installation lives in `previous`.
        std::function<QString(InstallFaultsTest *, const QString &previous, QString *package)>
            prepare;
        const char *reason;
        bool needsRoot = false;
    };
    // Damaging the first, middle and last entry in turn covers failures with different amounts
    // already unpacked. In the later rows the target, the disk or the temporary folder is at
    // fault, not the package.
    const Case cases[] = {
        {"damaged first entry",
         [](InstallFaultsTest *t, const QString &previous, QString *package) {
             *package = t->packageOf(threeStoredEntries(), "FIRST-ENTRY-DATA");
             return previous;
         },
         "文件解压失败"},
        {"damaged middle entry",
         [](InstallFaultsTest *t, const QString &previous, QString *package) {
             *package = t->packageOf(threeStoredEntries(), "MIDDLE-ENTRY-DATA");
             return previous;
         },
         "文件解压失败"},
        {"damaged last entry",
         [](InstallFaultsTest *t, const QString &previous, QString *package) {
             *package = t->packageOf(threeStoredEntries(), "LAST-ENTRY-DATA");
             return previous;
         },
         "文件解压失败"},
        {"one path both a file and a folder",
         [](InstallFaultsTest *t, const QString &previous, QString *package) {
             *package = t->packageOf({{"orvexa.exe", "new program"},
                                      {"bin", "a file"},
                                      {"bin/orvbrowser.exe", "in a folder of the same name"}});
             return previous;
         },
         "文件解压失败"},
        {"unreadable package (archive cut short)",
         [](InstallFaultsTest *t, const QString &previous, QString *package) {
             *package = t->packageOf(threeStoredEntries());
             QFile file(*package);
             // Only the last 200 bytes go. The file can still be opened, so the reason has to
             // speak of an unreadable package, not of a failed unpacking.
             file.resize(file.size() - 200);
             return previous;
         },
         "安装包已损坏，无法读取"},
        {"package path is a folder",
         [](InstallFaultsTest *t, const QString &previous, QString *package) {
             *package = t->at("a-folder");
             QDir().mkpath(*package);
             return previous;
         },
         "无法打开安装包（这是一个文件夹）"},
        {"target is a file",
         [](InstallFaultsTest *t, const QString &, QString *package) {
             *package = t->packageOf(threeStoredEntries());
             writeFile(t->at("elsewhere/Orvexa"), "a file in the way");
             // The target is not the previous installation here; that one and its registration
             // still have to stay as they were.
             return t->at("elsewhere/Orvexa");
         },
         "无法写入安装目录"},
        {"target below a file",
         [](InstallFaultsTest *t, const QString &, QString *package) {
             *package = t->packageOf(threeStoredEntries());
             writeFile(t->at("elsewhere/blocker"), "a file in the way");
             // No folder can be made below a file, so the failure comes while the missing parents
             // are created.
             return t->at("elsewhere/blocker/deeper/Orvexa");
         },
         "无法写入安装目录"},
        {"target on a read-only file system",
         [](InstallFaultsTest *t, const QString &, QString *package) {
             *package = t->packageOf(threeStoredEntries());
             // The mount joins the fixture's list, so the loop checks that it worked before it
             // installs.
             t->mounts.emplace_back(new Mount(t->at("readonly"), "ro,size=1m"));
             return t->at("readonly/apps/Orvexa");
         },
         "无法写入安装目录", true},
        {"disk too small for the archive",
         [](InstallFaultsTest *t, const QString &, QString *package) {
             *package = t->packageOf(
                 {{"orvexa.exe", "new program", 0100755}, {"big.dat", QByteArray(3 << 20, 'z')}});
             // The big entry alone is 3 << 20 = 3145728 bytes, more than the whole 2 MB disk. The
             // empty result makes the loop install into the previous installation.
             return QString();  // into the previous installation, on a 2 MB disk
         },
         "磁盘空间不足", true},
        {"disk runs out of files while unpacking",
         [](InstallFaultsTest *t, const QString &, QString *package) {
             QList<ZipEntry> many;
             // 40 files against 24 inodes, some of them already taken by the previous
             // installation. The disk has 50 MB, so files run out long before space does, and the
             // user gets the same reason.
             for (int i = 0; i < 40; ++i) {
                 many << ZipEntry{QStringLiteral("data/%1.dat").arg(i), "small"};
             }
             *package = t->packageOf(many);
             return QString();  // into the previous installation, few inodes left
         },
         "磁盘空间不足", true},
        {"temporary folder is a file",
         [](InstallFaultsTest *t, const QString &previous, QString *package) {
             *package = t->packageOf(threeStoredEntries());
             writeFile(t->at("elsewhere/tmp"), "not a folder");
             // Holds only for this run; the loop sets TMPDIR back right after it.
             qputenv("TMPDIR", t->at("elsewhere/tmp").toLocal8Bit());
             return previous;
         },
         "无法写入临时文件"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            // Printed by hand, because GTEST_SKIP would end the whole test and with it the cases
            // that need no root.
            std::printf("skipped without root: %s\n", c.what);
            continue;
        }
        // Every case starts without the folders of the one before. The mounts have been released
        // by then, so apps is an ordinary folder again.
        QDir(at("apps")).removeRecursively();
        QDir(at("elsewhere")).removeRecursively();
        QDir(at("a-folder")).removeRecursively();
        QString previous = at("apps/Orvexa");
        // The small disks hold the previous installation themselves.
        const bool onSmallDisk = QString(c.what).startsWith("disk");
        // The mount has to come before the previous installation is written, or it would cover the
        // files and the run would find an empty disk.
        if (onSmallDisk) {
            const QString options =
                QString(c.what).contains("files") ? "size=50m,nr_inodes=24" : "size=2m";
            mounts.emplace_back(new Mount(at("apps"), options));
            ASSERT_TRUE(mounts.back()->mounted);
        }
        makePreviousInstallation(previous);
        QString package;
        QString target = c.prepare(this, previous, &package);
        if (target.isEmpty()) {
            target = previous;
        }
        // Covers the mounts that prepare added as well. Had one failed, the run would go to an
        // ordinary folder and the case would test something else.
        for (const auto &mount : mounts) {
            ASSERT_TRUE(mount->mounted) << mount->path.toStdString();
        }
        // The snapshots come after prepare, which places files of its own; taken earlier, they
        // would report those as changes by the installation.
        const QStringList before = fingerprint(previous);
        // Hidden names are listed too, since the folders an installation makes beside its target
        // start with a dot, as in .Orvexa.orvexa-new-Ef34Gh.
        const QStringList besideBefore =
            QDir(at("apps")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QStringList elsewhereBefore = treeOf(at("elsewhere"));

        Recorder recorder;
        runInstall(QDir::toNativeSeparators(target), package, &recorder);
        // Put back before the checks, so the next case does not inherit a TMPDIR that is a file.
        qputenv("TMPDIR", tempDir().toLocal8Bit());

        EXPECT_EQ(recorder.failure, QString::fromUtf8(c.reason));
        // A failed run must not have shown the user a full progress bar.
        EXPECT_LT(recorder.lastProgress, 1.0);
        EXPECT_EQ(fingerprint(previous), before);
        // Nothing new beside either folder, nothing left in the temporary folder.
        EXPECT_EQ(
            QDir(at("apps")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            besideBefore);
        EXPECT_EQ(treeOf(at("elsewhere")), elsewhereBefore);
        EXPECT_EQ(treeOf(tempDir()), QStringList());
        // Released only now, because the checks above read from these disks, and before the next
        // case clears apps.
        mounts.clear();
    }
}

// The archive is read from the package where it lies: a temporary folder
// far smaller than the package holds nothing of it and stops nothing.
TEST_F(InstallFaultsTest, ATemporaryFolderSmallerThanThePackageIsNoObstacle) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small temporary folder needs root";
    }
    // Random bytes do not compress, so the package stays near 3 MB, well above the 1 MB temporary
    // folder.
    const QByteArray data = randomBytes(3 << 20);
    const QString package =
        packageOf({{"orvexa.exe", "new program", 0100755}, {"random.dat", data}});
    mounts.emplace_back(new Mount(at("elsewhere/tmp"), "size=1m"));
    ASSERT_TRUE(mounts.back()->mounted);
    qputenv("TMPDIR", at("elsewhere/tmp").toLocal8Bit());
    Recorder recorder;
    runInstall(at("apps/Orvexa"), package, &recorder);
    qputenv("TMPDIR", tempDir().toLocal8Bit());
    EXPECT_EQ(recorder.failure, QString());
    EXPECT_EQ(recorder.lastProgress, 1.0);
    QFile installed(at("apps/Orvexa/random.dat"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 3 MB of data.
    EXPECT_TRUE(installed.readAll() == data);
    // Has to be checked while the disk is still mounted; afterwards the listing would show the
    // empty folder below it.
    EXPECT_EQ(treeOf(at("elsewhere/tmp")), QStringList());
    mounts.clear();
}

// What a run killed at any point leaves, with the marker a later run knows
// it by.
void makeMarkedFolder(const QString &dir, const char *kind, const QByteArray &content) {
    // With "staging" as the kind, the marker is named .orvexa_setup-staging.marker. The name of
    // the folder is up to the caller, so a test can pair a right marker with a wrong name.
    writeFile(dir + "/some/file.dat", "left behind");
    writeFile(dir + "/.orvexa_setup-" + kind + ".marker", content);
}

TEST_F(InstallFaultsTest, TheNextRunCleansUpAfterAKilledOneAndTouchesNothingElse) {
    const QString dir = at("apps/Orvexa");
    makePreviousInstallation(dir);
    // Taken while the installation is still in its place, since later checks compare the restored
    // folder with it.
    const QStringList before = fingerprint(dir);
    // A run killed while swapping: the previous installation is set aside.
    const QString setAside = at("apps/.Orvexa.orvexa-old-Ab12Cd");
    ASSERT_TRUE(QDir().rename(dir, setAside));
    // The marker was not there when the fingerprint was taken, so the comparison after the next
    // run also proves that restoring took it away.
    writeFile(setAside + "/.orvexa_setup-set-aside.marker", "orvexa_setup set-aside folder\n");
    // Runs killed while unpacking.
    makeMarkedFolder(at("apps/.Orvexa.orvexa-new-Ef34Gh"), "staging",
                     "orvexa_setup staging folder\n");
    // Belongs to a folder other than the one being installed, yet has to go as well: leftovers
    // beside the target are cleaned whatever their target was.
    makeMarkedFolder(at("apps/.Tools.orvexa-new-Ij56Kl"), "staging",
                     "orvexa_setup staging folder\n");
    makeMarkedFolder(tempDir() + "/orvexa_setup-Mn78Op", "work", "orvexa_setup work folder\n");
    // Look-alikes that are not ours: a name without the marker, the marker
    // with other content, the marker under another name.
    QStringList foreign = {at("apps/.Orvexa.orvexa-new-Qr90St"),
                           at("apps/.Orvexa.orvexa-new-Uv12Wx"), at("apps/my-folder"),
                           tempDir() + "/orvexa_setup-keep", tempDir() + "/unCompressData.zip"};
    writeFile(foreign[0] + "/file", "no marker");
    makeMarkedFolder(foreign[1], "staging", "something else\n");
    makeMarkedFolder(foreign[2], "staging", "orvexa_setup staging folder\n");
    // The marker is right here, but the name ends in four characters where the real work folder
    // above, Mn78Op, has six.
    makeMarkedFolder(foreign[3], "work", "orvexa_setup work folder\n");
    writeFile(foreign[4] + "/file", "a folder of that name");
    // Folders of a run that is still going: its lock is held (here, by this
    // test).
    QDir().mkpath(tempDir() + "/orvexa_setup-Live12");
    // The object lives until the end of the test, so the lock is held during both installations
    // below. tryLock(0) does not wait if the lock is taken.
    QLockFile liveLock(tempDir() + "/orvexa_setup-Live12/run.lock");
    ASSERT_TRUE(liveLock.tryLock(0));
    makeMarkedFolder(tempDir() + "/orvexa_setup-Live12", "work", "orvexa_setup work folder\n");
    // The second line of the marker names the lock file in the temporary folder. That ties this
    // folder to the live run, although the two lie in different places.
    makeMarkedFolder(
        at("apps/.Orvexa.orvexa-new-Live34"), "staging",
        "orvexa_setup staging folder\n" + (tempDir() + "/orvexa_setup-Live12/run.lock").toUtf8());
    foreign << tempDir() + "/orvexa_setup-Live12" << at("apps/.Orvexa.orvexa-new-Live34");
    // Filled only after all foreign folders are complete, the held lock file included, so that any
    // later difference comes from the installation.
    QMap<QString, QStringList> foreignBefore;
    for (const QString &path : foreign) {
        foreignBefore[path] = treeOf(path);
    }

    // The next run fails (a damaged package): the killed run's set-aside
    // folder is back in its place, with its registration, as it was.
    Recorder failed;
    // The package is damaged in its last entry, so what the killed run left has to be put right
    // even though this run installs nothing.
    runInstall(dir, packageOf(threeStoredEntries(), "LAST-ENTRY-DATA"), &failed);
    EXPECT_EQ(failed.failure, QString("文件解压失败"));
    // The registration was never touched; it fits again once the folder is back under its old
    // path.
    EXPECT_EQ(fingerprint(dir), before);
    EXPECT_FALSE(QFileInfo::exists(setAside));
    EXPECT_FALSE(QFileInfo::exists(at("apps/.Orvexa.orvexa-new-Ef34Gh")));
    EXPECT_FALSE(QFileInfo::exists(at("apps/.Tools.orvexa-new-Ij56Kl")));
    EXPECT_FALSE(QFileInfo::exists(tempDir() + "/orvexa_setup-Mn78Op"));
    for (const QString &path : foreign) {
        EXPECT_EQ(treeOf(path), foreignBefore[path]) << path.toStdString();
    }

    // A set-aside folder whose place was taken again holds the user's files
    // all the same: it stays where it is.
    const QString late = at("apps/.Orvexa.orvexa-old-Yz34Ab");
    // This time the installation is in place, so there is nothing to restore, and the valid marker
    // alone must not get the folder deleted.
    makeMarkedFolder(late, "set-aside", "orvexa_setup set-aside folder\n");
    const QStringList lateBefore = treeOf(late);
    Recorder succeeded;
    runInstall(dir, packageOf(threeStoredEntries()), &succeeded);
    EXPECT_EQ(succeeded.failure, QString());
    EXPECT_EQ(treeOf(late), lateBefore);
    // Shows that the second run really replaced the old program, so the late folder was left alone
    // by an installation that went all the way through.
    EXPECT_EQ(testsupport::readAll(dir + "/orvexa.exe"), QByteArray("FIRST-ENTRY-DATA"));
}

}  // namespace
