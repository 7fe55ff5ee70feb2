// The installer touches only what it installed: whatever else a folder holds
// before, during and after installations, upgrades, repairs and moves stays
// exactly as it was, down to the folder's own identity, mode and owner.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <QHash>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "installer/state/install_journal.h"
#include "installer/state/install_lock.h"
#include "installer/state/install_record.h"
#include "installer/state/product_paths.h"
#include "ownership_fixture.h"
#include "platform/registration.h"
#include "support/file_tree.h"

namespace ownership {
namespace {

const QString kConflict = QStringLiteral("安装目录中已有不属于本程序的同名文件");

bool isRoot() {
    return geteuid() == 0;
}

// A tmpfs mounted for one case; needs root.
class Mount {
public:
    explicit Mount(const QString &path) : path(path) {
        QDir().mkpath(path);
        mounted = isRoot() &&
                  QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", path}) == 0;
    }
    ~Mount() {
        if (mounted) {
            QProcess::execute("umount", {"-l", path});
        }
    }
    QString path;
    bool mounted = false;
};

TEST_F(OwnershipTest, WhatAFolderHeldBeforeStaysThroughInstallUpgradeAndMove) {
    // An administrator's shared folder with other programs in it.
    const QString apps = at("apps");
    writeFile(apps + "/OtherTool/tool.exe", "another program");
    writeFile(apps + "/notes.txt", "notes");
    const QStringList before = userView(apps);

    EXPECT_EQ(install(apps, version1()), QString());
    expectInstalled(apps, version1());
    EXPECT_EQ(userView(apps), before);

    EXPECT_EQ(install(apps, version2()), QString());
    expectInstalled(apps, version2());
    EXPECT_FALSE(QFileInfo::exists(apps + "/lib/a.dll"));
    EXPECT_FALSE(QFileInfo::exists(apps + "/docs"));
    EXPECT_EQ(userView(apps), before);

    // Without a folder of its own, the next installation goes where the
    // product is.
    EXPECT_EQ(previousInstallDir(), QDir::toNativeSeparators(apps));
    EXPECT_EQ(install(previousInstallDir(), version2()), QString());
    expectInstalled(apps, version2());
    EXPECT_EQ(userView(apps), before);

    // Moved elsewhere: only the product leaves the shared folder.
    EXPECT_EQ(install(at("elsewhere/Orvexa"), version2()), QString());
    expectInstalled(at("elsewhere/Orvexa"), version2());
    EXPECT_EQ(testsupport::ownershipOf(apps), before);
    EXPECT_EQ(previousInstallDir(), QDir::toNativeSeparators(at("elsewhere/Orvexa")));
}

TEST_F(OwnershipTest, WhatTheUserAndTheProgramAddedStaysThroughUpgradeRepairAndMove) {
    const QString dir = at("Orvexa");
    ASSERT_EQ(install(dir, version1()), QString());
    writeFile(dir + "/数据/自选股.txt", "600000");
    writeFile(dir + "/user.ini", "[user]");
    writeFile(dir + "/logs/2026-12-16.log", "log");
    writeFile(dir + "/install.log", "the installer's own log, written into the folder");
    const QStringList added = userView(dir);
    ASSERT_GT(added.size(), 4);

    for (const char *what : {"upgrade", "repair"}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(install(dir, version2()), QString());
        expectInstalled(dir, version2());
        EXPECT_EQ(userView(dir), added);
    }
    // A move leaves the user's files where they are, in the folders that
    // hold them; the product's own files and empty folders go.
    EXPECT_EQ(install(at("moved/Orvexa"), version2()), QString());
    expectInstalled(at("moved/Orvexa"), version2());
    QStringList left = testsupport::filesBelow(dir);
    EXPECT_EQ(left,
              QStringList({"install.log", "logs/2026-12-16.log", "user.ini", "数据/自选股.txt"}));
    EXPECT_FALSE(QFileInfo::exists(dir + "/数据/行情"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/plugins"));
}

TEST_F(OwnershipTest, TheChosenFolderKeepsItsIdentityModeOwnerAndGroup) {
    struct Case {
        const char *what;
        unsigned mode;
        bool otherGroup;  // owned by another group (needs root)
    } cases[] = {
        {"private folder", 0700, false},
        {"setgid group folder", 02775, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherGroup && !isRoot()) {
            std::printf("skipped without root: %s\n", c.what);
            continue;
        }
        const QString dir = at(QString("folders/%1").arg(c.mode, 0, 8));
        QDir().mkpath(dir);
        writeFile(dir + "/mine.txt", "mine");
        if (c.otherGroup) {
            ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 4321, 8765), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.mode), 0);
        const QStringList before = userView(dir);

        EXPECT_EQ(install(dir, version1()), QString());
        EXPECT_EQ(install(dir, version2()), QString());
        expectInstalled(dir, version2());
        EXPECT_EQ(userView(dir), before);
        if (c.otherGroup) {
            // What is made inside takes the folder's group, as the folder asks.
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(dir + "/lib/b.dll").constData(), &st), 0);
            EXPECT_EQ(st.st_gid, 8765u);
        }
    }
}

