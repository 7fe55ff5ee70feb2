/*
 * Registers the product through the platform layer and reads back the result: the uninstall entry,
 * desktop and start menu links, autorun value and icons. The fixture clears what an earlier test
 * registered and puts two icon files into the product folder before each test. The tests then
 * register with all options on or all off, remove the shortcuts again, or use a package whose
 * texts are mostly empty. The results live in shared places found through HOME and the XDG
 * variables, not in the fixture, which is why clearing has to come first.
 */
#include "installer/apply/registration.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "installer/state/product_paths.h"
#include "platform/registration.h"
#include "support/desktop_entry_check.h"
#include "support/file_tree.h"
#include "support/package_builder.h"

namespace {

class RegistrationTest : public ::testing::Test {
protected:
    // Undoes the entry, the links and the autorun value. Desktop is made here because no link file
    // can be created in a folder that does not exist.
    void clear() {
        QDir().mkpath(QDir::homePath() + "/Desktop");
        platform::clearUninstallEntry(name());
        QFile::remove(product::desktopLinkPath());
        QDir(product::startMenuFolder()).removeRecursively();
        platform::removeAutorun(L"orvexa.exe");
    }
    static std::wstring name() { return product::registryName().toStdWString(); }
    // iconFile("48x48", "orvexa-uninstall") gives icons/hicolor/48x48/apps/orvexa-uninstall.png
    // below XDG_DATA_HOME, where a desktop looks up an icon that an entry names without a path.
    static QString iconFile(const QString &size, const QString &name) {
        return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/icons/hicolor/" + size +
               "/apps/" + name + ".png";
    }
    // The product's two icons, as the installation put them in its folder.
    void SetUp() override {
        clear();
        for (const auto &icon :
             {std::make_pair("install.ico", 256), std::make_pair("unInstall.ico", 48)}) {
            QDir().mkpath(dir);
            // The sizes 256 and 48 match the 256x256 and 48x48 theme folders that the tests look
            // in.
            QImage picture(icon.second, icon.second, QImage::Format_ARGB32);
            picture.fill(Qt::darkRed);
            // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
            // icons.
            ASSERT_TRUE(picture.save(dir + "/" + icon.first, "ICO"));
        }
    }
    // Set when the fixture is constructed, so SetUp can already use it.
    const QString dir = QDir::homePath() + "/Orvexa";
};

TEST_F(RegistrationTest, AllOptionsWriteTheEntryLinksAndAutorun) {
    registerProduct(dir, testsupport::exampleInfo(), ConfigInfo(), {true, true, true});

    const platform::UninstallEntry entry = platform::readUninstallEntry(name());
    EXPECT_EQ(QString::fromStdWString(entry.displayIcon), dir + "/install.ico");
    EXPECT_EQ(QString::fromStdWString(entry.displayName), QString("Orvexa股票"));
    EXPECT_EQ(QString::fromStdWString(entry.displayVersion), QString("1.0.0"));
    EXPECT_EQ(QString::fromStdWString(entry.publisher), QString("Orvexa信息技术有限公司"));
    // The command is quoted so that a folder name with a space still reads as one program path;
    // the install location in the next check is a bare path.
    EXPECT_EQ(QString::fromStdWString(entry.uninstallString), "\"" + dir + "/UnInstall.exe\"");
    EXPECT_EQ(QString::fromStdWString(entry.installLocation), dir);
    EXPECT_EQ(QString::fromStdWString(entry.installDate),
              QDate::currentDate().toString("yyyyMMdd"));
    EXPECT_TRUE(entry.noModifyNoRepair);
    EXPECT_EQ(QString::fromStdWString(entry.installPath), dir);
    EXPECT_EQ(QString::fromStdWString(entry.exeName), QString("orvexa.exe"));

    EXPECT_EQ(QString::fromStdWString(platform::readAutorun(L"orvexa.exe")),
              "\"" + dir + "/orvexa.exe\"");

    // Desktop entries: what a desktop shows for each, all valid.
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // One row for each desktop entry file. The icon is a theme name without folder or ending, so
    // it has to agree with the names passed to iconFile below.
    struct Expected {
        QString file;
        QString name;
        QString program;
        QString icon;
    } expected[] = {
        {product::desktopLinkPath(), "Orvexa股票", "orvexa.exe", "orvexa"},
        {product::startMenuLinkPath(), "Orvexa股票", "orvexa.exe", "orvexa"},
        {product::startMenuUninstallLinkPath(), "卸载Orvexa股票", "UnInstall.exe",
         "orvexa-uninstall"},
        {config + "/autostart/orvexa.exe.desktop", "Orvexa股票", "orvexa.exe", "orvexa"},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.file.toStdString());
        const auto entry = testsupport::readDesktopEntry(e.file);
        EXPECT_EQ(entry.value("Name"), e.name);
        EXPECT_EQ(entry.value("Exec"), "\"" + dir + "/" + e.program + "\"");
        EXPECT_EQ(entry.value("Path"), dir);
        EXPECT_EQ(entry.value("Icon"), e.icon);
        EXPECT_EQ(testsupport::desktopFileProblems(e.file), QString());
    }
    // Some desktops refuse to start an entry lying on the desktop unless its file is executable.
    EXPECT_TRUE(QFileInfo(product::desktopLinkPath()).permissions() & QFile::ExeOwner);
    // Loading the picture proves more than that the file exists: a missing or unreadable one gives
    // a null image of size 0x0 and fails here.
    EXPECT_EQ(QImage(iconFile("256x256", "orvexa")).size(), QSize(256, 256));
    EXPECT_EQ(QImage(iconFile("48x48", "orvexa-uninstall")).size(), QSize(48, 48));
}

