#include "installer/state/protected_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ProtectedDirsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString at(const QString &rel) const { return tmp.path() + "/" + rel; }
};

// Each test runs with its own HOME, so these paths are safe to try.
TEST_F(ProtectedDirsTest, RootsHomeAndFoldersHoldingHomeLinksIncluded) {
    const QString home = QDir::homePath();
    const QString homeParent = QFileInfo(home).absolutePath();
    for (const QString &path : {QStringLiteral("/"), home, home + "/", homeParent,
                                home + "/../" + QFileInfo(home).fileName()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(isProtectedDir(path));
    }

    // A link that leads to the home folder is refused as well.
    ASSERT_TRUE(QFile::link(home, at("homelink")));
    EXPECT_TRUE(isProtectedDir(at("homelink")));
    EXPECT_FALSE(isProtectedDir(home + "/Orvexa"));
}

}  // namespace
