// Bind mounts inside an installation folder, made in a mount namespace of
// the test's own (see private_mounts.sh): a folder of the same file system
// mounted there is the user's, and nothing below it is written or deleted.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>
#include <unistd.h>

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

}  // namespace
}  // namespace ownership
