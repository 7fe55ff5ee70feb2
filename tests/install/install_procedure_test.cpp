/*
 * Runs whole installations from packages built on the spot and checks what they report, leave on
 * disk and register. The fixture first points TMPDIR into its own folder and clears old
 * registration. A test then builds a package, may set up an older installation, and hands target,
 * package and a Recorder to runInstall. Its verdict comes from the recorded events and from the
 * files, links and entries found afterwards. A failed run has to end with a failure event and keep
 * an older installation as it was.
 */
#include "installer/apply/install_procedure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include "installer/state/product_paths.h"
#include "platform/registration.h"
#include "platform/shell.h"
#include "support/file_tree.h"
#include "support/package_builder.h"
#include "support/zip_builder.h"
#include "tools/package_writer.h"

using testsupport::filesBelow;
using testsupport::ZipEntry;

namespace {

// Keeps every report in arrival order; also notes what the temporary folder
// holds when unpacking has begun.
class Recorder : public InstallObserver {
public:
    explicit Recorder(QString tempDir) : tempDir(std::move(tempDir)) {}

    // Unpacking starts at 0.05, so a report above that arrives with the work folder in use. The
    // listing is taken inside the callback because the folder is gone once runInstall returns. A
    // list that found files is not taken again.
    void reportProgress(double progress) override {
        events.push_back(QStringLiteral("progress %1").arg(progress));
        progresses.push_back(progress);
        if (progress > 0.05 && tempDuringUnpack.isEmpty()) {
            tempDuringUnpack = filesBelow(tempDir);
        }
    }
    void reportState(const QString &state) override { events.push_back("state " + state); }
    void reportPackageInfo(const ConfigInfo &info) override {
        packageInfo = info;
        events.push_back("info");
    }
    void reportFailure(const QString &reason) override {
        failure = reason;
        events.push_back("failure " + reason);
    }

