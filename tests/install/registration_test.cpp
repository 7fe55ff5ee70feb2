#include "installer/registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "installer/product_paths.h"
#include "platform/registration.h"
#include "support/package_builder.h"

namespace {

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(QDir::homePath() + "/Desktop");
        platform::clearUninstallEntry(name());
        QFile::remove(product::desktopLinkPath());
        QDir(product::startMenuFolder()).removeRecursively();
        platform::removeAutorun(L"orvexa.exe");
    }
    static std::wstring name() { return product::registryName().toStdWString(); }
    const QString dir = QDir::homePath() + "/Orvexa";
};

TEST_F(RegistrationTest, AllOptionsWriteTheEntryLinksAndAutorun) {
    registerProduct(dir, testsupport::exampleInfo(), ConfigInfo(), {true, true, true});

    const platform::UninstallEntry entry = platform::readUninstallEntry(name());
    EXPECT_EQ(QString::fromStdWString(entry.displayIcon), dir + "/install.ico");
    EXPECT_EQ(QString::fromStdWString(entry.displayName), QString("Orvexa股票"));
    EXPECT_EQ(QString::fromStdWString(entry.displayVersion), QString("1.0.0"));
    EXPECT_EQ(QString::fromStdWString(entry.publisher), QString("Orvexa信息技术有限公司"));
    EXPECT_EQ(QString::fromStdWString(entry.uninstallString), dir + "/UnInstall.exe");
    EXPECT_EQ(QString::fromStdWString(entry.installPath), dir);
    EXPECT_EQ(QString::fromStdWString(entry.exeName), QString("orvexa.exe"));

    EXPECT_EQ(QFileInfo(product::desktopLinkPath()).symLinkTarget(), dir + "/orvexa.exe");
    EXPECT_EQ(QFileInfo(product::startMenuLinkPath()).symLinkTarget(), dir + "/orvexa.exe");
    EXPECT_EQ(QFileInfo(product::startMenuUninstallLinkPath()).symLinkTarget(),
              dir + "/UnInstall.exe");
    EXPECT_EQ(QString::fromStdWString(platform::readAutorun(L"orvexa.exe")),
              "\"" + dir + "/orvexa.exe\"");
}

TEST_F(RegistrationTest, UncheckedOptionsCreateNothingAndDropAnOldAutorunValue) {
    ASSERT_TRUE(platform::setAutorun(L"orvexa.exe", L"/earlier/orvexa.exe"));
    registerProduct(dir, testsupport::exampleInfo(), ConfigInfo(), {false, false, false});

    EXPECT_TRUE(platform::hasUninstallEntry(name()));
    EXPECT_FALSE(QFileInfo(product::desktopLinkPath()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(product::startMenuFolder()));
    EXPECT_TRUE(platform::readAutorun(L"orvexa.exe").empty());
}

TEST_F(RegistrationTest, EmptyPackageTextsAreWrittenEmptyAndRemoveNoAutorun) {
    ASSERT_TRUE(platform::setAutorun(L"orvexa.exe", L"/earlier/orvexa.exe"));
    registerProduct(dir, ConfigInfo(), ConfigInfo(), {false, false, false});
    const platform::UninstallEntry entry = platform::readUninstallEntry(name());
    EXPECT_EQ(QString::fromStdWString(entry.installPath), dir);
    EXPECT_TRUE(entry.exeName.empty());
    EXPECT_FALSE(platform::readAutorun(L"orvexa.exe").empty());
}

}  // namespace
