// orvexa_setup's command line: each case runs the real program with no
// display and no platform plugin, in a home folder of its own.
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "support/desktop_entry_check.h"
#include "support/file_tree.h"
#include "support/package_builder.h"
#include "support/zip_builder.h"
#include "tools/package_writer.h"

using testsupport::filesBelow;
using testsupport::readAll;
using testsupport::readDesktopEntry;

namespace {

using testsupport::writeFile;

// The setup program with no package attached. The fixture uses it as the program part of the
// packages it builds, and some cases run it bare to see how a missing package is reported.
const QString kSetup = QStringLiteral(ORV_SETUP_PATH);

// A failed assertion here leaves only this helper, and the caller carries on. The size matters
// later: the 256 and 48 pixel pictures end up in the 256x256 and 48x48 icon folders.
void writeIcon(const QString &path, int size) {
    QImage picture(size, size, QImage::Format_ARGB32);
    picture.fill(QColor(180, 20, 20));
    ASSERT_TRUE(picture.save(path, "ICO"));
}

// Every file below dir with its content, for "nothing changed" comparisons.
QMap<QString, QByteArray> contentsBelow(const QString &dir) {
    // Keys are paths relative to dir, and the map is sorted, so two snapshots compare equal
    // whatever order the files were listed in. Names and bytes count; permissions and times do
    // not.
    QMap<QString, QByteArray> all;
    for (const QString &file : filesBelow(dir)) {
        all.insert(file, readAll(dir + '/' + file));
    }
    return all;
}

struct Outcome {
    // Stays -1 when the program could not be started, crashed or ran out of time, so a case that
    // expects a real exit code fails as well.
    int exitCode = -1;
    QString out;
    QString err;
};

// Builds packages of a small product once for every case.
class SilentInstall : public ::testing::Test {
protected:
    // Runs once before the first case, and the packages are then shared, so a case must not change
    // them. The good package comes first because the damaged one copies its permissions from it.
    static void SetUpTestSuite() {
        packages = new QTemporaryDir;
        const QString product = packages->path() + "/product";
        // The main program leaves a marker in its working folder when it runs.
        writeFile(product + "/orvexa.exe", "#!/bin/sh\necho ran > started.txt\n", true);
        // A stand-alone script that does nothing and succeeds; the cases look at whether it is
        // installed and linked, not at what it does.
        writeFile(product + "/UnInstall.exe", "#!/bin/sh\nexit 0\n", true);
        writeFile(product + "/数据/行情.dat", "quotes");
        writeIcon(product + "/install.ico", 256);
        writeIcon(product + "/unInstall.ico", 48);
        QString error;
        PackageInput input{kSetup, product, testsupport::exampleInfo(), good()};
        ASSERT_TRUE(writePackage(input, nullptr, &error)) << error.toStdString();

        // The same product with one file that fails its check while unpacking.
        const QString zip = packages->path() + "/damaged.zip";
        // The marker text occurs in one entry only, so corruptFirst damages the content of the
        // data file and leaves both programs as they are.
        ASSERT_TRUE(
            testsupport::writeZip(zip, {{"orvexa.exe", "#!/bin/sh\n", 0100755},
                                        {"UnInstall.exe", "#!/bin/sh\n", 0100755},
                                        {"数据/行情.dat", "DAMAGED-ENTRY quotes", 0, true}}));
        ASSERT_TRUE(testsupport::corruptFirst(zip, "DAMAGED-ENTRY"));
        QFile image(kSetup);
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        // The zip is attached directly to the bytes of the setup program, so the damaged content
        // goes into the package as it stands.
        ASSERT_TRUE(testsupport::writePackageFromZip(damaged(), image.readAll(), zip,
                                                     testsupport::exampleInfo()));
        // The package is itself the program a case starts, so it needs the same execute permission
        // as the good one.
        ASSERT_TRUE(QFile(damaged()).setPermissions(QFile(good()).permissions()));
    }
    // Deleting the QTemporaryDir removes the folder with both packages. The path helpers below
    // read through this pointer, so they are valid only between the suite's set-up and this call.
    static void TearDownTestSuite() {
        delete packages;
        packages = nullptr;
    }
    static QString good() { return packages->path() + "/orvexa_setup.exe"; }
    static QString damaged() { return packages->path() + "/damaged_setup.exe"; }

    // Each case gets a new fixture object and with it an empty tmp. The Desktop folder has to be
    // made here, because an installation leaves the desktop shortcut out when that folder is
    // missing.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        QDir().mkpath(home() + "/Desktop");
    }

