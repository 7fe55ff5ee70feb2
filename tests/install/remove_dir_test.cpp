/*
 * Builds small folder trees and checks what removeDir deletes, what it leaves and what it returns.
 * Besides the named folder it takes parents that become empty, and it stops at protected folders,
 * which isProtectedDir reports. Links and hidden files get their own tests, because a mistake
 * there would cost the user data outside the installation. Most trees lie in a temporary folder;
 * the tests of standard folders use the test's own HOME, from which those folders are derived.
 */
#include "installer/remove_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Makes missing parents too. The default content is one byte, so the file is not empty. A failed
// ASSERT leaves only this helper, not the test that called it.
void writeFile(const QString &path, const QByteArray &data = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class RemoveDirTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString at(const QString &rel) const { return tmp.path() + "/" + rel; }
};

TEST_F(RemoveDirTest, EmptyPathFailsAndMissingDirectoryCountsAsGone) {
    // QDir takes an empty path for the current directory, so it has to be refused before anything
    // is listed.
    EXPECT_FALSE(removeDir(QString()));
    EXPECT_TRUE(removeDir(at("never-made")));
}

TEST_F(RemoveDirTest, RemovesContentAndParentsLeftEmptyButKeepsOthers) {
    writeFile(at("keep/other.txt"));
    writeFile(at("keep/apps/Orvexa/orvexa.exe"));
    writeFile(at("keep/apps/Orvexa/sub/深层/文件.dll"));
    QDir().mkpath(at("keep/apps/Orvexa/empty"));

    // Orvexa goes first, then apps, which is now empty; keep still holds other.txt, so the climb
    // ends there.
    EXPECT_TRUE(removeDir(at("keep/apps/Orvexa")));
    EXPECT_FALSE(QFileInfo::exists(at("keep/apps")));  // left empty, so removed
    EXPECT_TRUE(QFileInfo::exists(at("keep/other.txt")));
}

TEST_F(RemoveDirTest, HiddenEntriesStayAndKeepTheDirectory) {
    writeFile(at("Orvexa/visible.txt"));
    writeFile(at("Orvexa/.hidden"));
    // The result tells whether the directory is gone, not whether something was deleted:
    // visible.txt is removed and the call still returns false.
    EXPECT_FALSE(removeDir(at("Orvexa")));
    EXPECT_FALSE(QFileInfo::exists(at("Orvexa/visible.txt")));
    EXPECT_TRUE(QFileInfo::exists(at("Orvexa/.hidden")));
}

