// The Linux half of the platform layer's registration and shell operations.
// Each test program runs with its own HOME and XDG_CONFIG_HOME.
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/desktop_entry_linux.h"
#include "platform/locations.h"
#include "platform/registration.h"
#include "platform/shell.h"
#include "support/desktop_entry_check.h"

namespace {

const std::wstring kProduct = L"Orvexa股票";

QString configHome() {
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
}

// An .ico file holding one PNG picture of each size, or, with no sizes, a
// file that is no image at all.
void writeIcon(const QString &path, const QList<QSize> &sizes) {
    QList<QByteArray> pictures;
    for (const QSize &size : sizes) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(200, 30, 30, 255));
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        pictures << png.data();
    }
    QByteArray ico;
    QDataStream out(&ico, QIODevice::WriteOnly);
    // The ICO format is little-endian, whereas QDataStream writes big-endian by default.
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(pictures.size());
    // Picture data starts after the 6-byte header and one 16-byte directory entry per picture: at
    // 22 for one picture, at 54 for three.
    quint32 offset = 6 + 16 * pictures.size();
    for (int i = 0; i < pictures.size(); ++i) {
        // A side is stored in one byte, where 0 means 256, hence the remainder: 256 % 256 is 0 and
        // 48 stays 48. After the sides come colour count, a reserved byte, planes, bits per pixel,
        // data size and data offset.
        out << quint8(sizes[i].width() % 256) << quint8(sizes[i].height() % 256) << quint8(0)
            << quint8(0) << quint16(1) << quint16(32) << quint32(pictures[i].size()) << offset;
        offset += pictures[i].size();
    }
    for (const QByteArray &picture : pictures) {
        // The << operator would put a length before the bytes and make the offsets wrong.
        out.writeRawData(picture.constData(), picture.size());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // With no sizes, ico holds a bare header, which is not used; plain text goes to disk instead.
    file.write(sizes.isEmpty() ? QByteArray("demo icon\n") : ico);
}

// An unreadable file and an empty one both give an empty string; the wait in the test of
// openProgram uses this.
QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Reads the entry file with Python's configparser, as deployment tools do,
// and prints each key and value on a line of its own as JSON.
QStringList readWithConfigparser(const QString &ini) {
    // Interpolation is off so that % is taken as it stands, and optionxform keeps the case of the
    // keys, which configparser would lower. The separators leave out spaces, to match Qt's compact
    // JSON in jsonPair. If Python fails, the list is empty and the checks for pairs fail.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser, json, sys\n"
                                 "c = configparser.ConfigParser(interpolation=None)\n"
                                 "c.optionxform = str\n"
                                 "c.read(sys.argv[1], encoding='utf-8')\n"
                                 "for k, v in c['General'].items():\n"
                                 "    print(json.dumps([k, v], ensure_ascii=False, separators=(',', ':')))\n"),
                  ini});
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Both sides are compared as JSON because it escapes quotes and backslashes alike and keeps a pair
// on one line, such as ["NoModify","1"].
QString jsonPair(const char *key, const std::wstring &value) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{QLatin1String(key), QString::fromStdWString(value)})
            .toJson(QJsonDocument::Compact));
}