    QString home() const { return tmp.path() + "/home"; }
    // The blank and the Chinese characters are deliberate test data: they make each installation
    // into this folder depend on correct quoting in the shortcuts and correct encoding in the
    // settings and the log.
    QString dir() const { return tmp.path() + "/opt/奥维 Orvexa"; }
    QString logFile() const { return tmp.path() + "/logs/install.log"; }
    QString config() const { return home() + "/.config"; }
    QString data() const { return home() + "/.local/share"; }
    QString desktopFile() const { return home() + "/Desktop/Orvexa股票金融终端.desktop"; }
    QString menuFolder() const { return data() + "/applications/Orvexa股票"; }
    QString autostartFile() const { return config() + "/autostart/orvexa.exe.desktop"; }
    QString iniFile() const { return config() + "/orvexa_setup/Orvexa股票.ini"; }

    // "@dir", "@log" and "@home" in an argument stand for the case's places.
    Outcome run(const QStringList &arguments, const QString &program = good(),
                const QString &path = QString()) const {
        // Fills in the placeholders, gives the program an environment that points into tmp, waits
        // for its end and collects the exit code and both output streams. Placeholders are
        // replaced anywhere in an argument, so "/D=@dir" works as well as a separate "@dir".
        QStringList args;
        for (QString arg : arguments) {
            arg.replace("@dir", dir()).replace("@log", logFile()).replace("@home", home());
            args << arg;
        }
        // Made before each run, with or without a log option, so the folder for the log is there
        // when the program opens it.
        QDir().mkpath(QFileInfo(logFile()).absolutePath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables the program finds no display, even when the tests are started
        // from a desktop session.
        for (const char *gone : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
            env.remove(gone);
        }
        // HOME and the XDG folders all lead into the case's own home. Were one left out, the
        // program could read or change the settings of the user running the tests.
        env.insert("HOME", home());
        env.insert("XDG_CONFIG_HOME", config());
        env.insert("XDG_DATA_HOME", data());
        env.insert("XDG_CACHE_HOME", home() + "/.cache");
        // A null path keeps the inherited PATH. An empty string that is not null would still
        // replace it.
        if (!path.isNull()) {
            env.insert("PATH", path);
        }
        QProcess setup;
        setup.setProcessEnvironment(env);
        // A relative folder on the command line is resolved against this one: "--dir first" means
        // tmp.path() + "/first".
        setup.setWorkingDirectory(tmp.path());
        setup.start(program, args);
        Outcome result;
        // The wait lasts up to two minutes and also fails when the program never started. A crash
        // does finish, so the exit status is checked separately.
        if (!setup.waitForFinished(120000) || setup.exitStatus() != QProcess::NormalExit) {
            // The process has to be gone before the QProcess is destroyed, hence the second wait
            // after the kill. The failure is only recorded, since a fatal assertion cannot be used
            // in a function that returns a value.
            setup.kill();
            setup.waitForFinished();
            ADD_FAILURE() << "orvexa_setup did not end normally: "
                          << setup.errorString().toStdString();
            return result;
        }
        result.exitCode = setup.exitCode();
        result.out = QString::fromUtf8(setup.readAllStandardOutput());
        result.err = QString::fromUtf8(setup.readAllStandardError());
        return result;
    }

    // Everything a run could change, the log and the packages aside.
    QMap<QString, QByteArray> everything() const {
        // Covers home, the installation folders and whatever else a case puts below tmp, including
        // packages it builds there. Such packages must exist before the first snapshot, or they
        // count as a change. The shared packages lie in another temporary folder and do not
        // appear.
        QMap<QString, QByteArray> all = contentsBelow(tmp.path());
        all.remove("logs/install.log");
        return all;
    }

    static QTemporaryDir *packages;
    QTemporaryDir tmp;
};

// Null until the suite's set-up fills it and again after the tear-down.
QTemporaryDir *SilentInstall::packages = nullptr;

// Follows one default installation through all it leaves behind: the product files, the settings
// entry, the shortcuts, the icons and the log. The later cases test only what differs from this.
TEST_F(SilentInstall, InstallsWithTheWizardsDefaultsAndLogsEveryStep) {
    const Outcome r = run({"--silent", "--dir", "@dir", "--log", "@log"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());

    // The whole listing is compared, so a left-over temporary file fails as surely as a missing
    // one. The folder .orvexa_setup holds a setup program and the record next to the product's
    // files; that program is what an uninstall is started from.
    EXPECT_EQ(filesBelow(dir()),
              QStringList({".orvexa_setup/orvexa_setup", ".orvexa_setup/record", "UnInstall.exe",
                           "install.ico", "orvexa.exe", "unInstall.ico", "数据/行情.dat"}));
    EXPECT_FALSE(QFileInfo::exists(dir() + "/started.txt"));  // --launch is off
    const QString ini = QString::fromUtf8(readAll(iniFile()));
    EXPECT_TRUE(ini.contains("InstallPath=" + dir())) << ini.toStdString();

    // The wizard's defaults: desktop and start menu, no autostart.
    struct Entry {
        QString file;
        QString name;
        QString program;
        QString icon;
    } entries[] = {
        {desktopFile(), "Orvexa股票", "orvexa.exe", "orvexa"},
        {menuFolder() + "/Orvexa股票金融终端.desktop", "Orvexa股票", "orvexa.exe", "orvexa"},
        {menuFolder() + "/卸载Orvexa股票金融终端.desktop", "卸载Orvexa股票", "UnInstall.exe",
         "orvexa-uninstall"},
    };
    // The first two entries start the product and the third its uninstaller, so name, program and
    // icon differ while the working folder is the installation folder for all three.
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.file.toStdString());
        const auto entry = readDesktopEntry(e.file);
        EXPECT_EQ(entry.value("Name"), e.name);
        // The path stands in double quotes because the folder name contains a blank; without them
        // the command would end at "奥维".
        EXPECT_EQ(entry.value("Exec"), "\"" + dir() + "/" + e.program + "\"");
        EXPECT_EQ(entry.value("Path"), dir());
        EXPECT_EQ(entry.value("Icon"), e.icon);
        // Menus file the menu entries under Office and Finance.
        EXPECT_EQ(entry.value("Categories"),
                  e.file.startsWith(menuFolder()) ? QString("Office;Finance;") : QString());
        EXPECT_EQ(testsupport::desktopFileProblems(e.file), QString());
    }
    // Desktop environments may refuse to start a shortcut that lies on the desktop without execute
    // permission.
    EXPECT_TRUE(QFileInfo(desktopFile()).permissions() & QFile::ExeUser);
    EXPECT_FALSE(QFileInfo::exists(autostartFile()));
    const QString icons = data() + "/icons/hicolor";
    // The product ships ICO files, while the icon theme gets PNG files sorted by size: 256 pixels
    // for the program and 48 for its uninstaller.
    EXPECT_EQ(filesBelow(icons),
              QStringList({"256x256/apps/orvexa.png", "48x48/apps/orvexa-uninstall.png"}));
    const QImage icon(icons + "/256x256/apps/orvexa.png", "PNG");
    EXPECT_EQ(icon.size(), QSize(256, 256));

