/*
 * Builds small packages, installs them in the test's own process and compares what is on disk and
 * registered before and after. SetUp moves TMPDIR into the test's folder, clears the registration
 * and collects the paths of both product versions in productPaths. install() then packs a list of
 * entries and runs it, and userView() uses productPaths to tell the user's files from the
 * product's. expectInstalled() checks the other side: the product's files and the record that
 * lists them.
 */
#include "ownership_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "installer/state/install_lock.h"
#include "installer/state/install_record.h"
#include "installer/state/product_paths.h"
#include "platform/registration.h"
#include "support/file_tree.h"
#include "support/package_builder.h"

namespace ownership {

// A failed ASSERT leaves only this function: the test is marked as failed but its next lines still
// run.
void writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(data), data.size());
}

QList<ZipEntry> version1() {
    return {{"orvexa.exe", "#!/bin/sh\necho one\n", 0100755},
            {"UnInstall.exe", "#!/bin/sh\n", 0100755},
            {"install.ico", "icon"},
            {"lib/a.dll", "library a"},
            {"数据/行情/sh.dat", "quotes one"},
            {"docs/readme.txt", "read me"}};
}

// Against version1 this covers each kind of change: orvexa.exe and sh.dat get new content,
// lib/a.dll and docs/ go away, lib/b.dll and plugins/ are new, and the other two files stay the
// same.
QList<ZipEntry> version2() {
    return {{"orvexa.exe", "#!/bin/sh\necho two\n", 0100755},
            {"UnInstall.exe", "#!/bin/sh\n", 0100755},
            {"install.ico", "icon"},
            {"lib/b.dll", "library b"},
            {"数据/行情/sh.dat", "quotes two"},
            {"plugins/p.dll", "plugin"}};
}

// Gives the registration as lines of text, so that a test can compare two moments with a single
// EXPECT_EQ.
QStringList registrationState() {
    QStringList lines;
    const std::wstring name = product::registryName().toStdWString();
    const auto entry = platform::readUninstallEntry(name);
    // Path and version go in through one arg call, so a "%3" inside the path is not taken for a
    // place to fill.
    lines << QStringLiteral("entry %1 %2 %3")
                 .arg(platform::hasUninstallEntry(name))
                 .arg(QString::fromStdWString(entry.installPath),
                      QString::fromStdWString(entry.displayVersion));
    for (const QString &link : {product::desktopLinkPath(), product::startMenuLinkPath(),
                                product::startMenuUninstallLinkPath()}) {
        lines << "link " + link + ": " + QString::fromUtf8(testsupport::readAll(link));
    }
    // old.exe is in neither version's package; its line shows an autorun entry kept under another
    // program name.
    for (const wchar_t *exe : {L"orvexa.exe", L"old.exe"}) {
        lines << "autorun " + QString::fromStdWString(platform::readAutorun(exe));
    }
    return lines;
}

void OwnershipTest::SetUp() {
    ASSERT_TRUE(tmp.isValid());
    savedTmpDir = qgetenv("TMPDIR");
    QDir().mkpath(tempDir());
    qputenv("TMPDIR", tempDir().toLocal8Bit());
    QDir().mkpath(QDir::homePath() + "/Desktop");
    clearRegistration();
    for (const auto &entries : {version1(), version2()}) {
        for (const ZipEntry &entry : entries) {
            // Adds the file and each folder above it: lib/a.dll gives "lib/a.dll", then "lib", and
            // ends at ".". Entry names must be relative, since the parent of "/" is "/" and the
            // loop would not end.
            for (QString path = entry.name; path != "."; path = QFileInfo(path).path()) {
                productPaths.insert(path);
            }
        }
    }
    productPaths.insert(recordFolderName());
}

void OwnershipTest::clearRegistration() {
    platform::clearUninstallEntry(product::registryName().toStdWString());
    for (const QString &link : {product::desktopLinkPath(), product::startMenuLinkPath(),
                                product::startMenuUninstallLinkPath()}) {
        QFile::remove(link);
    }
    platform::removeAutorun(L"orvexa.exe");
    platform::removeAutorun(L"old.exe");
    // A journal left by a killed run would make the next run start by completing or undoing that
    // one.
    QFile::remove(InstallLock::journalPath());
}

void OwnershipTest::TearDown() {
    // A null value means TMPDIR was not set; putting it back as an empty string would leave it
    // defined.
    if (savedTmpDir.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", savedTmpDir);
    }
}

QString OwnershipTest::packageOf(const QList<ZipEntry> &entries, const QString &name) {
    const QString zip = at("package.zip");
    EXPECT_TRUE(testsupport::writeZip(zip, entries));
    const QString package = at(name);
    EXPECT_TRUE(testsupport::writePackageFromZip(package, QByteArray(3000, 'I'), zip,
                                                 testsupport::exampleInfo()));
    QFile::remove(zip);
    return package;
}

// Cuts the last 100 bytes off a complete package. Tests use it for a run that must fail to install
// but still recovers a killed one first.
QString OwnershipTest::brokenPackageOf(const QList<ZipEntry> &entries, const QString &name) {
    const QString package = packageOf(entries, name);
    QFile file(package);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    file.resize(file.size() - 100);
    return package;
}

QString OwnershipTest::install(const QString &dir, const QList<ZipEntry> &entries,
                               const std::function<void(const char *step)> &onStep) {
    Recorder recorder;
    recorder.onStep = onStep;
    runInstall(dir, packageOf(entries), &recorder);
    lastKept = recorder;
    // Nothing of a run stays in the temporary folder, whatever happened.
    EXPECT_EQ(testsupport::treeOf(tempDir()), QStringList());
    // Empty when the installation succeeded, otherwise the reason it gave.
    return recorder.failure;
}

QString OwnershipTest::keptFolderIn(const QString &dir) const {
    // The end of the folder's name varies, hence the pattern. More than one match fails the test,
    // and none gives an empty string.
    const QStringList found =
        QDir(dir).entryList({QString::fromUtf8("已保留的文件-*")}, QDir::AllEntries | QDir::Hidden);
    EXPECT_LE(found.size(), 1) << found.join(' ').toStdString();
    return found.isEmpty() ? QString() : dir + "/" + found.first();
}

QStringList OwnershipTest::userView(const QString &dir) const {
    return testsupport::ownershipOf(
        dir, [this](const QString &relative) { return productPaths.contains(relative); });
}

void OwnershipTest::expectInstalled(const QString &dir, const QList<ZipEntry> &entries) {
    QStringList expected;
    for (const ZipEntry &entry : entries) {
        EXPECT_EQ(testsupport::readAll(dir + "/" + entry.name), entry.data)
            << entry.name.toStdString();
        expected << entry.name;
    }
    InstallRecord record;
    QString problem;
    ASSERT_EQ(readRecord(dir, &record, &problem), RecordRead::Read) << problem.toStdString();
    QStringList recorded;
    for (const RecordedFile &file : record.files) {
        recorded << file.path;
    }
    // Sorted on both sides because only the set of paths matters. A path still recorded from an
    // earlier version fails the comparison just as a missing one does.
    expected.sort();
    recorded.sort();
    EXPECT_EQ(recorded, expected);
    // Nothing of the run is left in the record folder: the record and the
    // maintenance copy of the installer program.
    EXPECT_EQ(
        QDir(recordFolder(dir)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({maintenanceCopyName(), "record"}));
    EXPECT_FALSE(QFileInfo::exists(InstallLock::journalPath()));
}

}  // namespace ownership