    QString tempDir;
    std::vector<QString> events;
    std::vector<double> progresses;
    ConfigInfo packageInfo;
    QString failure;
    QStringList tempDuringUnpack;
};

// ASSERT_TRUE returns from this helper alone: on failure the test is marked failed but the caller
// runs on. A file already there is emptied, which the loop over unreadable packages relies on.
void writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class InstallProcedureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // Temporary files of the procedure go into a folder of this test.
        savedTmpDir = qgetenv("TMPDIR");
        QDir().mkpath(tempDir());
        qputenv("TMPDIR", tempDir().toLocal8Bit());
        QDir().mkpath(QDir::homePath() + "/Desktop");
        // Entry, links and autorun values lie outside tmp. Left from an earlier test, they would
        // look to the next run like a previous installation, and createLink would refuse to
        // replace the links.
        platform::clearUninstallEntry(product::registryName().toStdWString());
        QFile::remove(product::desktopLinkPath());
        QDir(product::startMenuFolder()).removeRecursively();
        platform::removeAutorun(L"old.exe");
        platform::removeAutorun(L"other.exe");
    }
    void TearDown() override {
        // qgetenv gives a null array for a variable that was not set, while one set to nothing is
        // empty but not null. Telling them apart gives later tests in the process the environment
        // they had before.
        if (savedTmpDir.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", savedTmpDir);
        }
    }

    QString tempDir() const { return tmp.path() + "/tmp"; }
    QString at(const QString &rel) const { return tmp.path() + "/" + rel; }

    // A package of a small product folder, made by the package builder.
    QString buildPackage() {
        writeFile(at("product/orvexa.exe"), "#!/bin/sh\n");
        writeFile(at("product/install.ico"), "icon");
        writeFile(at("product/bin/orvbrowser.exe"), QByteArray(20000, 'b'));
        writeFile(at("product/数据/行情.dat"), "quotes");
        PackageInput input{at("image.bin"), at("product"), testsupport::exampleInfo(),
                           at("orvexa_setup.exe")};
        writeFile(input.imagePath, QByteArray(5000, 'I'));
        PackageSummary summary;
        QString error;
        EXPECT_TRUE(writePackage(input, &summary, &error)) << error.toStdString();
        entryCount = summary.entries;
        return input.outputPath;
    }

    // A package around a hand-made archive.
    QString packageOf(const QList<ZipEntry> &entries, const QByteArray &damage = {}) {
        // The archive is damaged after it is written and before it is wrapped, so the package
        // around it is well formed and only the entry is bad. With no damage given, the archive
        // stays whole.
        EXPECT_TRUE(testsupport::writeZip(at("custom.zip"), entries));
        if (!damage.isEmpty()) {
            EXPECT_TRUE(testsupport::corruptFirst(at("custom.zip"), damage));
        }
        EXPECT_TRUE(testsupport::writePackageFromZip(at("custom_setup.exe"), QByteArray(3000, 'I'),
                                                     at("custom.zip"), testsupport::exampleInfo()));
        return at("custom_setup.exe");
    }

    // What an earlier installation leaves behind.
    void makePreviousInstallation(const QString &dir) {
        // No .orvexa_setup/record is written, so nothing lists the files of this installation. The
        // links and the autorun value name old.exe, which tells them from those of a new
        // installation.
        writeFile(dir + "/old.exe", "old");
        writeFile(dir + "/lib/old.dll", "old");
        platform::UninstallEntry entry;
        entry.installPath = dir.toStdWString();
        entry.exeName = L"old.exe";
        ASSERT_TRUE(platform::writeUninstallEntry(product::registryName().toStdWString(), entry));
        ASSERT_TRUE(platform::setAutorun(L"old.exe", (dir + "/old.exe").toStdWString()));
        QDir().mkpath(product::startMenuFolder());
        for (const QString &link : {product::desktopLinkPath(), product::startMenuLinkPath(),
                                    product::startMenuUninstallLinkPath()}) {
            // createLink refuses a path that is taken, so this helper works once per test, after
            // SetUp has removed older links.
            ASSERT_TRUE(
                platform::createLink((dir + "/old.exe").toStdWString(), link.toStdWString()));
        }
    }

    bool previousInstallationIntact(const QString &dir) const {
        const auto entry = platform::readUninstallEntry(product::registryName().toStdWString());
        return QString::fromStdWString(entry.installPath) == dir &&
               QFileInfo::exists(dir + "/lib/old.dll") &&
               !platform::readAutorun(L"old.exe").empty() &&
               QFileInfo::exists(product::desktopLinkPath()) &&
               QFileInfo::exists(product::startMenuLinkPath()) &&
               QFileInfo::exists(product::startMenuUninstallLinkPath());
    }

    QTemporaryDir tmp;
    QByteArray savedTmpDir;
    int entryCount = 0;
};