TEST_F(RemoveDirTest, LinksAreRemovedAsLinksNeverFollowed) {
    writeFile(at("outside/precious.txt"));
    writeFile(at("outside/dir/precious2.txt"));
    writeFile(at("Orvexa/a.txt"));
    ASSERT_TRUE(QFile::link(at("outside/dir"), at("Orvexa/dirlink")));
    ASSERT_TRUE(QFile::link(at("outside/precious.txt"), at("Orvexa/filelink")));
    // The two links above are met while the content is removed; this one is itself the path handed
    // to removeDir.
    ASSERT_TRUE(QFile::link(at("outside"), at("toplink")));

    EXPECT_TRUE(removeDir(at("Orvexa")));
    EXPECT_TRUE(removeDir(at("toplink")));
    EXPECT_FALSE(QFileInfo(at("toplink")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(at("outside/precious.txt")));
    EXPECT_TRUE(QFileInfo::exists(at("outside/dir/precious2.txt")));
}

// However the path names a link, the link goes and what it leads to stays.
TEST_F(RemoveDirTest, APathNamingALinkNeverFollowsIt) {
    struct Case {
        const char *path;
        const char *target;
    };
    // A trailing slash makes the system resolve a link to its target, so "link/" could lead into
    // outside. The rows also cover a target that does not exist and one that is a file.
    const Case cases[] = {
        {"link", "outside"},
        {"link/", "outside"},
        {"link//", "outside"},
        {"dangling/", "nowhere"},
        {"filelink/", "outside/precious.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        writeFile(at("outside/precious.txt"));
        writeFile(at("outside/dir/precious2.txt"));
        // Stripping the slashes gives the link's own name: "link//" becomes "link". Three rows
        // share that name, so each round depends on the link of the round before being gone.
        const QString link = at(QString(c.path).remove('/'));
        ASSERT_TRUE(QFile::link(at(c.target), link));

        EXPECT_TRUE(removeDir(at(c.path)));
        // Asks for the link itself, since exists() follows it and would be false for a dangling
        // link that is still there.
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(QFileInfo::exists(at("outside/precious.txt")));
        EXPECT_TRUE(QFileInfo::exists(at("outside/dir/precious2.txt")));
    }
}

// The user's folders are never removed, however empty, nor is anything
// above them; emptied parents below them go.
TEST_F(RemoveDirTest, EmptiedParentsStopBelowTheStandardFolders) {
    const QString home = QDir::homePath();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString shared = at("shared");  // a user folder outside the home folder
    // Names folders in both forms the format allows, relative to $HOME and absolute; the absolute
    // one puts a user folder outside the home folder.
    writeFile(config + "/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
              "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
              "XDG_TEMPLATES_DIR=\"$HOME/模板\"\n"
              "XDG_PUBLICSHARE_DIR=\"" +
                  shared.toUtf8() + "/public\"\n");
    const QStringList folders{home + "/桌面",  home + "/Documents", home + "/Downloads",
                              home + "/模板",  shared + "/public",  config,
                              QDir::tempPath()};
    for (const QString &folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        writeFile(folder + "/apps/Orvexa/orvexa.exe");

        // For Documents, Orvexa and then the empty apps go, while Documents stays although nothing
        // is left in it.
        EXPECT_TRUE(removeDir(folder + "/apps/Orvexa"));
        EXPECT_FALSE(QFileInfo::exists(folder + "/apps"));
        EXPECT_TRUE(QFileInfo(folder).isDir());

        // The folder itself, or one above it, is refused with its content.
        writeFile(folder + "/kept.txt");
        EXPECT_FALSE(removeDir(folder));
        EXPECT_FALSE(removeDir(folder + "/"));
        EXPECT_TRUE(QFileInfo::exists(folder + "/kept.txt"));
        // Some of these folders lie outside tmp, so the fixture would not clean this file up.
        QFile::remove(folder + "/kept.txt");
    }
    // The settings name only shared/public; shared is protected because it holds that folder.
    EXPECT_TRUE(isProtectedDir(shared));
    EXPECT_FALSE(removeDir(shared));
    EXPECT_TRUE(QFileInfo(shared + "/public").isDir());
    QFile::remove(config + "/user-dirs.dirs");
}

// Each test runs with its own HOME, so these paths are safe to try.
TEST_F(RemoveDirTest, NeverRemovesRootsHomeOrFoldersHoldingHome) {
    const QString home = QDir::homePath();
    writeFile(home + "/must-stay.txt");
    const QString homeParent = QFileInfo(home).absolutePath();
    // The last spelling leads back to home: for /a/user it is /a/user/../user. Comparing the texts
    // alone would miss it.
    for (const QString &path : {QStringLiteral("/"), home, home + "/", homeParent,
                                home + "/../" + QFileInfo(home).fileName()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(isProtectedDir(path));
        EXPECT_FALSE(removeDir(path));
    }
    EXPECT_TRUE(QFileInfo::exists(home + "/must-stay.txt"));

    // A link that leads to the home folder is refused as well.
    ASSERT_TRUE(QFile::link(home, at("homelink")));
    EXPECT_TRUE(isProtectedDir(at("homelink")));
    EXPECT_FALSE(isProtectedDir(home + "/Orvexa"));
}

TEST_F(RemoveDirTest, ParentsAreRemovedUpToButNotIncludingHome) {
    // A home holding nothing but the installation must survive as a folder.
    const QString home = QDir::homePath();
    const QString dir = home + "/only-child-test/Orvexa";
    writeFile(dir + "/orvexa.exe");
    // The climb takes Orvexa and only-child-test and stops at home.
    EXPECT_TRUE(removeDir(dir));
    EXPECT_FALSE(QFileInfo::exists(home + "/only-child-test"));
    EXPECT_TRUE(QFileInfo(home).isDir());
}

}  // namespace
