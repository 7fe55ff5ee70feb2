// Bind mounts inside an installation folder, made in a mount namespace of
// the test's own (see private_mounts.sh): a folder of the same file system
// mounted there is the user's, and nothing below it is written or deleted.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>
#include <unistd.h>

#include "installer/state/owned_paths.h"
#include "ownership_fixture.h"
#include "support/file_tree.h"

namespace ownership {
namespace {

bool inPrivateMountNamespace() {
    return geteuid() == 0 && QFileInfo("/proc/self/ns/mnt").symLinkTarget() !=
                                 QFileInfo("/proc/1/ns/mnt").symLinkTarget();
}

class MountTest : public OwnershipTest {};

TEST_F(MountTest, ABindMountOfTheSameFileSystemIsNeverEnteredOrEmptied) {
    if (!inPrivateMountNamespace()) {
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    }
    const QString dir = at("Orvexa");
    ASSERT_EQ(install(dir, version1()), QString());
    // A folder elsewhere on the same file system, holding what the product
    // holds too, bound over the product's lib/.
    const QString share = at("share");
    writeFile(share + "/a.dll", "library a");
    writeFile(share + "/notes.txt", "the share's own");
    ASSERT_EQ(::mount(QFile::encodeName(share).constData(),
                      QFile::encodeName(dir + "/lib").constData(), nullptr, MS_BIND, nullptr),
              0);
    const QStringList shared = testsupport::ownershipOf(share);

    EXPECT_EQ(install(dir, version2()), QString());
    EXPECT_EQ(testsupport::ownershipOf(share), shared);
    EXPECT_EQ(testsupport::readAll(dir + "/orvexa.exe"), QByteArray("#!/bin/sh\necho two\n"));

    EXPECT_EQ(install(at("moved/Orvexa"), version2()), QString());
    EXPECT_EQ(testsupport::ownershipOf(share), shared);
    ::umount2(QFile::encodeName(dir + "/lib").constData(), MNT_DETACH);
}

// The installer's own folders (a run's staging and set-aside folders) are
// removed with everything in them, but a link inside is removed as a link
// and a mount inside is never entered.
TEST_F(MountTest, AnOwnTreeIsRemovedWithoutEnteringALinkOrAMount) {
    if (!inPrivateMountNamespace()) {
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    }
    const QString tree = at("Orvexa/.orvexa_setup/run-aaaaaa");
    writeFile(tree + "/staging/lib/a.dll", "library a");
    writeFile(tree + "/staging/docs/deep/er/page.html", "page");
    QFile::setPermissions(tree + "/staging/docs/deep", QFile::ReadOwner | QFile::ExeOwner);
    writeFile(at("outside/keep.txt"), "outside");
    QDir().mkpath(tree + "/aside");
    ASSERT_TRUE(QFile::link(at("outside"), tree + "/aside/link"));
    const QString share = at("share");
    writeFile(share + "/notes.txt", "the share's own");
    QDir().mkpath(tree + "/staging/mounted");
    ASSERT_EQ(::mount(QFile::encodeName(share).constData(),
                      QFile::encodeName(tree + "/staging/mounted").constData(), nullptr, MS_BIND,
                      nullptr),
              0);
    const QStringList outside = testsupport::ownershipOf(at("outside"));
    const QStringList shared = testsupport::ownershipOf(share);

    EXPECT_FALSE(removeOwnTree(tree));
    EXPECT_EQ(testsupport::ownershipOf(at("outside")), outside);
    EXPECT_EQ(testsupport::ownershipOf(share), shared);
    EXPECT_EQ(testsupport::filesBelow(tree), QStringList({"staging/mounted/notes.txt"}));

    ::umount2(QFile::encodeName(tree + "/staging/mounted").constData(), MNT_DETACH);
    EXPECT_TRUE(removeOwnTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(removeOwnTree(tree));
}

}  // namespace
}  // namespace ownership