TEST_F(InstallProcedureTest, InstallsReportingStepsInOrderAndLeavesNoTemporaryFiles) {
    const QString package = buildPackage();
    ASSERT_TRUE(platform::setAutorun(L"other.exe", L"/x/other.exe"));
    Recorder recorder(tempDir());

    runInstall(at("Orvexa"), package, &recorder);

    EXPECT_TRUE(recorder.failure.isEmpty()) << recorder.failure.toStdString();
    ASSERT_GT(entryCount, 4);
    // The package's texts first, then one status text per step in order;
    // progress never goes back, and 1.0 comes once, last.
    std::vector<QString> states;
    for (const QString &event : recorder.events) {
        if (event.startsWith("state ")) {
            states.push_back(event);
        }
    }
    EXPECT_EQ(states, std::vector<QString>({"state 解包中...", "state 安装程序中...",
                                            "state 注册程序中...", "state 写入安装记录..."}));
    ASSERT_GE(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[1], "info");
    ASSERT_GT(recorder.progresses.size(), 4u);
    EXPECT_EQ(recorder.progresses.front(), 0.01);
    // Checking the value at i - 1 against 1.0 spares the last one: for 0.01, 0.5, 1.0 the loop
    // tests 0.01 and 0.5, and the line after it demands 1.0 at the end.
    for (size_t i = 1; i < recorder.progresses.size(); ++i) {
        EXPECT_GE(recorder.progresses[i], recorder.progresses[i - 1]);
        EXPECT_LT(recorder.progresses[i - 1], 1.0);
    }
    EXPECT_EQ(recorder.progresses.back(), 1.0);

    EXPECT_EQ(recorder.packageInfo.appName, QString("orvexa.exe"));
    EXPECT_EQ(recorder.packageInfo.publisher, QString("Orvexa信息技术有限公司"));
    // Four of these come from the package; the two below .orvexa_setup are not in the product
    // folder and are added by the installation.
    EXPECT_EQ(filesBelow(at("Orvexa")),
              QStringList({".orvexa_setup/orvexa_setup", ".orvexa_setup/record",
                           "bin/orvbrowser.exe", "install.ico", "orvexa.exe", "数据/行情.dat"}));

    // While unpacking, the temporary folder held only the marked work folder
    // with the lock of the running installation: the archive is read from
    // the package itself, nothing of it is copied there. All of it is gone
    // at the end.
    EXPECT_EQ(recorder.tempDuringUnpack.filter(QRegExp("^orvexa_setup-\\w{6}/run\\.lock$")).size(),
              1)
        << recorder.tempDuringUnpack.join(' ').toStdString();
    // The name is compared with the end of each path, so the work folder, which begins with
    // orvexa_setup too, does not match orvexa_setup.exe.
    const QString copyName = QFileInfo(package).fileName();
    for (const QString &file : recorder.tempDuringUnpack) {
        EXPECT_FALSE(file.contains("unCompressData") || file.endsWith(copyName))
            << file.toStdString();
    }
    EXPECT_EQ(QDir(tempDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    // Registered by the procedure too; other autorun values stay.
    EXPECT_EQ(QString::fromStdWString(
                  platform::readUninstallEntry(product::registryName().toStdWString()).installPath),
              at("Orvexa"));
    EXPECT_TRUE(QFileInfo::exists(product::startMenuUninstallLinkPath()));
    EXPECT_FALSE(platform::readAutorun(L"other.exe").empty());
}

TEST_F(InstallProcedureTest, AMoveFromAnInstallationWithoutARecordReplacesOnlyItsRegistration) {
    const QString package = buildPackage();
    makePreviousInstallation(at("apps/Old/Orvexa"));
    // Lies outside the old folder but below apps, so one comparison of filesBelow covers both this
    // file and the old ones.
    writeFile(at("apps/keep.txt"), "stays");
    const QStringList oldFiles = filesBelow(at("apps"));
    Recorder recorder(tempDir());

    runInstall(at("Orvexa"), package, &recorder);

    EXPECT_TRUE(recorder.failure.isEmpty());
    // Nothing tells which of its files were the product's: all stay.
    EXPECT_EQ(filesBelow(at("apps")), oldFiles);
    EXPECT_EQ(QString::fromStdWString(
                  platform::readUninstallEntry(product::registryName().toStdWString()).installPath),
              at("Orvexa"));
    EXPECT_TRUE(platform::readAutorun(L"old.exe").empty());
    for (const QString &link : {product::desktopLinkPath(), product::startMenuLinkPath(),
                                product::startMenuUninstallLinkPath()}) {
        // The search text starts at the test folder and ends in a slash. With /t as that folder,
        // "/t/Orvexa/" is not part of the old target /t/apps/Old/Orvexa/old.exe, so a link left
        // from the old installation fails here.
        EXPECT_TRUE(testsupport::readAll(link).contains(at("Orvexa/").toUtf8()))
            << link.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(at("Orvexa/orvexa.exe")));
}

TEST_F(InstallProcedureTest, AnUnreadablePackageChangesNothing) {
    const QString good = buildPackage();
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();

    ConfigInfo info = testsupport::exampleInfo();
    QByteArray forged = QByteArray(4000, 'I') + QByteArray(8, '\0') + "PK-not-really";
    // The archive begins at 4008, after 4000 image bytes and 8 zero bytes. The trailer claims 1LL
    // << 40 bytes for it, far more than the file has, so the run has to fail on the size.
    forged += packageTrailer(info, 1LL << 40, 4008);
    QByteArray garbageArchive = QByteArray(4000, 'I') + QByteArray(8, '\0');
    const QByteArray junk(3000, 'z');
    // Here offset and size are right, 3000 bytes at 4008, so the trailer holds up and the refusal
    // has to come from reading the archive itself.
    garbageArchive += junk + packageTrailer(info, junk.size(), 4008);

    const struct {
        const char *what;
        QByteArray content;
    } cases[] = {
        {"no trailer", QByteArray(70000, 'x')},
        {"trailer cut short", bytes.left(bytes.size() - 10)},
        {"archive size beyond the file", forged},
        {"archive that is no ZIP", garbageArchive},
        {"empty file", QByteArray()},
    };
    makePreviousInstallation(at("apps/Orvexa"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(at("bad_setup.exe"), c.content);
        Recorder recorder(tempDir());
        runInstall(at("Orvexa"), at("bad_setup.exe"), &recorder);

        EXPECT_FALSE(recorder.failure.isEmpty());
        EXPECT_EQ(recorder.events.back(), "failure " + recorder.failure);
        // The limit lies just above 0.55, where unpacking ends, so none of these runs may get into
        // the later steps.
        EXPECT_LT(recorder.progresses.back(), 0.6);
        EXPECT_TRUE(previousInstallationIntact(at("apps/Orvexa")));
        EXPECT_FALSE(QFileInfo::exists(at("Orvexa")));
        EXPECT_EQ(QDir(tempDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    Recorder missing(tempDir());
    runInstall(at("Orvexa"), at("no_such_setup.exe"), &missing);
    EXPECT_FALSE(missing.failure.isEmpty());
    EXPECT_TRUE(previousInstallationIntact(at("apps/Orvexa")));
}

TEST_F(InstallProcedureTest, AnEntryThatCannotBeUnpackedIsReported) {
    const struct {
        const char *what;
        QList<ZipEntry> entries;
        QByteArray damage;
        const char *reason;
        bool unpackingStarted;  // unsafe names are refused before it starts
    } cases[] = {
        {"CRC error in a middle entry",
         {{"a.txt", "aaa", 0, true}, {"b.txt", "BROKEN-PAYLOAD", 0, true}, {"c.txt", "c", 0, true}},
         "BROKEN-PAYLOAD",
         "文件解压失败",
         true},
        {"entry leaving the directory",
         {{"a.txt", "aaa"}, {"../evil.txt", "evil"}, {"c.txt", "c"}},
         {},
         "安装包含有不安全的文件路径",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(at("box")).removeRecursively();
        const QString package = packageOf(c.entries, c.damage);
        Recorder recorder(tempDir());
        // The target lies one level down in box: from box/Orvexa, ../evil.txt leads to
        // box/evil.txt, which the listing of box catches.
        runInstall(at("box/Orvexa"), package, &recorder);

        EXPECT_EQ(recorder.failure, QString::fromUtf8(c.reason));
        EXPECT_EQ(recorder.events.back(), "failure " + recorder.failure);
        // Unpacking has the strip from 0.05 to 0.55; the failure stops it
        // where it was.
        if (c.unpackingStarted) {
            // a.txt is unpacked before b.txt fails its checksum, which moves progress past 0.05;
            // c.txt is still to come, which keeps it under 0.55.
            EXPECT_GT(recorder.progresses.back(), 0.05);
            EXPECT_LT(recorder.progresses.back(), 0.55);
        } else {
            EXPECT_EQ(recorder.progresses.back(), 0.01);
        }
        // In the first case a.txt had already been unpacked: a failed run has to leave nothing of
        // it.
        EXPECT_EQ(filesBelow(at("box")), QStringList());
        EXPECT_FALSE(QFileInfo::exists(at("evil.txt")));
        EXPECT_EQ(QDir(tempDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(InstallProcedureTest, APreviousPathAtHomeIsNeverRemoved) {
    const QString package = buildPackage();
    writeFile(QDir::homePath() + "/precious.txt", "mine");
    platform::UninstallEntry entry;
    // The entry names the home folder as the old installation; clearing out that path would take
    // precious.txt with it. exeName stays empty, as only the path matters here.
    entry.installPath = QDir::homePath().toStdWString();
    ASSERT_TRUE(platform::writeUninstallEntry(product::registryName().toStdWString(), entry));
    Recorder recorder(tempDir());

    runInstall(at("Orvexa"), package, &recorder);

    EXPECT_TRUE(recorder.failure.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir::homePath() + "/precious.txt"));
    EXPECT_TRUE(QFileInfo::exists(at("Orvexa/orvexa.exe")));
}

}  // namespace