TEST(PlatformRegistration, UninstallEntryIsAnIniFileThatAnyReaderReadsExactly) {
    ASSERT_FALSE(configHome().isEmpty());
    const QString ini = configHome() + "/orvexa_setup/Orvexa股票.ini";
    platform::clearUninstallEntry(kProduct);
    // A missing entry is read as one with empty fields; hasUninstallEntry is what tells whether it
    // exists.
    EXPECT_TRUE(platform::readUninstallEntry(kProduct).installPath.empty());
    EXPECT_FALSE(platform::hasUninstallEntry(kProduct));

    // A folder with what INI writers quote or readers cut at: spaces, ",",
    // ";", quotes, "=", "%", "#", a backslash.
    const std::wstring dir = L"/opt/My Apps, 奥; \"x\" =%20 #1\\y";
    platform::UninstallEntry entry;
    entry.displayIcon = dir + L"/install.ico";
    entry.displayName = L"Orvexa股票";
    entry.displayVersion = L"1.0.0";
    entry.publisher = L"某某信息技术有限公司";
    entry.uninstallString = L"\"" + dir + L"/UnInstall.exe\"";
    entry.installPath = dir;
    entry.exeName = L"orvexa.exe";
    entry.installLocation = dir;
    entry.installDate = L"20261218";
    entry.quietUninstallString = L"\"" + dir + L"/setup\" --uninstall --silent";
    entry.estimatedSizeKb = 123456;
    entry.noModifyNoRepair = true;
    ASSERT_TRUE(platform::writeUninstallEntry(kProduct, entry));
    ASSERT_TRUE(QFileInfo::exists(ini));
    EXPECT_TRUE(platform::hasUninstallEntry(kProduct));

    const platform::UninstallEntry back = platform::readUninstallEntry(kProduct);
    EXPECT_EQ(back.displayIcon, entry.displayIcon);
    EXPECT_EQ(back.displayName, entry.displayName);
    EXPECT_EQ(back.displayVersion, entry.displayVersion);
    EXPECT_EQ(back.publisher, entry.publisher);
    EXPECT_EQ(back.uninstallString, entry.uninstallString);
    EXPECT_EQ(back.installPath, entry.installPath);
    EXPECT_EQ(back.exeName, entry.exeName);
    EXPECT_EQ(back.installLocation, entry.installLocation);
    EXPECT_EQ(back.installDate, entry.installDate);
    EXPECT_EQ(back.quietUninstallString, entry.quietUninstallString);
    EXPECT_EQ(back.estimatedSizeKb, entry.estimatedSizeKb);
    EXPECT_TRUE(back.noModifyNoRepair);

    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        GTEST_SKIP() << "python3 is missing (scripts/setup installs it)";
    }
    // The round trip above would pass even if writer and reader shared a private notation. A
    // foreign parser shows that the values stand in the file as they are, quotes included.
    const QStringList read = readWithConfigparser(ini);
    for (const QString &pair :
         {jsonPair("DisplayIcon", entry.displayIcon), jsonPair("InstallPath", dir),
          jsonPair("UninstallString", entry.uninstallString),
          jsonPair("QuietUninstallString", entry.quietUninstallString),
          jsonPair("InstallLocation", dir), jsonPair("EstimatedSize", L"123456"),
          jsonPair("NoModify", L"1"), jsonPair("Publisher", entry.publisher)}) {
        EXPECT_TRUE(read.contains(pair)) << pair.toStdString() << "\n"
                                         << read.join('\n').toStdString();
    }

    EXPECT_TRUE(platform::clearUninstallEntry(kProduct));
    EXPECT_FALSE(QFileInfo::exists(ini));
    EXPECT_TRUE(platform::readUninstallEntry(kProduct).exeName.empty());
    EXPECT_TRUE(platform::clearUninstallEntry(kProduct));  // nothing left to clear
}

TEST(PlatformRegistration, UninstallEntryOfAnEarlierInstallerIsStillReadAndLineBreaksAreRefused) {
    const QString ini = configHome() + "/orvexa_setup/Orvexa股票.ini";
    {
        // How earlier installers wrote it.
        QSettings earlier(ini, QSettings::IniFormat);
        earlier.setIniCodec("UTF-8");
        // QSettings puts a value with commas, semicolons or quotes into quotes and escapes the
        // inner ones, whereas entries written now hold it as it is, as configparser showed above.
        // The reader has to cope with both forms. The block ends before the entry is read because
        // QSettings may not write until it is destroyed.
        earlier.setValue("InstallPath", QStringLiteral("/opt/a, b; \"c\""));
        earlier.setValue("ExeName", QStringLiteral("orvexa.exe"));
    }
    const platform::UninstallEntry earlier = platform::readUninstallEntry(kProduct);
    EXPECT_EQ(earlier.installPath, L"/opt/a, b; \"c\"");
    EXPECT_EQ(earlier.exeName, L"orvexa.exe");

    // No INI reader takes a value over two lines: such an entry is not
    // written, and the one there stays.
    platform::UninstallEntry broken;
    broken.installPath = L"/opt/two\nlines";
    broken.exeName = L"orvexa.exe";
    EXPECT_FALSE(platform::writeUninstallEntry(kProduct, broken));
    EXPECT_EQ(platform::readUninstallEntry(kProduct).installPath, earlier.installPath);
    EXPECT_TRUE(platform::clearUninstallEntry(kProduct));
}