    // Every line stamped; the diagnostics of the procedure and registration,
    // then the outcome.
    const QStringList lines = QString::fromUtf8(readAll(logFile())).split('\n', Qt::SkipEmptyParts);
    // Date, time and milliseconds, each part with a fixed number of digits, then one blank before
    // the message.
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    for (const QString &line : lines) {
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    }
    const QString log = lines.join('\n');
    // These are matched character for character, including the two blanks after "install path ="
    // and the full-width colon after "runpath".
    for (const QString &said :
         {QString("install path =  \"%1\"").arg(dir()), QString("state 安装程序中..."),
          QString("progress 100%"), QString("Install Over"),
          QString("runpath： \"%1/orvexa.exe\"").arg(dir())}) {
        EXPECT_TRUE(log.contains(said)) << said.toStdString() << "\n" << log.toStdString();
    }
    // Progress every 5 %, not every file.
    EXPECT_LE(lines.filter(QRegularExpression(" progress \\d+%$")).size(), 21);
    // last() must not be called on an empty list, so this check has to be fatal.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(
        lines.last().contains("outcome: exit 0: 已安装到 " + dir() + " / installed into " + dir()))
        << lines.last().toStdString();
}

// Each row is a complete command line with the five effects expected of it. The rows mix long
// options, values after a blank or an equals sign, slash spellings and single dashes, so a row
// fails if a spelling is accepted but its effect is lost.
TEST_F(SilentInstall, EachOptionAndSpellingHasItsEffect) {
    struct Case {
        const char *what;
        QStringList args;
        bool desktop;
        bool menu;
        bool autostart;
        bool launched;
        bool logged;
    } cases[] = {
        {"defaults", {"--silent", "--dir", "@dir"}, true, true, false, false, false},
        {"no desktop",
         {"--silent", "--dir=@dir", "--no-desktop-shortcut"},
         false,
         true,
         false,
         false,
         false},
        {"no menu",
         {"--silent", "--dir", "@dir", "--no-start-menu"},
         true,
         false,
         false,
         false,
         false},
        {"autorun", {"--silent", "--dir", "@dir", "--autorun"}, true, true, true, false, false},
        {"launch",
         {"--silent", "--dir", "@dir", "--launch", "--log=@log"},
         true,
         true,
         false,
         true,
         true},
        {"NSIS spellings", {"/S", "/LOG=@log", "/D=@dir"}, true, true, false, false, true},
        {"Inno spellings, any case",
         {"/silent", "/Dir=@dir", "/log=@log", "--no-start-menu"},
         true,
         false,
         false,
         false,
         true},
        {"single dash", {"-silent", "-dir", "@dir", "-autorun"}, true, true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removing home also removes the settings entry, so each row is a new installation and
        // inherits nothing from the row before it. SetUp ran only once, before the loop, which is
        // why the Desktop folder is made again.
        QDir(home()).removeRecursively();
        QDir(dir()).removeRecursively();
        QFile::remove(logFile());
        QDir().mkpath(home() + "/Desktop");

        const Outcome r = run(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir() + "/orvexa.exe"));
        EXPECT_EQ(QFileInfo::exists(desktopFile()), c.desktop);
        // With the menu switched off the folder itself must be missing, not merely empty.
        EXPECT_EQ(QFileInfo::exists(menuFolder()), c.menu);
        EXPECT_EQ(QFileInfo::exists(autostartFile()), c.autostart);
        if (c.autostart) {
            const auto entry = readDesktopEntry(autostartFile());
            EXPECT_EQ(entry.value("Name"), QString("Orvexa股票"));
            EXPECT_EQ(entry.value("Path"), dir());
            EXPECT_EQ(entry.value("Icon"), QString("orvexa"));
            EXPECT_EQ(testsupport::desktopFileProblems(autostartFile()), QString());
        }
        if (c.launched) {
            // The launched program may still be at work after the setup program has ended. The
            // loop looks for its marker every 50 ms and gives up after 20 seconds; the check below
            // then reports the failure.
            QDeadlineTimer deadline(20000);
            while (!QFileInfo::exists(dir() + "/started.txt") && !deadline.hasExpired()) {
                QThread::msleep(50);
            }
        }
        EXPECT_EQ(QFileInfo::exists(dir() + "/started.txt"), c.launched);
        // Works in both directions: a row without a log option must not leave a log at this place.
        EXPECT_EQ(QFileInfo::exists(logFile()), c.logged);
    }
}

