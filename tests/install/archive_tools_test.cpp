// Archives as users' own tools write them, made at test time and installed
// through the real procedure: names come out right whether UTF-8 (flagged or
// not) or GBK without the flag, and modes are safe and usable whether the
// archive carries Unix modes or none.
#include "installer/apply/install_procedure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "support/file_tree.h"
#include "support/package_builder.h"

namespace {

class Recorder : public InstallObserver {
public:
    void reportProgress(double) override {}
    void reportState(const QString &) override {}
    void reportPackageInfo(const ConfigInfo &) override {}
    void reportFailure(const QString &reason) override { failure = reason; }
    QString failure;
};

// The product as it lies in the packer's folder: name, content, mode.
struct ProductFile {
    const char *name;
    QByteArray data;
    int mode;
};
const ProductFile kProduct[] = {
    {"orvexa.exe", "MZ the main program", 0644},
    {"UnInstall.exe", "MZ the uninstaller", 0600},
    {"bin/orvbrowser",
     QByteArray("\x7f"
                "ELF\x02\x01\x01",
                7) +
         "a program",
     0644},
    {"tools/start.sh", "#!/bin/sh\necho started\n", 0755},
    {"数据/行情.dat", "quotes", 0777},
    {"文档/说明 文本.txt", "read me", 0644},
};
// What the packer's folders hold besides the files.
const std::pair<const char *, int> kFolders[] = {
    {"bin", 0755}, {"tools", 0755}, {"数据", 0777}, {"文档", 0755}};

int modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

bool runTool(const QString &program, const QStringList &arguments, const QString &workDir,
             QString *output) {
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(60000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    *output = QString::fromLocal8Bit(process.readAll());
    return ok;
}

// Python's zipfile as a zip tool on a Chinese Windows writes: names in GBK
// without the UTF-8 flag, no Unix modes (only DOS attributes). zipfile itself
// writes non-ASCII names as flagged UTF-8, so the names are written as ASCII
// stand-ins of the same length and their bytes replaced afterwards.
const char *const kWindowsZipScript = R"(
import sys, zipfile
out = sys.argv[1]
names = {'数据': 'Q1Q1', '行情': 'Q2Q2', '文档': 'Q3Q3', '说明': 'Q4Q4', '文本': 'Q5Q5'}
def stand_in(name):
    for real, ascii in names.items():
        name = name.replace(real, ascii)
    return name
entries = [('数据/', None), ('文档/', None), ('bin/', None), ('tools/', None)]
for name in sys.argv[2:]:
    with open(name, 'rb') as f:
        entries.append((name, f.read()))
with zipfile.ZipFile(out, 'w') as z:
    for name, data in entries:
        info = zipfile.ZipInfo(stand_in(name), (2024, 5, 1, 12, 0, 0))
        info.create_system = 0
        info.external_attr = 0x10 if data is None else 0x20
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, b'' if data is None else data)
raw = open(out, 'rb').read()
for real, ascii in names.items():
    raw = raw.replace(ascii.encode(), real.encode('gbk'))
open(out, 'wb').write(raw)
)";

TEST(ArchiveToolsTest, NamesAndModesFromRealTools) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString product = tmp.path() + "/product";
    QStringList names;
    for (const ProductFile &file : kProduct) {
        const QString path = product + "/" + QString::fromUtf8(file.name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.data);
        out.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(file.mode)), 0);
        names << QString::fromUtf8(file.name);
    }
    for (const auto &folder : kFolders) {
        const QString path = product + "/" + QString::fromUtf8(folder.first);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(folder.second)), 0);
    }
    const QStringList topLevel = {"orvexa.exe", "UnInstall.exe", "bin", "tools", "数据", "文档"};

    // Modes expected after installing with the mask 022: from an archive
    // with Unix modes, and from one without.
    const std::map<QString, std::pair<int, int>> expectedModes = {
        {"orvexa.exe", {0755, 0755}},      // the main program is always executable
        {"UnInstall.exe", {0711, 0755}},   // so is the uninstaller
        {"bin/orvbrowser", {0644, 0755}},  // an ELF file only when the archive has no say
        {"tools/start.sh", {0755, 0755}},  // a "#!" script likewise
        {"数据/行情.dat", {0755, 0644}},   // never group- or world-writable
        {"文档/说明 文本.txt", {0644, 0644}}, {"数据", {0755, 0755}}, {"文档", {0755, 0755}},
    };

    const struct {
        const char *tool;
        QString program;
        QStringList arguments;
        bool unixModes;
    } tools[] = {
        {"Info-ZIP zip", "zip", QStringList{"-qr", tmp.path() + "/zip.zip"} + topLevel, true},
        {"7-Zip", "7zz", QStringList{"a", "-tzip", "-bd", tmp.path() + "/7z.zip"} + topLevel, true},
        {"bsdtar", "bsdtar",
         QStringList{"--format", "zip", "-cf", tmp.path() + "/bsdtar.zip"} + topLevel, true},
        {"Python zipfile, GBK names without the flag, no Unix modes", "python3",
         QStringList{"-c", kWindowsZipScript, tmp.path() + "/python.zip"} + names, false},
    };
    const mode_t savedMask = ::umask(022);
    for (const auto &t : tools) {
        SCOPED_TRACE(t.tool);
        const QString zip = t.arguments.filter(".zip").first();
        QString output;
        ASSERT_TRUE(runTool(t.program, t.arguments, product, &output))
            << t.program.toStdString()
            << " failed (scripts/setup installs it): " << output.toStdString();
        const QString package = tmp.path() + "/setup_" + QFileInfo(zip).baseName();
        ASSERT_TRUE(testsupport::writePackageFromZip(package, QByteArray(3000, 'I'), zip,
                                                     testsupport::exampleInfo()));
        const QString target = tmp.path() + "/installed/" + QFileInfo(zip).baseName();
        Recorder recorder;
        runInstall(target, package, &recorder);

        ASSERT_EQ(recorder.failure, QString());
        QStringList expectedFiles = names;
        expectedFiles.sort();
        EXPECT_EQ(testsupport::filesBelow(target).filter(QRegExp("^(?!\\.orvexa_setup/)")),
                  expectedFiles);
        for (const ProductFile &file : kProduct) {
            EXPECT_EQ(testsupport::readAll(target + "/" + QString::fromUtf8(file.name)), file.data)
                << file.name;
        }
        for (const auto &expected : expectedModes) {
            const int mode = t.unixModes ? expected.second.first : expected.second.second;
            EXPECT_EQ(modeOf(target + "/" + expected.first), mode)
                << expected.first.toStdString() << " is 0" << std::oct
                << modeOf(target + "/" + expected.first);
        }
    }

    // A stricter mask is honoured too: nothing for the group or others.
    ::umask(077);
    Recorder strict;
    const QString target = tmp.path() + "/installed/strict";
    runInstall(target, tmp.path() + "/setup_zip", &strict);
    ::umask(savedMask);
    ASSERT_EQ(strict.failure, QString());
    EXPECT_EQ(modeOf(target + "/orvexa.exe"), 0700);
    EXPECT_EQ(modeOf(target + "/数据/行情.dat"), 0700);
    EXPECT_EQ(modeOf(target + "/文档/说明 文本.txt"), 0600);
    EXPECT_EQ(modeOf(target + "/数据"), 0700);
}

}  // namespace