TEST(PlatformRegistration, AutorunIsAnAutostartEntryWithAQuotedExecLine) {
    // Two layers of escaping lie over the path. Quoting for Exec puts a backslash before a double
    // quote, backtick, dollar sign or backslash and doubles the percent sign; the string escapes
    // of the file then double each backslash. So one backslash in the path becomes two in the
    // command and four in the file. readAutorun undoes only the outer layer, which is why command
    // still has its quotes and %%.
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
        // Each case writes over the entry of the one before: setAutorun replaces, unlike
        // createLink.
        ASSERT_TRUE(platform::setAutorun(L"orvexa.exe", c.path));
        const QString text = readText(file);
        EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nType=Application\n"));
        EXPECT_TRUE(text.split('\n').contains(QString::fromUtf8(c.execLine))) << text.toStdString();
        EXPECT_EQ(QString::fromStdWString(platform::readAutorun(L"orvexa.exe")),
                  QString::fromUtf8(c.command));
        EXPECT_EQ(testsupport::desktopFileProblems(file), QString());
    }
    EXPECT_TRUE(platform::removeAutorun(L"orvexa.exe"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(platform::readAutorun(L"orvexa.exe").empty());
}

TEST(PlatformRegistration, AutorunNamesMustBePlainFileNames) {
    // Gives the removal with an empty name something to lose.
    ASSERT_TRUE(platform::setAutorun(L"keep.exe", L"/x/keep.exe"));
    EXPECT_FALSE(platform::setAutorun(L"", L"/x/y"));
    // Below the autostart folder this name would lead one level up, to escape.desktop in the
    // configuration folder, where the test looks for it.
    EXPECT_FALSE(platform::setAutorun(L"../escape", L"/x/y"));
    EXPECT_FALSE(platform::setAutorun(L"..", L"/x/y"));
    EXPECT_FALSE(QFileInfo::exists(configHome() + "/escape.desktop"));
    // An empty name removes nothing.
    EXPECT_TRUE(platform::removeAutorun(L""));
    EXPECT_FALSE(platform::readAutorun(L"keep.exe").empty());
    EXPECT_TRUE(platform::removeAutorun(L"keep.exe"));
}

TEST(PlatformShell, LinksAreExecutableDesktopEntriesThatRefuseToReplace) {
    QTemporaryDir tmp;
    // The folder of the target is never created: a link can be made for a program that does not
    // exist.
    const QString target = tmp.path() + "/奥 x/orvexa.exe";
    writeIcon(tmp.path() + "/install.ico", {QSize(32, 32)});
    const QString link = tmp.path() + "/Orvexa股票金融终端.desktop";
    platform::LinkLook look;
    look.displayName = L"Orvexa股票";
    look.iconFile = (tmp.path() + "/install.ico").toStdWString();
    look.iconName = L"orvexa-test";
    ASSERT_TRUE(platform::createLink(target.toStdWString(), link.toStdWString(), look));

    const auto entry = testsupport::readDesktopEntry(link);
    EXPECT_EQ(entry.value("Type"), QString("Application"));
    EXPECT_EQ(entry.value("Name"), QString("Orvexa股票"));
    EXPECT_EQ(entry.value("Exec"), "\"" + target + "\"");
    EXPECT_EQ(entry.value("Path"), tmp.path() + "/奥 x");
    // The entry names the icon by its theme name, not by the path of the .ico; the picture itself
    // is stored apart from the link.
    EXPECT_EQ(entry.value("Icon"), QString("orvexa-test"));
    EXPECT_TRUE(QFileInfo(link).permissions() & QFile::ExeOwner);
    EXPECT_EQ(testsupport::desktopFileProblems(link), QString());

    const QByteArray before = readText(link).toUtf8();
    // The refused call names another target and no look, so a write would alter the text compared
    // next.
    EXPECT_FALSE(platform::createLink(L"/elsewhere", link.toStdWString()));
    EXPECT_EQ(readText(link).toUtf8(), before);

    platform::removeLinkIcon(L"orvexa-test");
    EXPECT_FALSE(QFileInfo::exists(platform::desktop_entry::iconPath("orvexa-test", 32)));
    platform::unpinFromTaskbar(link.toStdWString());  // nothing to do here, must not fail
    platform::refreshStartMenus();
    platform::menuEntriesChanged();
}

// The largest picture of the .ico becomes one PNG at the largest theme size
// that it fills; what cannot be read gives an entry without an icon.
TEST(PlatformShell, TheIconIsTheLargestPictureAsAPngOfAThemeSize) {
    // The longer side decides the theme size: 30 lies between 24 and 32 and gives 24, and 64 by 40
    // gives 64. A picture below the smallest size is enlarged, so 8 by 8 gives 16.
    struct Case {
        const char *what;
        QList<QSize> pictures;  // empty: a file that is no image
        int themeSize;          // 0: no icon
    } cases[] = {
        {"one 256 picture", {QSize(256, 256)}, 256},
        {"several, the largest wins", {QSize(16, 16), QSize(48, 48), QSize(32, 32)}, 48},
        {"between theme sizes", {QSize(30, 30)}, 24},
        {"not square", {QSize(64, 40)}, 64},
        {"smaller than any", {QSize(8, 8)}, 16},
        {"not an image", {}, 0},
    };
    QTemporaryDir tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString ico = tmp.path() + "/p.ico";
        QFile::remove(ico);
        writeIcon(ico, c.pictures);
        const QString link = tmp.path() + "/p.desktop";
        // createLink refuses a path that is taken, so the link of the case before has to go. The
        // icon goes too, or its PNG would be counted for this case.
        QFile::remove(link);
        platform::removeLinkIcon(L"orvexa-size-test");
        platform::LinkLook look;
        look.iconFile = ico.toStdWString();
        look.iconName = L"orvexa-size-test";
        ASSERT_TRUE(platform::createLink(L"/opt/p/p.exe", link.toStdWString(), look));

        const auto entry = testsupport::readDesktopEntry(link);
        EXPECT_EQ(entry.value("Name"), QString("p.exe"));  // no name given: the file's
        QStringList pngs;
        for (const int size : {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512}) {
            if (QFileInfo::exists(platform::desktop_entry::iconPath("orvexa-size-test", size))) {
                pngs << QString::number(size);
            }
        }
        // An unreadable icon does not stop createLink, which had to succeed above; the entry just
        // has no Icon key. There is no PNG to check, so the case ends here.
        if (c.themeSize == 0) {
            EXPECT_FALSE(entry.contains("Icon"));
            EXPECT_EQ(pngs, QStringList());
            continue;
        }
        EXPECT_EQ(entry.value("Icon"), QString("orvexa-size-test"));
        EXPECT_EQ(pngs, QStringList{QString::number(c.themeSize)});
        const QString png = platform::desktop_entry::iconPath("orvexa-size-test", c.themeSize);
        EXPECT_EQ(QImageReader(png).format(), QByteArray("png"));
        // The PNG is square even where the picture is not: 64 by 40 comes out as 64 by 64.
        EXPECT_EQ(QImage(png).size(), QSize(c.themeSize, c.themeSize));
        EXPECT_EQ(testsupport::desktopFileProblems(link), QString());
    }
    platform::removeLinkIcon(L"orvexa-size-test");
}

