// Folders that are surely a mistake are refused before anything changes.
#include "installer/state/install_target.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The system and user folders are passed in as lists, so the test works on a made-up tree in a
// temporary folder and needs no root. Some accepted cases lie right below refused ones: /usr is
// refused and /usr/Orvexa is not, so a plain prefix comparison would fail here.
TEST(InstallTarget, SystemUserAndTopFoldersAreRefusedFoldersBelowThemAreNot) {
    QTemporaryDir fake;
    ASSERT_TRUE(fake.isValid());
    const QString root = fake.path();
    const QStringList system{root + "/usr", root + "/etc", root + "/opt", root + "/Windows"};
    const QStringList user{root + "/home/ann", root + "/home/ann/Desktop", root + "/tmp"};
    for (const QString &dir : system + user) {
        QDir().mkpath(dir);
    }
    // Neither list holds /usr-link, so its case passes only if the check looks at where the link
    // leads.
    QFile::link(root + "/usr", root + "/usr-link");
    const struct {
        const char *path;  // below the fake root; "" for none
        bool refused;
    } cases[] = {
        {"/usr", true},
        {"/usr/", true},
        {"/usr/./", true},
        {"/usr-link", true},  // the same folder through a link
        {"/opt", true},
        {"/Windows", true},
        {"/home/ann", true},
        {"/home", true},  // holds the user's home
        {"/home/ann/Desktop", true},
        {"/tmp", true},
        {"/usr/Orvexa", false},
        {"/opt/Orvexa", false},
        {"/home/ann/Orvexa", false},
        {"/home/ann/Desktop/Orvexa", false},
        {"/tmp/Orvexa", false},
        {"/data/apps", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString problem = installTargetProblem(root + c.path, system, user);
        EXPECT_EQ(!problem.isEmpty(), c.refused) << problem.toStdString();
    }
    // With both lists empty nothing names the root folder, and it must be refused all the same.
    EXPECT_FALSE(installTargetProblem("/", {}, {}).isEmpty());
}

TEST(InstallTarget, TheTopOfAMountedFileSystemIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    QTemporaryDir fake;
    const QString mount = fake.path() + "/disk";
    QDir().mkpath(mount);
    ASSERT_EQ(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", mount}), 0);
    const QString top = installTargetProblem(mount, {}, {});
    const QString inside = installTargetProblem(mount + "/Orvexa", {}, {});
    // Both answers are taken while the disk is mounted. The lazy unmount detaches it even if it is
    // busy, so that the temporary folder can be deleted afterwards.
    QProcess::execute("umount", {"-l", mount});
    EXPECT_FALSE(top.isEmpty());
    EXPECT_TRUE(inside.isEmpty());
}

}  // namespace