TEST_F(SilentInstall, TheDesktopIsWhereTheUsersFoldersSayAndAMissingOneIsLeftOut) {
    // This is the file in which Linux desktops record the user's folders, with $HOME standing for
    // the home folder. SetUp's plain Desktop folder still exists, so the missing shortcut there
    // shows that the setting wins over the usual name.
    writeFile(config() + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    QDir().mkpath(home() + "/桌面");
    ASSERT_EQ(run({"--silent", "--dir", "@dir"}).exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(home() + "/桌面/Orvexa股票金融终端.desktop"));
    EXPECT_FALSE(QFileInfo::exists(desktopFile()));

    // A desktop folder that is configured but missing is neither created nor treated as an error:
    // the run still succeeds and the menu entry is written.
    QDir(home() + "/桌面").removeRecursively();
    ASSERT_EQ(run({"--silent", "--dir", "@dir"}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(home() + "/桌面"));
    EXPECT_TRUE(QFileInfo::exists(menuFolder() + "/Orvexa股票金融终端.desktop"));
}

TEST_F(SilentInstall, TheMenuIndexIsUpdatedWhenItsProgramIsThere) {
    const QString index = data() + "/applications/mimeinfo.cache";
    // The PATH names a folder that does not exist, so the program that builds the index cannot be
    // found. The installation must succeed without it.
    ASSERT_EQ(run({"--silent", "--dir", "@dir"}, good(), tmp.path() + "/no-programs").exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(menuFolder() + "/Orvexa股票金融终端.desktop"));
    EXPECT_FALSE(QFileInfo::exists(index));

    // This run inherits the PATH of the tests, so the machine needs the desktop database tool
    // installed for the index to appear.
    ASSERT_EQ(run({"--silent", "--dir", "@dir"}).exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(index));
}

TEST_F(SilentInstall, AReinstallReplacesThePreviousInstallationAndItsEntries) {
    // A relative folder is taken from the working folder and recorded whole.
    const QString first = tmp.path() + "/first";
    ASSERT_EQ(run({"--silent", "--dir", "first", "--autorun"}).exitCode, 0);
    ASSERT_TRUE(QString::fromUtf8(readAll(iniFile())).contains("InstallPath=" + first));
    // The product did not install this file, which is what keeps it when the installation moves.
    writeFile(first + "/user-data.txt", "left by the user");
    ASSERT_TRUE(QFileInfo::exists(autostartFile()));

    // Neither --autorun nor the desktop shortcut is asked for this time, and both entries of the
    // first run must go. The options describe the state after the run, not additions to the
    // previous one.
    const Outcome r = run({"--silent", "--dir", "@dir", "--no-desktop-shortcut"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The product moved; what the user left in the first folder stays.
    EXPECT_EQ(filesBelow(first), QStringList({"user-data.txt"}));
    EXPECT_TRUE(QFileInfo::exists(dir() + "/orvexa.exe"));
    EXPECT_FALSE(QFileInfo::exists(desktopFile()));
    EXPECT_FALSE(QFileInfo::exists(autostartFile()));
    // Still exactly two entries: the new ones take the place of the old.
    EXPECT_EQ(filesBelow(menuFolder()),
              QStringList({"Orvexa股票金融终端.desktop", "卸载Orvexa股票金融终端.desktop"}));
    // The names are the same as before, so only the content shows that the entry now leads to the
    // new folder.
    EXPECT_EQ(readDesktopEntry(menuFolder() + "/Orvexa股票金融终端.desktop").value("Path"), dir());
    EXPECT_TRUE(QString::fromUtf8(readAll(iniFile())).contains("InstallPath=" + dir()));
}

TEST_F(SilentInstall, VersionsAreComparedAndADowngradeIsRefusedUnlessAllowed) {
    // Packages of the same product in three versions.
    QMap<QString, QString> packageOf;
    for (const QString &version : {"0.9.0", "1.1.0"}) {
        ConfigInfo info = testsupport::exampleInfo();
        info.version = version;
        // A folder for each version lets all packages keep the same file name.
        packageOf[version] = tmp.path() + "/packages/" + version + "/orvexa_setup.exe";
        QDir().mkpath(QFileInfo(packageOf[version]).absolutePath());
        QString error;
        PackageInput input{kSetup, packages->path() + "/product", info, packageOf[version]};
        ASSERT_TRUE(writePackage(input, nullptr, &error)) << error.toStdString();
    }
    const QStringList install = {"--silent", "--dir", "@dir", "--log", "@log"};
    // Searches the whole log, not its last line. Each text looked for belongs to one step only, so
    // the answer does not depend on whether earlier runs are still in the log.
    const auto logSays = [this](const QString &line) {
        return QString::fromUtf8(readAll(logFile())).contains(line);
    };

    ASSERT_EQ(run(install, packageOf["1.1.0"]).exitCode, 0);
    EXPECT_TRUE(logSays("new installation of version 1.1.0"));

    // The same version again repairs: a deleted file comes back.
    QFile::remove(dir() + "/数据/行情.dat");
    ASSERT_EQ(run(install, packageOf["1.1.0"]).exitCode, 0);
    EXPECT_TRUE(logSays("reinstall of version 1.1.0"));
    EXPECT_EQ(readAll(dir() + "/数据/行情.dat"), "quotes");

    // An older version is refused, nothing changed, with its own exit code.
    const QMap<QString, QByteArray> before = everything();
    const Outcome refused = run(install, packageOf["0.9.0"]);
    EXPECT_EQ(refused.exitCode, 6);
    EXPECT_TRUE(refused.err.contains("1.1.0") && refused.err.contains("0.9.0") &&
                refused.err.contains("--allow-downgrade"))
        << refused.err.toStdString();
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(logSays("outcome: exit 6: "));

    // The same package and folder as in the refused run; the added option alone makes the
    // difference.
    const Outcome allowed = run(install + QStringList{"--allow-downgrade"}, packageOf["0.9.0"]);
    ASSERT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
    EXPECT_TRUE(logSays("downgrade from version 1.1.0 to 0.9.0 (allowed)"));
    EXPECT_TRUE(QString::fromUtf8(readAll(iniFile())).contains("DisplayVersion=0.9.0"));

    // Runs the suite's own package, version 1.0.0. No extra option is needed, because the version
    // now installed is the allowed 0.9.0.
    ASSERT_EQ(run(install).exitCode, 0);
    EXPECT_TRUE(logSays("upgrade from version 0.9.0 to 1.0.0"));
}

// A package of the same product files under another name.
QString packageNamed(const QString &folder, const QString &product, const QString &name,
                     const QString &version = "1.0.0",
                     const QString &publisher = testsupport::exampleInfo().publisher) {
    // Name, version and publisher together choose the folder, so packages that differ in one of
    // them do not overwrite each other. The hash need only be stable within one test run, since
    // callers use the returned path.
    ConfigInfo info = testsupport::exampleInfo();
    info.appChineseName = name;
    info.version = version;
    info.publisher = publisher;
    const QString package =
        folder + "/" + QString::number(qHash(name + version + publisher)) + "/orvexa_setup.exe";
    QDir().mkpath(QFileInfo(package).absolutePath());
    QString error;
    PackageInput input{kSetup, product, info, package};
    if (!writePackage(input, nullptr, &error)) {
        // Records the failure and still returns the path, because a function with a return value
        // cannot use a fatal assertion.
        ADD_FAILURE() << error.toStdString();
    }
    return package;
}

TEST_F(SilentInstall, ProductsOfDifferentNamesLiveSideBySide) {
    const QString product = packages->path() + "/product";
    const QString calculator = packageNamed(tmp.path() + "/packages", product, "计算器");
    const QString calculator2 = packageNamed(tmp.path() + "/packages", product, "计算器", "2.0.0");
    // Neither names a folder: each goes to its own default folder.
    ASSERT_EQ(run({"--silent", "--autorun", "--log", "@log"}).exitCode, 0);
    // The second product ships the same program names as the first, which makes a clash in the
    // autostart folder or among the icons possible.
    const Outcome second = run({"--silent", "--autorun", "--log", "@log"}, calculator);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.err.isEmpty());

    const QString orvexaDir = home() + "/Orvexa";
    const QString calculatorDir = home() + "/计算器";
    for (const QString &folder : {orvexaDir, calculatorDir}) {
        EXPECT_EQ(
            filesBelow(folder),
            QStringList({".orvexa_setup/orvexa_setup", ".orvexa_setup/record", "UnInstall.exe",
                         "install.ico", "orvexa.exe", "unInstall.ico", "数据/行情.dat"}));
    }
    // Each product has a settings file named after it, so neither installation overwrites the
    // other's folder or version.
    const QString calculatorIni = config() + "/orvexa_setup/计算器.ini";
    EXPECT_TRUE(QString::fromUtf8(readAll(calculatorIni)).contains("InstallPath=" + calculatorDir));
    EXPECT_TRUE(QString::fromUtf8(readAll(iniFile())).contains("InstallPath=" + orvexaDir));
    const QString calculatorMenu = data() + "/applications/计算器";
    EXPECT_EQ(filesBelow(calculatorMenu), QStringList({"卸载计算器.desktop", "计算器.desktop"}));
    struct Link {
        QString file;
        QString program;
    } links[] = {
        {home() + "/Desktop/计算器.desktop", calculatorDir + "/orvexa.exe"},
        {calculatorMenu + "/计算器.desktop", calculatorDir + "/orvexa.exe"},
        {calculatorMenu + "/卸载计算器.desktop", calculatorDir + "/UnInstall.exe"},
        {desktopFile(), orvexaDir + "/orvexa.exe"},
        {menuFolder() + "/Orvexa股票金融终端.desktop", orvexaDir + "/orvexa.exe"},
        // Both ship orvexa.exe: each starts at log-in under a name of its own.
        {config() + "/autostart/计算器.desktop", calculatorDir + "/orvexa.exe"},
        {autostartFile(), orvexaDir + "/orvexa.exe"},
    };
    for (const Link &link : links) {
        SCOPED_TRACE(link.file.toStdString());
        EXPECT_EQ(readDesktopEntry(link.file).value("Exec"), "\"" + link.program + "\"");
    }
    // The other product's icons are its own too.
    const QString calculatorIcon =
        readDesktopEntry(calculatorMenu + "/计算器.desktop").value("Icon");
    // The first product uses the plain name "orvexa"; this one has eight hexadecimal digits added.
    // The name is also needed below to tell the two products' files apart.
    EXPECT_TRUE(QRegularExpression("^orvexa-[0-9a-f]{8}$").match(calculatorIcon).hasMatch())
        << calculatorIcon.toStdString();

    // Everything a run could change, split by product: the calculator's own
    // (its folder, entry, shortcuts and icons) or the rest; the menus' index
    // and the installer's state belong to neither.
    const auto filesOf = [&](bool calculators) {
        // A path belongs to the calculator if it contains the product name or its icon name:
        // "home/Desktop/计算器.desktop" does, "home/Desktop/Orvexa股票金融终端.desktop" does not. The
        // packages built for this case fall into the other part, where they do no harm because
        // they do not change.
        const QRegularExpression its("计算器|" + calculatorIcon);
        const QRegularExpression neither("mimeinfo\\.cache$|/\\.local/state/");
        const QMap<QString, QByteArray> all = everything();
        QMap<QString, QByteArray> part;
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (!neither.match(it.key()).hasMatch() &&
                its.match(it.key()).hasMatch() == calculators) {
                part.insert(it.key(), it.value());
            }
        }
        return part;
    };
    // The log is already left out by everything(), so the upgrade's own messages cannot disturb
    // this comparison.
    const QMap<QString, QByteArray> orvexaBefore = filesOf(false);
    const Outcome upgrade = run({"--silent", "--autorun", "--log", "@log"}, calculator2);
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    EXPECT_TRUE(
        QString::fromUtf8(readAll(logFile())).contains("upgrade from version 1.0.0 to 2.0.0"));
    EXPECT_TRUE(QString::fromUtf8(readAll(calculatorIni)).contains("DisplayVersion=2.0.0"));
    EXPECT_EQ(filesOf(false), orvexaBefore);

    // And the other way round: the first product's reinstall leaves the
    // calculator's files, entry, shortcuts and icons as they are.
    const QMap<QString, QByteArray> calculatorBefore = filesOf(true);
    // Keeps the next comparison from passing on next to nothing: the calculator's folder alone
    // holds seven files, and its settings, shortcuts and icons come on top.
    ASSERT_GT(calculatorBefore.size(), 8);
    ASSERT_EQ(run({"--silent", "--autorun", "--log", "@log"}).exitCode, 0);
    EXPECT_EQ(filesOf(true), calculatorBefore);

    // Uninstalling one takes all of it and nothing of the other.
    const QMap<QString, QByteArray> orvexaInstalled = filesOf(false);
    const Outcome removed =
        run({"--uninstall", "--silent"}, calculatorDir + "/.orvexa_setup/orvexa_setup");
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ(filesOf(true), (QMap<QString, QByteArray>()));
    EXPECT_EQ(filesOf(false), orvexaInstalled);
}

// The same name from another publisher is another's product: refused with
// its own exit code and nothing changed, unless --force.
TEST_F(SilentInstall, AProductOfTheSameNameFromAnotherPublisherIsRefusedUnlessForced) {
    ASSERT_EQ(run({"--silent", "--dir", "@dir"}).exitCode, 0);
    // Both packages are built before the snapshot because they lie below tmp, where everything()
    // would count them as changes.
    const QString other = packageNamed(tmp.path() + "/packages", packages->path() + "/product",
                                       "Orvexa股票", "1.0.0", "Another Ltd");
    const QString calculator =
        packageNamed(tmp.path() + "/packages", packages->path() + "/product", "计算器");
    const QMap<QString, QByteArray> before = everything();
    // No folder is given, so the refusal comes from the product's name alone. The message has to
    // name both publishers and the option that overrides the check.
    const Outcome refused = run({"--silent", "--log", "@log"}, other);
    EXPECT_EQ(refused.exitCode, 7);
    EXPECT_TRUE(refused.err.contains("Orvexa股票") && refused.err.contains("Another Ltd") &&
                refused.err.contains(testsupport::exampleInfo().publisher) &&
                refused.err.contains("--force"))
        << refused.err.toStdString();
    EXPECT_EQ(everything(), before);

    // Nor into a folder that holds another product's installation.
    const Outcome intoOther = run({"--silent", "--dir", "@dir"}, calculator);
    EXPECT_EQ(intoOther.exitCode, 7);
    EXPECT_TRUE(intoOther.err.contains("Orvexa股票") && intoOther.err.contains("--force"))
        << intoOther.err.toStdString();
    EXPECT_EQ(everything(), before);

    // Still without a folder: the forced run goes into the one recorded by the existing
    // installation, as the InstallPath check shows, and the entry changes its publisher.
    const Outcome forced = run({"--silent", "--force", "--log", "@log"}, other);
    ASSERT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(readAll(iniFile())).contains("Publisher=Another Ltd"));
    EXPECT_TRUE(QString::fromUtf8(readAll(iniFile())).contains("InstallPath=" + dir()));
}

// A package whose product name cannot name files and keys installs nothing.
TEST_F(SilentInstall, AnUnusableProductNameIsRefusedBeforeAnythingChanges) {
    // One name climbs out of its folder, one is a reserved device name on Windows and one contains
    // a line break.
    for (const QString &name : {QString("../逃逸"), QString("CON"), QString("行\n情")}) {
        SCOPED_TRACE(name.toStdString());
        // Written past the package builder's own check.
        ConfigInfo info = testsupport::exampleInfo();
        info.appChineseName = name;
        const QString package = tmp.path() + "/packages/unusable/orvexa_setup.exe";
        QDir().mkpath(QFileInfo(package).absolutePath());
        QFile::remove(package);
        QString error;
        PackageInput input{kSetup, packages->path() + "/product", info, package};
        ASSERT_TRUE(writePackage(input, nullptr, &error)) << error.toStdString();
        // Each name's package is written to the same path, so the snapshot has to follow the
        // writing.
        const QMap<QString, QByteArray> before = everything();
        const Outcome r = run({"--silent", "--log", "@log"}, package);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("cannot name files and registry keys")) << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(readAll(logFile())).contains("outcome: exit 1: "));
        QMap<QString, QByteArray> after = everything();
        // The package is dropped from both snapshots, which leaves the comparison to what the run
        // itself could touch.
        after.remove("packages/unusable/orvexa_setup.exe");
        QMap<QString, QByteArray> expected = before;
        expected.remove("packages/unusable/orvexa_setup.exe");
        EXPECT_EQ(after, expected);
    }
}

