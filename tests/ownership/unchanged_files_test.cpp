// An upgrade or a repair leaves the files that already are the package's as
// they are (not unpacked, not moved: same inode, same times), writes what
// changed, and ends with the installation and the record a fresh install
// would give. A file edited behind the installer's back is always seen, even
// with its size and modification time put back.
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <fcntl.h>
#include <sys/stat.h>

#include "installer/state/install_record.h"
#include "ownership_fixture.h"
#include "support/file_tree.h"

namespace ownership {
namespace {

struct Stamp {
    ino_t inode = 0;
    qint64 changeTimeNs = 0;  // st_ctim: any write, mode change or rename moves it
    bool operator==(const Stamp &other) const {
        return inode == other.inode && changeTimeNs == other.changeTimeNs;
    }
};

Stamp stampOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return {};
    }
    return {st.st_ino, qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

QMap<QString, Stamp> stampsOf(const QString &dir, const QList<ZipEntry> &entries) {
    QMap<QString, Stamp> stamps;
    for (const ZipEntry &entry : entries) {
        stamps.insert(entry.name, stampOf(dir + "/" + entry.name));
    }
    return stamps;
}

// The record's files and folders, which is what a run decides; the ids and
// identities are the folder's own.
QStringList recordedContent(const QString &dir) {
    InstallRecord record;
    QString problem;
    if (readRecord(dir, &record, &problem) != RecordRead::Read) {
        return {"no record: " + problem};
    }
    QStringList lines = record.dirs;
    for (const RecordedFile &file : record.files) {
        lines << QStringLiteral("%1 %2 %3").arg(file.path).arg(file.size).arg(file.crc, 8, 16);
    }
    return lines;
}

unsigned modeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(OwnershipTest, AnUpgradeWritesOnlyWhatChangedAndEndsAsAFreshInstall) {
    // The second version changes one file's content, another's mode only,
    // adds a file and drops one; the rest is the same.
    const QList<ZipEntry> first = {{"orvexa.exe", "#!/bin/sh\necho one\n", 0100755},
                                   {"UnInstall.exe", "#!/bin/sh\n", 0100755},
                                   {"tool.sh", "#!/bin/sh\necho tool\n", 0100644},
                                   {"lib/same.dll", "the same library"},
                                   {"lib/old.dll", "dropped"},
                                   {"数据/行情/sh.dat", "quotes one"}};
    const QList<ZipEntry> second = {{"orvexa.exe", "#!/bin/sh\necho two\n", 0100755},
                                    {"UnInstall.exe", "#!/bin/sh\n", 0100755},
                                    {"tool.sh", "#!/bin/sh\necho tool\n", 0100755},
                                    {"lib/same.dll", "the same library"},
                                    {"数据/行情/sh.dat", "quotes one"},
                                    {"plugins/new.dll", "added"}};
    const QString dir = at("Orvexa");
    ASSERT_EQ(install(dir, first), QString());
    const QMap<QString, Stamp> before = stampsOf(dir, first);

    ASSERT_EQ(install(dir, second), QString());
    expectInstalled(dir, second);
    EXPECT_FALSE(QFileInfo::exists(dir + "/lib/old.dll"));
    const QMap<QString, Stamp> after = stampsOf(dir, second);
    for (const char *same : {"UnInstall.exe", "lib/same.dll", "数据/行情/sh.dat"}) {
        EXPECT_EQ(after.value(same), before.value(same)) << same << " was written again";
    }
    EXPECT_FALSE(after.value("orvexa.exe") == before.value("orvexa.exe"));
    EXPECT_EQ(modeOf(dir + "/tool.sh") & 0100, 0100u) << "the package's new mode";

    // The same files, modes and record as a fresh install of the second
    // version (which moves the product there).
    const auto productView = [](const QString &folder) {
        QStringList lines = testsupport::ownershipOf(
            folder, [](const QString &relative) { return relative == recordFolderName(); });
        lines.removeFirst();  // the folder's own identity
        return lines;
    };
    const QStringList upgraded = productView(dir);
    const QStringList upgradedRecord = recordedContent(dir);
    const QString fresh = at("fresh/Orvexa");
    ASSERT_EQ(install(fresh, second), QString());
    EXPECT_EQ(upgraded, productView(fresh));
    EXPECT_EQ(upgradedRecord, recordedContent(fresh));
}

TEST_F(OwnershipTest, ARepairRestoresWhatIsMissingOrEditedAndLeavesTheRest) {
    const QList<ZipEntry> package = version1();
    const QString dir = at("Orvexa");
    ASSERT_EQ(install(dir, package), QString());
    const QMap<QString, Stamp> before = stampsOf(dir, package);

    // Deleted; and edited with its size and modification time put back, as
    // `touch -r` would (its change time still moves).
    ASSERT_TRUE(QFile::remove(dir + "/lib/a.dll"));
    const QString edited = dir + "/数据/行情/sh.dat";
    struct stat original {};
    ASSERT_EQ(::stat(QFile::encodeName(edited).constData(), &original), 0);
    writeFile(edited, "QUOTES ONE");
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(edited).constData(), times, 0), 0);

    ASSERT_EQ(install(dir, package), QString());
    expectInstalled(dir, package);
    const QString kept = keptFolderIn(dir);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(testsupport::readAll(kept + "/数据/行情/sh.dat"), "QUOTES ONE");
    const QMap<QString, Stamp> after = stampsOf(dir, package);
    for (const char *same : {"orvexa.exe", "UnInstall.exe", "install.ico", "docs/readme.txt"}) {
        EXPECT_EQ(after.value(same), before.value(same)) << same << " was written again";
    }
}

}  // namespace
}  // namespace ownership