TEST_F(RegistrationTest, RemovingTheShortcutsRemovesExactlyWhatRegistrationMade) {
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // A neighbour in the applications, icon, autostart and desktop folders, so that a removal
    // taking more than the product's own files shows up in the comparison.
    const QStringList others = {
        data + "/applications/other.desktop", data + "/icons/hicolor/256x256/apps/other.png",
        config + "/autostart/other.desktop", QDir::homePath() + "/Desktop/other.desktop"};
    for (const QString &other : others) {
        QDir().mkpath(QFileInfo(other).absolutePath());
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The desktop's own index of the applications folder may change.
    const auto ownFiles = [] {
        QStringList files = testsupport::filesBelow(QDir::homePath());
        // The lookahead drops paths ending in applications/mimeinfo.cache and keeps the others,
        // such as applications/other.desktop.
        return files.filter(QRegularExpression("^(?!.*applications/mimeinfo\\.cache$)"));
    };
    const QStringList before = ownFiles();
    registerProduct(dir, testsupport::exampleInfo(), ConfigInfo(), {true, true, true});
    // Without this check the comparison below would also pass if registration had written nothing.
    ASSERT_TRUE(QFileInfo::exists(iconFile("256x256", "orvexa")));

    removeProductShortcuts(product::registryName(), "orvexa.exe");
    platform::clearUninstallEntry(name());

    EXPECT_EQ(ownFiles(), before);
    EXPECT_FALSE(QFileInfo::exists(product::startMenuFolder()));
}

TEST_F(RegistrationTest, UncheckedOptionsCreateNothingAndDropAnOldAutorunValue) {
    // The value has the product's program name but an older path. With autorun unchecked it has to
    // go, not stay as it was.
    ASSERT_TRUE(platform::setAutorun(L"orvexa.exe", L"/earlier/orvexa.exe"));
    registerProduct(dir, testsupport::exampleInfo(), ConfigInfo(), {false, false, false});

    EXPECT_TRUE(platform::hasUninstallEntry(name()));
    EXPECT_FALSE(QFileInfo::exists(product::desktopLinkPath()));
    EXPECT_FALSE(QFileInfo::exists(product::startMenuFolder()));
    EXPECT_TRUE(platform::readAutorun(L"orvexa.exe").empty());
}

TEST_F(RegistrationTest, EmptyPackageTextsAreWrittenEmptyAndRemoveNoAutorun) {
    ASSERT_TRUE(platform::setAutorun(L"orvexa.exe", L"/earlier/orvexa.exe"));
    // The name is the product's identity; the other texts may be empty.
    ConfigInfo nameOnly;
    // The program name stays empty, so nothing in this package points to the orvexa.exe autorun
    // value, which must outlast the call even with all options off.
    nameOnly.appChineseName = product::registryName();
    registerProduct(dir, nameOnly, ConfigInfo(), {false, false, false});
    const platform::UninstallEntry entry = platform::readUninstallEntry(name());
    // The install path shows that the entry was written, so the empty program name below is not
    // just the result of a missing entry.
    EXPECT_EQ(QString::fromStdWString(entry.installPath), dir);
    EXPECT_TRUE(entry.exeName.empty());
    EXPECT_FALSE(platform::readAutorun(L"orvexa.exe").empty());
}

}  // namespace