TEST_F(SilentInstall, ABadCommandLineChangesNothingAndSaysWhy) {
    // An installation exists first, so that "nothing changed" also covers an installed product and
    // its shortcuts.
    ASSERT_EQ(run({"--silent", "--dir", "@dir"}).exitCode, 0);
    struct Case {
        const char *what;
        QStringList args;
        // A part of the message that must name the cause. An empty "/D=" is reported as --dir, the
        // long option it stands for.
        const char *detail;
    } cases[] = {
        {"unknown option", {"--silent", "--dri", "@dir"}, "dri"},
        {"unknown option, wizard", {"--bogus"}, "bogus"},
        {"missing value", {"--silent", "--dir"}, "dir"},
        {"stray argument", {"--silent", "@dir"}, "Unexpected argument"},
        {"empty folder", {"--silent", "/D="}, "--dir"},
        {"root folder", {"--silent", "--dir", "/"}, "root"},
        {"home folder", {"--silent", "--dir", "@home"}, "home"},
        {"two folders", {"--silent", "--dir", "@dir", "--dir", "/tmp/x"}, "more than once"},
    };
    const auto before = everything();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run(c.args);
        // 64 is the customary Unix exit code for wrong usage, and it differs from the codes for
        // failed or refused installations.
        EXPECT_EQ(r.exitCode, 64);
        // One line break means the whole message, Chinese and English, is on a single line.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("命令行参数错误 / bad command line: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.detail)) << r.err.toStdString();
        // One snapshot serves all rows, since a row that passes leaves everything as it was.
        EXPECT_EQ(everything(), before);
    }
}