TEST(PlatformShell, OpenProgramStartsItDetachedInItsOwnFolder) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/with space";
    QDir().mkpath(dir);
    const QString program = dir + "/orvexa.exe";
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes to a relative path, so ran-in.txt appears in dir only if the program was
    // started with that folder as its working directory.
    script.write("#!/bin/sh\npwd > ran-in.txt\n");
    // Closing writes out the buffered text; Linux also refuses to run a file that is still open
    // for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_TRUE(platform::openProgram(program.toStdWString()));
    QElapsedTimer clock;
    clock.start();
    // openProgram does not wait for the program, so the test looks again every 20 ms for up to 10
    // seconds. Empty text means no file yet, or one that the shell has opened but pwd has not
    // filled.
    while (readText(dir + "/ran-in.txt").isEmpty() && clock.elapsed() < 10000) {
        QThread::msleep(20);
    }
    EXPECT_EQ(readText(dir + "/ran-in.txt").trimmed(), dir);
    EXPECT_FALSE(platform::openProgram(L"/no/such/program"));
}

TEST(PlatformLocations, DefaultDirectoryAndOwnFile) {
    EXPECT_EQ(QString::fromStdWString(platform::defaultInstallDir()), QDir::homePath() + "/Orvexa");
    // installerFilePath gives the file of the running program, here the test executable itself; if
    // that executable is renamed, this check fails.
    EXPECT_EQ(QFileInfo(QString::fromStdWString(platform::installerFilePath())).fileName(),
              QString("install_tests"));
}

}  // namespace
