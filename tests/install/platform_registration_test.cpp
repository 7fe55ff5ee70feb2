// The Linux half of the platform layer's registration and shell operations.
// Each test program runs with its own HOME and XDG_CONFIG_HOME.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/locations.h"
#include "platform/registration.h"
#include "platform/shell.h"

namespace {

const std::wstring kProduct = L"Orvexa股票";

QString configHome() {
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
}

QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(PlatformRegistration, UninstallEntryIsAnIniFileThatRoundTripsAndClears) {
    ASSERT_FALSE(configHome().isEmpty());
    const QString ini = configHome() + "/orvexa_setup/Orvexa股票.ini";
    platform::clearUninstallEntry(kProduct);
    EXPECT_TRUE(platform::readUninstallEntry(kProduct).installPath.empty());
    EXPECT_FALSE(platform::hasUninstallEntry(kProduct));

    platform::UninstallEntry entry{
        L"/opt/奥/install.ico",   L"Orvexa股票", L"1.0.0",     L"某某信息技术有限公司",
        L"/opt/奥/UnInstall.exe", L"/opt/奥",    L"orvexa.exe"};
    ASSERT_TRUE(platform::writeUninstallEntry(kProduct, entry));
    ASSERT_TRUE(QFileInfo::exists(ini));
    EXPECT_TRUE(platform::hasUninstallEntry(kProduct));

    // The seven values sit under their names, readable by anyone's INI reader.
    QSettings raw(ini, QSettings::IniFormat);
    raw.setIniCodec("UTF-8");
    EXPECT_EQ(raw.value("DisplayIcon").toString(), QString("/opt/奥/install.ico"));
    EXPECT_EQ(raw.value("Publisher").toString(), QString("某某信息技术有限公司"));
    EXPECT_EQ(raw.value("ExeName").toString(), QString("orvexa.exe"));
    EXPECT_TRUE(readText(ini).contains("InstallPath=/opt/奥"));

    const platform::UninstallEntry back = platform::readUninstallEntry(kProduct);
    EXPECT_EQ(back.displayIcon, entry.displayIcon);
    EXPECT_EQ(back.displayName, entry.displayName);
    EXPECT_EQ(back.displayVersion, entry.displayVersion);
    EXPECT_EQ(back.publisher, entry.publisher);
    EXPECT_EQ(back.uninstallString, entry.uninstallString);
    EXPECT_EQ(back.installPath, entry.installPath);
    EXPECT_EQ(back.exeName, entry.exeName);

    EXPECT_TRUE(platform::clearUninstallEntry(kProduct));
    EXPECT_FALSE(QFileInfo::exists(ini));
    EXPECT_TRUE(platform::readUninstallEntry(kProduct).exeName.empty());
    EXPECT_TRUE(platform::clearUninstallEntry(kProduct));  // nothing left to clear
}

TEST(PlatformRegistration, AutorunIsAnAutostartEntryWithAQuotedExecLine) {
    const struct {
        const wchar_t *path;
        const char *execLine;  // as it stands in the file
        const char *command;   // after the string escapes are undone
    } cases[] = {
        {L"/opt/Orvexa/orvexa.exe", R"(Exec="/opt/Orvexa/orvexa.exe")",
         R"("/opt/Orvexa/orvexa.exe")"},
        {L"/home/u/My Apps/奥/orvexa.exe", R"(Exec="/home/u/My Apps/奥/orvexa.exe")",
         R"("/home/u/My Apps/奥/orvexa.exe")"},
        {L"/o/a\"b`c$d%e/x", R"(Exec="/o/a\\"b\\`c\\$d%%e/x")", R"("/o/a\"b\`c\$d%%e/x")"},
        {L"/o/back\\slash", R"(Exec="/o/back\\\\slash")", R"("/o/back\\slash")"},
    };
    const QString file = configHome() + "/autostart/orvexa.exe.desktop";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.execLine);
        ASSERT_TRUE(platform::setAutorun(L"orvexa.exe", c.path));
        const QString text = readText(file);
        EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nType=Application\n"));
        EXPECT_TRUE(text.split('\n').contains(QString::fromUtf8(c.execLine))) << text.toStdString();
        EXPECT_EQ(QString::fromStdWString(platform::readAutorun(L"orvexa.exe")),
                  QString::fromUtf8(c.command));
    }
    EXPECT_TRUE(platform::removeAutorun(L"orvexa.exe"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(platform::readAutorun(L"orvexa.exe").empty());
}

TEST(PlatformRegistration, AutorunNamesMustBePlainFileNames) {
    ASSERT_TRUE(platform::setAutorun(L"keep.exe", L"/x/keep.exe"));
    EXPECT_FALSE(platform::setAutorun(L"", L"/x/y"));
    EXPECT_FALSE(platform::setAutorun(L"../escape", L"/x/y"));
    EXPECT_FALSE(platform::setAutorun(L"..", L"/x/y"));
    EXPECT_FALSE(QFileInfo::exists(configHome() + "/escape.desktop"));
    // An empty name removes nothing.
    EXPECT_TRUE(platform::removeAutorun(L""));
    EXPECT_FALSE(platform::readAutorun(L"keep.exe").empty());
    EXPECT_TRUE(platform::removeAutorun(L"keep.exe"));
}

TEST(PlatformShell, LinksAreSymlinksThatRefuseToReplace) {
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/奥/orvexa.exe";
    const QString link = tmp.path() + "/Orvexa股票金融终端.lnk";
    EXPECT_TRUE(platform::createLink(target.toStdWString(), link.toStdWString()));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_FALSE(platform::createLink(L"/elsewhere", link.toStdWString()));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    platform::unpinFromTaskbar(link.toStdWString());  // nothing to do here, must not fail
    platform::refreshStartMenus();
}

TEST(PlatformShell, OpenProgramStartsItDetachedInItsOwnFolder) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/with space";
    QDir().mkpath(dir);
    const QString program = dir + "/orvexa.exe";
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\npwd > ran-in.txt\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_TRUE(platform::openProgram(program.toStdWString()));
    QElapsedTimer clock;
    clock.start();
    while (readText(dir + "/ran-in.txt").isEmpty() && clock.elapsed() < 10000) {
        QThread::msleep(20);
    }
    EXPECT_EQ(readText(dir + "/ran-in.txt").trimmed(), dir);
    EXPECT_FALSE(platform::openProgram(L"/no/such/program"));
}

TEST(PlatformLocations, DefaultDirectoryAndOwnFile) {
    EXPECT_EQ(QString::fromStdWString(platform::defaultInstallDir()), QDir::homePath() + "/Orvexa");
    EXPECT_EQ(QFileInfo(QString::fromStdWString(platform::installerFilePath())).fileName(),
              QString("install_tests"));
}

}  // namespace