TEST_F(SilentInstall, AFailedInstallationSaysWhyAndLeavesThePreviousOneInPlace) {
    ASSERT_EQ(run({"--silent", "--dir", "@dir"}).exitCode, 0);
    // The failing runs aim at another folder. Equal snapshots therefore show two things: the
    // installed product is untouched, and no unpacked file is left in "elsewhere".
    const auto before = everything();
    struct Case {
        const char *what;
        QString program;
    } cases[] = {
        {"no package at all", kSetup},
        {"a file fails its check while unpacking", damaged()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the last line could come from the previous row.
        QFile::remove(logFile());
        const Outcome r =
            run({"--silent", "--dir", tmp.path() + "/elsewhere", "--log", "@log"}, c.program);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("安装失败：")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(" / Installation failed: ")) << r.err.toStdString();
        EXPECT_EQ(everything(), before);
        const QStringList lines =
            QString::fromUtf8(readAll(logFile())).split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        // The log ends with the same message that went to the error output; only the final line
        // break is trimmed for the comparison.
        EXPECT_TRUE(lines.last().contains("outcome: exit 1: " + r.err.trimmed()))
            << lines.last().toStdString();
    }
}

TEST_F(SilentInstall, ARunningCopyIsInTheWayUnlessItMayBeClosed) {
    ASSERT_EQ(run({"--silent", "--dir", "@dir"}).exitCode, 0);
    // A copy is a program running from the installation's folder.
    const QString copy = dir() + "/running/orvexa.exe";
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SLEEPER_PATH), copy));
    QProcess running;
    running.start(copy, QStringList());
    ASSERT_TRUE(running.waitForStarted());
    // Taken after the copy was put in place, as the copy is a file below tmp too.
    const auto before = everything();

    const Outcome refused = run({"--silent", "--dir", "@dir", "--log", "@log"});
    // A running copy has an exit code of its own, and the message points to the option that lets
    // the installer close it.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err.count('\n'), 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("--close-running")) << refused.err.toStdString();
    EXPECT_EQ(running.state(), QProcess::Running);
    EXPECT_EQ(everything(), before);

    const Outcome closed = run({"--silent", "--dir", "@dir", "--close-running"});
    EXPECT_EQ(closed.exitCode, 0) << closed.err.toStdString();
    // Waits up to ten seconds for the end of the copy, which this test started and the installer
    // has to close.
    EXPECT_TRUE(running.waitForFinished(10000));
    EXPECT_TRUE(QFileInfo::exists(dir() + "/orvexa.exe"));
}

TEST_F(SilentInstall, HelpAndVersionNeedNoDisplay) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The slash spelling must print the very same text as --help.
    EXPECT_EQ(run({"/?"}).out, help.out);
    // The help has to list the alternative spellings and the exit code 64 along with the long
    // options.
    for (const char *said : {"--silent", "/SILENT", "--dir DIR", "/D=DIR", "/DIR=DIR",
                             "--no-desktop-shortcut", "--no-start-menu", "--autorun", "--launch",
                             "--log FILE", "/LOG=FILE", "--close-running", "--version", "64"}) {
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(said))) << said;
    }
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Name, version and publisher come from the attached package, not from the program, which is
    // why the bare program below has nothing to print and ends with 1.
    EXPECT_EQ(version.out, QString("Orvexa股票 1.0.0 (Orvexa信息技术有限公司)\n"));
    const Outcome bare = run({"--version"}, kSetup);
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_EQ(bare.err,
              QString("安装包已损坏，无法读取 / The package is damaged and cannot be read\n"));
    // None of these runs may leave a file in home, neither settings nor a cache. The empty Desktop
    // folder from SetUp does not count, since only files are listed.
    EXPECT_EQ(filesBelow(home()), QStringList());
}

}  // namespace