TEST_F(OwnershipTest, AFileSystemMountedInsideIsNeverEnteredOrEmptied) {
    if (!isRoot()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const QString dir = at("Orvexa");
    ASSERT_EQ(install(dir, version1()), QString());
    // Market data on a share of its own, mounted over the product's folder.
    Mount share(dir + "/数据");
    ASSERT_TRUE(share.mounted);
    writeFile(dir + "/数据/行情/market.dat", "the share's data");
    const QStringList shared = testsupport::ownershipOf(dir + "/数据");

    EXPECT_EQ(install(dir, version2()), QString());
    EXPECT_EQ(testsupport::ownershipOf(dir + "/数据"), shared);
    EXPECT_EQ(testsupport::readAll(dir + "/orvexa.exe"), QByteArray("#!/bin/sh\necho two\n"));

    EXPECT_EQ(install(at("moved/Orvexa"), version2()), QString());
    EXPECT_EQ(testsupport::ownershipOf(dir + "/数据"), shared);
    EXPECT_TRUE(QFileInfo::exists(dir + "/数据/行情/market.dat"));
}

// The folders an installation made are known by their identity: a copy of
// the installation (cp -a, record and all) has folders the installer never
// made, and a folder put in the place of one it made is not that folder.
TEST_F(OwnershipTest, OnlyTheFoldersTheInstallerMadeAreRemoved) {
    ASSERT_EQ(install(at("orig/x/y/Orvexa"), version1()), QString());
    // The user copies it into folders of their own and installs there.
    writeFile(at("projects/keep/notes.txt"), "mine");
    QFile::remove(at("projects/keep/notes.txt"));
    ASSERT_EQ(QProcess::execute("cp", {"-a", at("orig/x/y/Orvexa"), at("projects/keep/A")}), 0);
    clearRegistration();
    EXPECT_EQ(install(at("projects/keep/A"), version2()), QString());
    expectInstalled(at("projects/keep/A"), version2());
    // Moved elsewhere: the copy's files go, its folders are the user's.
    EXPECT_EQ(install(at("moved/Orvexa"), version2()), QString());
    expectInstalled(at("moved/Orvexa"), version2());
    EXPECT_EQ(testsupport::filesBelow(at("projects")), QStringList());
    for (const char *folder : {"projects/keep", "projects/keep/A", "projects/keep/A/lib",
                               "projects/keep/A/docs", "projects/keep/A/数据/行情"}) {
        EXPECT_TRUE(QFileInfo(at(folder)).isDir()) << folder;
    }

    // A folder of the installation put back by the user as a new folder
    // stays when the installation moves on.
    // (The new folder is made while the old one exists: it cannot get the
    // old one's inode.)
    QDir().rename(at("moved/Orvexa/plugins"), at("moved/Orvexa/plugins.old"));
    QDir().mkdir(at("moved/Orvexa/plugins"));
    QFile::remove(at("moved/Orvexa/plugins.old/p.dll"));
    QDir().rmdir(at("moved/Orvexa/plugins.old"));
    EXPECT_EQ(install(at("final/Orvexa"), version1()), QString());
    EXPECT_TRUE(QFileInfo(at("moved/Orvexa/plugins")).isDir());
    EXPECT_FALSE(QFileInfo::exists(at("moved/Orvexa/lib")));
}

// A folder of the installation swapped for a link to a folder elsewhere
// while the run places its files (another account may own the folder): the
// run never writes, moves or deletes anything through the link. Once the
// folder is back, the next run leaves the installation complete.
TEST_F(OwnershipTest, AFolderSwappedForALinkDuringThePlacementIsNeverEntered) {
    struct Row {
        const char *step;
        int nth;
        const char *folder;
    } rows[] = {
        {"set-aside", 1, "数据"}, {"set-aside", 2, "数据"}, {"place", 1, "数据"},
        {"place", 1, "lib"},      {"place", 2, "lib"},      {"place", 3, "数据/行情"},
        {"place", 4, "lib"},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(
            QString("%1 #%2, %3").arg(row.step).arg(row.nth).arg(row.folder).toStdString());
        clearRegistration();
        const QString dir = at(QString("swap/%1/Orvexa").arg(++n));
        const QString outside = at(QString("swap/%1/outside").arg(n));
        ASSERT_EQ(install(dir, version1()), QString());
        writeFile(dir + "/user.ini", "settings");
        // The victim holds files of the product's names.
        writeFile(outside + "/a.dll", "library a");
        writeFile(outside + "/sh.dat", "quotes one");
        writeFile(outside + "/行情/sh.dat", "quotes one");
        writeFile(outside + "/b.dll", "the victim's");
        const QStringList victim = testsupport::ownershipOf(outside);
        const QString swapped = dir + "/" + row.folder;
        const QString away = at(QString("swap/%1/away").arg(n));
        int seen = 0;
        install(dir, version2(), [&](const char *step) {
            if (QString(step) == row.step && ++seen == row.nth) {
                ASSERT_TRUE(QDir().rename(swapped, away));
                ASSERT_TRUE(QFile::link(outside, swapped));
            }
        });
        ASSERT_EQ(seen >= row.nth, true);
        EXPECT_EQ(testsupport::ownershipOf(outside), victim);
        // The folder back; the next run finishes what is left.
        ASSERT_TRUE(QFile::remove(swapped));
        ASSERT_TRUE(QDir().rename(away, swapped));
        EXPECT_EQ(install(dir, version2()), QString());
        expectInstalled(dir, version2());
        EXPECT_EQ(testsupport::readAll(dir + "/user.ini"), QByteArray("settings"));
        EXPECT_EQ(testsupport::ownershipOf(outside), victim);
    }
}

TEST_F(OwnershipTest, AFileReplacesAFolderOfTheProductAndTheOtherWayRound) {
    const QList<ZipEntry> folderFirst = {
        {"orvexa.exe", "one", 0100755}, {"plugins/p.dll", "plugin"}, {"conf", "a file"}};
    const QList<ZipEntry> fileFirst = {{"orvexa.exe", "two", 0100755},
                                       {"plugins", "now a file"},
                                       {"conf/x.ini", "now in a folder"}};
    const QString dir = at("Orvexa");
    ASSERT_EQ(install(dir, folderFirst), QString());
    EXPECT_EQ(install(dir, fileFirst), QString());
    expectInstalled(dir, fileFirst);
    EXPECT_EQ(install(dir, folderFirst), QString());
    expectInstalled(dir, folderFirst);

    // A folder of the product that holds a file of the user's cannot become
    // a file: the installation stops and changes nothing.
    writeFile(dir + "/plugins/mine.dll", "the user's");
    const QStringList before = testsupport::ownershipOf(dir);
    const QStringList registered = registrationState();
    EXPECT_EQ(install(dir, fileFirst), kConflict);
    EXPECT_EQ(testsupport::ownershipOf(dir), before);
    EXPECT_EQ(registrationState(), registered);
}

TEST_F(OwnershipTest, TheUsersFoldersAndLinksInThePackagesWayStopAFirstInstallation) {
    struct Case {
        const char *what;
        std::function<void(const QString &dir)> prepare;
    } cases[] = {
        {"a folder where the package has a file",
         [](const QString &dir) { writeFile(dir + "/install.ico/inside.txt", "a folder"); }},
        {"a link to a folder elsewhere",
         [this](const QString &dir) {
             writeFile(at("outside/keep.txt"), "outside");
             QDir().mkpath(dir);
             QFile::link(at("outside"), dir + "/lib");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = at("shared");
        QDir(dir).removeRecursively();
        QDir(at("outside")).removeRecursively();
        c.prepare(dir);
        const QStringList before = testsupport::ownershipOf(dir);
        const QStringList outside = testsupport::ownershipOf(at("outside"));

        EXPECT_EQ(install(dir, version1()), kConflict);
        EXPECT_EQ(testsupport::ownershipOf(dir), before);
        EXPECT_EQ(testsupport::ownershipOf(at("outside")), outside);
        EXPECT_FALSE(platform::hasUninstallEntry(product::registryName().toStdWString()));
    }
}

// Where the package has a file, the package's copy goes in (the product
// must be complete) and whatever the user had there is kept, in a folder of
// kept files inside the installation that no later run touches. Each row
// fingerprints the folder outside the product's paths, the kept content and
// the installation.
TEST_F(OwnershipTest, TheUsersContentWhereThePackageHasAFileIsKept) {
    const auto editFiles = [](const QString &dir) {
        writeFile(dir + "/install.ico", "my icon");
        writeFile(dir + "/数据/行情/sh.dat", "my quotes");
    };
    const auto userFiles = [](const QString &dir) {
        writeFile(dir + "/UnInstall.exe", "another product's");
        writeFile(dir + "/lib", "a file where the package has a folder");
    };
    const auto recordGone = [](const QString &dir) {
        QFile::remove(recordPath(dir));
        writeFile(dir + "/plugins/p.dll", "the user's plugin");
    };
    const auto recordDamaged = [](const QString &dir) {
        const QByteArray text = testsupport::readAll(recordPath(dir));
        writeFile(recordPath(dir), text.left(text.size() / 2));
        writeFile(dir + "/plugins/p.dll", "the user's plugin");
    };
    const QList<ZipEntry> none;
    struct Row {
        const char *what;
        QList<ZipEntry> first;  // installed before, when not empty
        std::function<void(const QString &dir)> prepare;
        QList<ZipEntry> then;
        QStringList kept;
    } rows[] = {
        {"edited files shipped again, upgrade",
         version1(),
         editFiles,
         version2(),
         {"install.ico", "数据/行情/sh.dat"}},
        {"an edited file shipped again, repair",
         version1(),
         [](const QString &dir) { writeFile(dir + "/lib/a.dll", "patched"); },
         version1(),
         {"lib/a.dll"}},
        {"the user's files at package paths, first install",
         none,
         userFiles,
         version1(),
         {"UnInstall.exe", "lib"}},
        {"the user's file at a package path, upgrade",
         version1(),
         [](const QString &dir) { writeFile(dir + "/plugins/p.dll", "the user's plugin"); },
         version2(),
         {"plugins/p.dll"}},
        {"a folder whose record is gone",
         version1(),
         recordGone,
         version2(),
         {"orvexa.exe", "plugins/p.dll", "数据/行情/sh.dat"}},
        {"a folder whose record is damaged",
         version1(),
         recordDamaged,
         version2(),
         {"orvexa.exe", "plugins/p.dll", "数据/行情/sh.dat"}},
        {"the package's own file is taken over",
         none,
         [](const QString &dir) { writeFile(dir + "/install.ico", "icon"); },
         version1(),
         {}},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        clearRegistration();
        const QString dir = at(QString("rows/%1/Orvexa").arg(++n));
        if (!row.first.isEmpty()) {
            ASSERT_EQ(install(dir, row.first), QString());
        }
        row.prepare(dir);
        QHash<QString, QByteArray> content;
        for (const QString &path : row.kept) {
            content.insert(path, testsupport::readAll(dir + "/" + path));
        }
        const QStringList before = userView(dir);

        EXPECT_EQ(install(dir, row.then), QString());
        expectInstalled(dir, row.then);
        const QString kept = keptFolderIn(dir);
        const QString keptName = QFileInfo(kept).fileName();
        QStringList view = userView(dir);
        view.erase(std::remove_if(view.begin(), view.end(),
                                  [&](const QString &line) {
                                      return !keptName.isEmpty() && line.startsWith(keptName);
                                  }),
                   view.end());
        EXPECT_EQ(view, before);
        if (row.kept.isEmpty()) {
            EXPECT_EQ(kept, QString());
            EXPECT_TRUE(lastKept.kept.isEmpty());
            continue;
        }
        ASSERT_FALSE(kept.isEmpty());
        QStringList expected = row.kept;
        expected.sort();
        EXPECT_EQ(testsupport::filesBelow(kept), expected);
        for (const QString &path : row.kept) {
            EXPECT_EQ(testsupport::readAll(kept + "/" + path), content.value(path))
                << path.toStdString();
        }
        QStringList reported = lastKept.kept;
        reported.sort();
        EXPECT_EQ(reported, expected);
        EXPECT_EQ(lastKept.keptFolder, QDir::toNativeSeparators(kept));

        // No later run takes them: a repair, then a move elsewhere.
        const QStringList keptView = testsupport::ownershipOf(kept);
        EXPECT_EQ(install(dir, row.then), QString());
        EXPECT_EQ(keptFolderIn(dir), kept);
        EXPECT_EQ(testsupport::ownershipOf(kept), keptView);
        EXPECT_EQ(install(at(QString("rows/%1/moved").arg(n)), row.then), QString());
        EXPECT_EQ(testsupport::ownershipOf(kept), keptView);
    }
}

// What an uninstaller could not delete (itself, while it ran) is the
// package's own file byte for byte: a new installation takes it over.
TEST_F(OwnershipTest, AFileThatIsThePackagesOwnIsNotInTheWay) {
    const QString dir = at("Orvexa");
    writeFile(dir + "/UnInstall.exe", "#!/bin/sh\n");
    writeFile(dir + "/mine.txt", "the user's");
    EXPECT_EQ(install(dir, version1()), QString());
    expectInstalled(dir, version1());
    EXPECT_EQ(testsupport::readAll(dir + "/mine.txt"), QByteArray("the user's"));
}

TEST_F(OwnershipTest, AnEarlierInstallerWithoutARecordLosesNothing) {
    const QString dir = at("Orvexa");
    writeFile(dir + "/orvexa.exe", "old program");
    writeFile(dir + "/lib/old.dll", "old library");
    writeFile(dir + "/user.ini", "settings");
    platform::UninstallEntry entry;
    entry.installPath = QDir::toNativeSeparators(dir).toStdWString();
    entry.exeName = L"old.exe";
    ASSERT_TRUE(platform::writeUninstallEntry(product::registryName().toStdWString(), entry));
    ASSERT_TRUE(platform::setAutorun(L"old.exe", (dir + "/orvexa.exe").toStdWString()));

    EXPECT_EQ(install(previousInstallDir(), version2()), QString());
    expectInstalled(dir, version2());
    EXPECT_EQ(testsupport::readAll(keptFolderIn(dir) + "/orvexa.exe"), QByteArray("old program"));
    EXPECT_EQ(testsupport::readAll(dir + "/lib/old.dll"), QByteArray("old library"));
    EXPECT_EQ(testsupport::readAll(dir + "/user.ini"), QByteArray("settings"));
    EXPECT_TRUE(platform::readAutorun(L"old.exe").empty());
}

TEST_F(OwnershipTest, AFailureWhileMovingFilesInPutsEverythingBack) {
    const QString dir = at("Orvexa");
    ASSERT_EQ(install(dir, version1()), QString());
    writeFile(dir + "/user.ini", "settings");
    const QStringList before = testsupport::ownershipOf(dir);
    const QStringList registered = registrationState();
    // The last file of the previous installation to be set aside cannot be
    // moved: an immutable file (root), or one in a read-only folder.
    const QString stuck = dir + "/数据/行情/sh.dat";
    bool immutable = false;
    if (isRoot()) {
        immutable = QProcess::execute("chattr", {"+i", stuck}) == 0;
        if (!immutable) {
            GTEST_SKIP() << "this file system has no immutable flag";
        }
    } else {
        QFile::setPermissions(dir + "/数据/行情", QFile::ReadOwner | QFile::ExeOwner);
    }

    EXPECT_EQ(install(dir, version2()), QString("无法写入安装目录"));
    if (immutable) {
        QProcess::execute("chattr", {"-i", stuck});
    } else {
        QFile::setPermissions(dir + "/数据/行情",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(testsupport::ownershipOf(dir), before);
    EXPECT_EQ(registrationState(), registered);
    EXPECT_FALSE(QFileInfo::exists(InstallLock::journalPath()));
}

// A file of the previous installation that cannot be removed (an immutable
// file as root, else one in a read-only folder) stays in the record as
// pending, is reported, and goes with a later run.
TEST_F(OwnershipTest, AFileThatCannotBeRemovedStaysInTheRecordUntilALaterRunRemovesIt) {
    const QString dir = at("Orvexa");
    ASSERT_EQ(install(dir, version1()), QString());
    const QString stuck = dir + "/docs/readme.txt";
    const auto setStuck = [&](bool on) {
        if (isRoot()) {
            return QProcess::execute("chattr", {on ? "+i" : "-i", stuck}) == 0;
        }
        return QFile::setPermissions(dir + "/docs",
                                     on ? QFile::ReadOwner | QFile::ExeOwner
                                        : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    if (!setStuck(true)) {
        GTEST_SKIP() << "this file system has no immutable flag";
    }
    const auto pending = [&] {
        InstallRecord record;
        QString problem;
        EXPECT_EQ(readRecord(dir, &record, &problem), RecordRead::Read);
        QStringList paths;
        for (const RecordedFile &file : record.pending) {
            paths << file.path;
        }
        return paths;
    };

    EXPECT_EQ(install(dir, version2()), QString());
    setStuck(false);
    EXPECT_EQ(testsupport::readAll(stuck), QByteArray("read me"));
    EXPECT_EQ(pending(), QStringList({"docs/readme.txt"}));
    EXPECT_EQ(lastKept.notRemoved, QStringList({QDir::toNativeSeparators(stuck)}));

    EXPECT_EQ(install(dir, version2()), QString());
    expectInstalled(dir, version2());
    EXPECT_FALSE(QFileInfo::exists(stuck));
    EXPECT_EQ(pending(), QStringList());
    EXPECT_TRUE(lastKept.notRemoved.isEmpty());
}

// What a run leaves that nobody needs goes with the next one: an empty
// journal (killed before its first step), a run's folder whose last rename
// failed, the record of a folder the installation moved into a subfolder of.
TEST_F(OwnershipTest, WhatARunLeftThatNobodyNeedsGoesWithTheNext) {
    const QString dir = at("A");
    ASSERT_EQ(install(dir, version1()), QString());
    writeFile(InstallFolderLock::journalPath(dir), "");
    writeFile(recordFolder(dir) + "/run-Abc123/aside/orvexa.exe", "the old version");
    writeFile(recordFolder(dir) + "/done-Abc124/aside/lib/a.dll", "the old version");
    EXPECT_EQ(install(dir, version2()), QString());
    expectInstalled(dir, version2());
    EXPECT_FALSE(QFileInfo::exists(InstallFolderLock::journalPath(dir) + ".unreadable"));

    writeFile(dir + "/user.ini", "settings");
    EXPECT_EQ(install(dir + "/sub", version2()), QString());
    expectInstalled(dir + "/sub", version2());
    EXPECT_FALSE(QFileInfo::exists(recordFolder(dir)));
    EXPECT_EQ(testsupport::filesBelow(dir).filter(QRegularExpression("^(?!sub/)")),
              QStringList({"user.ini"}));
}

TEST_F(OwnershipTest, AnUninstallEntryThatCannotBeWrittenFailsTheInstallation) {
    // The configuration folder cannot hold the entry.
    writeFile(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/orvexa_setup", "a file");
    EXPECT_EQ(install(at("Orvexa"), version1()), QString("无法写入卸载信息"));
    EXPECT_FALSE(QFileInfo::exists(at("Orvexa")));
    EXPECT_FALSE(QFileInfo::exists(product::desktopLinkPath()));
    EXPECT_FALSE(QFileInfo::exists(product::startMenuFolder()));
    // A file the user put meanwhile into a folder the run brought in stays,
    // with the folders that lead to it.
    EXPECT_EQ(install(at("Orvexa"), version1(),
                      [&](const char *step) {
                          if (QString(step) == "register") {
                              writeFile(at("Orvexa/数据/行情/mine.dat"), "the user's");
                          }
                      }),
              QString("无法写入卸载信息"));
    EXPECT_EQ(testsupport::filesBelow(at("Orvexa")), QStringList({"数据/行情/mine.dat"}));
    QFile::remove(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/orvexa_setup");

    // A full disk under the configuration: the previous installation and
    // its entry stay as they were.
    if (!isRoot()) {
        std::printf("skipped without root: a full configuration disk\n");
        return;
    }
    const QString dir = at("Orvexa");
    ASSERT_EQ(install(dir, version1()), QString());
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/orvexa_setup";
    const QString entryFile = config + "/" + product::registryName() + ".ini";
    const QByteArray entryText = testsupport::readAll(entryFile);
    Mount full(config);
    ASSERT_TRUE(full.mounted);
    writeFile(entryFile, entryText);
    QProcess::execute("dd", {"if=/dev/zero", "of=" + config + "/filler", "bs=64k", "count=100"});
    const QStringList before = testsupport::ownershipOf(dir);
    const QStringList registered = registrationState();

    EXPECT_EQ(install(dir, version2()), QString("无法写入卸载信息"));
    // The earlier registration cannot be written back to the full disk
    // either: the folder's journal stays for the next run to finish it.
    const QString journal = recordFolderName() + "/journal";
    EXPECT_EQ(testsupport::ownershipOf(dir, [&](const QString &path) { return path == journal; }),
              before);
    EXPECT_EQ(registrationState(), registered);
}

TEST_F(OwnershipTest, AHostileRecordOrJournalNeverReachesOutsideTheFolder) {
    const QString dir = at("Orvexa");
    ASSERT_EQ(install(dir, version1()), QString());
    writeFile(at("outside/victim.txt"), "outside");
    QFile::link(at("outside"), dir + "/docs/linked");
    const QStringList outside = testsupport::ownershipOf(at("outside"));

    // A record that names paths outside, or a file through a link: refused
    // as a whole, or the linked file left alone.
    const QByteArray record = testsupport::readAll(recordPath(dir));
    for (const QByteArray &forged : {QByteArray("file\t7\t00000000\t../outside/victim.txt\n"),
                                     QByteArray("file\t7\t00000000\t/etc/hostname\n"),
                                     QByteArray("file\t7\tc0ffee00\tdocs/linked/victim.txt\n")}) {
        SCOPED_TRACE(forged.constData());
        QByteArray text = record;
        const int end = text.lastIndexOf("end\t");
        const int count = text.mid(end + 4).trimmed().toInt();
        text = text.left(end) + forged + "end\t" + QByteArray::number(count + 1) + "\n";
        writeFile(recordPath(dir), text);
        EXPECT_EQ(install(dir, version2()), QString());
        EXPECT_EQ(testsupport::ownershipOf(at("outside")), outside);
        ASSERT_EQ(install(dir, version1()), QString());
    }

    // A journal that would put files outside.
    writeFile(at("outside/set-aside"), "not ours");
    InstallJournal journal(InstallLock::journalPath());
    InstallJournal::Step begin;
    begin.root = dir;
    InstallJournal::Step run;
    run.kind = InstallJournal::Kind::RunFolder;
    run.path = recordFolder(dir) + "/run-Abc123";
    InstallJournal::Step aside;
    aside.kind = InstallJournal::Kind::SetAside;
    aside.root = dir;
    aside.path = at("outside/victim.txt");
    aside.other = at("outside/set-aside");
    ASSERT_TRUE(journal.write({begin, run, aside}));
    const QStringList outsideNow = testsupport::ownershipOf(at("outside"));
    EXPECT_EQ(install(dir, version2()), QString());
    EXPECT_EQ(testsupport::ownershipOf(at("outside")), outsideNow);
    EXPECT_TRUE(QFileInfo::exists(InstallLock::journalPath() + ".unreadable"));

    // A journal that others could have written is not acted on either, even
    // when what it names lies inside the folder.
    QFile::remove(InstallLock::journalPath() + ".unreadable");
    InstallJournal shared(InstallLock::journalPath());
    InstallJournal::Step remove;
    remove.kind = InstallJournal::Kind::Remove;
    remove.root = dir;
    writeFile(dir + "/mine.txt", "the user's");
    remove.path = dir + "/mine.txt";
    remove.size = QFileInfo(remove.path).size();
    quint32 crc = 0;
    ASSERT_TRUE(fileCrc32(remove.path, &crc));
    remove.crc = crc;
    InstallJournal::Step commit;
    commit.kind = InstallJournal::Kind::Commit;
    ASSERT_TRUE(shared.write({begin, remove, commit}));
    QFile::setPermissions(InstallLock::journalPath(),
                          QFile::permissions(InstallLock::journalPath()) | QFile::WriteOther);
    EXPECT_EQ(install(dir, version2()), QString());
    EXPECT_TRUE(QFileInfo::exists(InstallLock::journalPath() + ".unreadable"));
    expectInstalled(dir, version2());
    EXPECT_EQ(testsupport::readAll(dir + "/mine.txt"), QByteArray("the user's"));
}

}  // namespace
}  // namespace ownership
