// The package builder, read back through the installer's own reader.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <sys/stat.h>

#include "installer/package/package_reader.h"
#include "test_support.h"
#include "tools/pack_command.h"
#include "tools/package_writer.h"

namespace {

// The explicit length keeps the trailing zero bytes, which a C string would lose.
const QByteArray kMarkerBytes("\xB8\x4B\x7D\xC1\x00\x00\x00\x00", 8);

// Creates the missing parent folders first. ASSERT ends this function but not the test that called
// it, so a failed write is reported while the test goes on.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A product folder: files spread over nested folders with Chinese names, an
// executable, an empty folder. Remembers what every entry should hold.
struct Product {
    // The folder on disk under which the names in files and folders are found.
    QString root;
    QMap<QString, QByteArray> files;  // entry name -> content
    QSet<QString> folders;            // entry names ending in "/"

    // Writes the file and records its parent folders as well, because the archive has an entry for
    // each of them. For "a/b/c.txt" it adds "a/b/" and then "a/". The set absorbs folders that
    // several files share.
    void addFile(const QString &name, const QByteArray &content) {
        writeBytes(root + QLatin1Char('/') + name, content);
        files.insert(name, content);
        QString parent = name;
        while (parent.lastIndexOf(QLatin1Char('/')) > 0) {
            parent.truncate(parent.lastIndexOf(QLatin1Char('/')));
            folders.insert(parent + QLatin1Char('/'));
        }
    }
    // Records just the folder named, not its parents. A nested name would therefore leave expected
    // entries out, unless a file already brought them in.
    void addFolder(const QString &name) {
        QDir(root).mkpath(name);
        folders.insert(name + QLatin1Char('/'));
    }
    // Files and folders together are the archive's expected entries. Folder names end in "/", so
    // the two groups cannot collide and the set's size is the entry count.
    QSet<QString> entryNames() const {
        QSet<QString> names = folders;
        for (auto it = files.begin(); it != files.end(); ++it) {
            names.insert(it.key());
        }
        return names;
    }
};

// fileCount includes orvexa.exe, so the loop starts at 1 and 452 gives exactly 452 files. The
// folder is chosen by i % 6 and the name pattern by i % 3: file 1 is "bin/file1.bin" and file 3 is
// "资源 图片/图标/文件3.dat".
Product makeProduct(const QString &root, int fileCount) {
    Product product{root, {}, {}};
    const QStringList folders = {
        QString(),
        QStringLiteral("bin/"),
        QStringLiteral("数据/行情/"),
        QStringLiteral("资源 图片/图标/"),
        QStringLiteral("cef/locales/zh-CN/"),
        QStringLiteral("a/b/c/d/e/f/"),
    };
    product.addFile(QStringLiteral("orvexa.exe"), "#!/bin/sh\necho started\n");
    // Mode 0755, set on this file alone, so the tests can check that the executable bit is carried
    // over for it and not given to others.
    QFile::setPermissions(root + QStringLiteral("/orvexa.exe"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                              QFile::ExeOther);
    for (int i = 1; i < fileCount; ++i) {
        const QString name =
            folders[i % folders.size()] +
            (i % 3 == 0 ? QStringLiteral("文件%1.dat") : QStringLiteral("file%1.bin")).arg(i);
        // The lengths vary and include zero. File 13 holds three zero bytes and nothing else, and
        // file 65, a multiple of both 13 and 5, is empty.
        QByteArray content = QByteArray::number(i).repeated(i % 13);
        content += QByteArray(i % 5, '\0');
        product.addFile(name, content);
    }
    // No file lies in this folder, so it reaches the archive only if folders get entries of their
    // own.
    product.addFolder(QStringLiteral("空目录"));
    return product;
}

// Each test gets a new temporary folder, removed with the fixture; path() gives names inside it.
// The text codec is process-wide and is set once, before the first test.
class PackageWriter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // File names are UTF-8 on disk; do not depend on the test machine's locale.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    }
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

// Packs a product, finds the archive through the installer's trailer reader and compares the
// entries with what Product remembers. The image is 4000 + 8 + 96 = 4104 bytes, so the archive
// must start at 4112. The marker inside the image makes this fail if the search takes an earlier
// one.
TEST_F(PackageWriter, PackageOf452FilesReadsBackThroughTheInstallerReader) {
    const Product product = makeProduct(path(QStringLiteral("product")), 452);
    ASSERT_EQ(product.files.size(), 452);
    // A program image holds the marker value in its own code; the trailer's later one counts.
    const QByteArray image = QByteArray(4000, 'M') + kMarkerBytes + QByteArray(96, 'M');
    writeBytes(path(QStringLiteral("setup.bin")), image);

    ConfigInfo info = exampleInfo();
    info.setupName = QStringLiteral("Orvexa股票安装.exe");  // every text distinct
    PackageInput input{path(QStringLiteral("setup.bin")), product.root, info,
                       path(QStringLiteral("package.exe"))};
    PackageSummary summary;
    QString error;
    ASSERT_TRUE(writePackage(input, &summary, &error)) << error.toStdString();

    const QByteArray bytes = readAll(input.outputPath);
    EXPECT_EQ(bytes.left(image.size()), image);
    EXPECT_EQ(bytes.mid(image.size(), 8), QByteArray(8, '\0'));
    // The three parts cover the file without rest: zipOffset includes the image and the gap, and
    // the trailer runs to the last byte.
    EXPECT_EQ(summary.zipOffset + summary.zipSize + summary.trailerSize, bytes.size());
    EXPECT_TRUE(QFileInfo(input.outputPath).permissions() & QFile::ReadOwner);

    QFile package(input.outputPath);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    ConfigInfo read;
    qint64 zipSize = 0;
    qint64 zipOffset = 0;
    ASSERT_TRUE(readPackageTrailer(package, &read, &zipSize, &zipOffset));
    EXPECT_TRUE(sameInfo(read, info)) << describe(read);
    EXPECT_EQ(zipOffset, image.size() + 8);
    EXPECT_EQ(zipSize, summary.zipSize);
    // Reads from where readPackageTrailer left the file, so it must follow that call with no seek
    // between them.
    QByteArray archiveBytes = readBytes(package, zipSize);
    ASSERT_EQ(archiveBytes.size(), zipSize);

    // The buffer works on archiveBytes itself and not on a copy, so that array must outlive both
    // the buffer and the zip reader.
    QBuffer archive(&archiveBytes);
    QuaZip zip(&archive);  // default codec: names must carry the UTF-8 flag
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    // Checked besides the set of names below, because a name stored twice would vanish in the set
    // but still be counted here.
    EXPECT_EQ(zip.getEntriesCount(), product.files.size() + product.folders.size());
    QSet<QString> names;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 entry;
        ASSERT_TRUE(zip.getCurrentFileInfo(&entry));
        SCOPED_TRACE(entry.name.toStdString());
        names.insert(entry.name);
        EXPECT_TRUE(entry.flags & 0x0800) << "UTF-8 flag";
        EXPECT_FALSE(entry.name.contains(QLatin1Char('\\')));
        // A folder entry has no content to compare; its name has already been collected and
        // checked.
        if (entry.name.endsWith(QLatin1Char('/'))) {
            continue;
        }
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A name that Product does not know would be compared with an empty array here; the
        // comparison of the names at the end is what catches it.
        EXPECT_EQ(file.readAll(), product.files.value(entry.name));
        file.close();
        // Asked after close, because the zip library reports a CRC mismatch when a fully read
        // entry is closed.
        EXPECT_EQ(file.getZipError(), 0);
        const bool executable = entry.name == QStringLiteral("orvexa.exe");
        EXPECT_EQ(bool(entry.getPermissions() & QFile::ExeOwner), executable);
        EXPECT_TRUE(entry.getPermissions() & QFile::ReadOwner);
    }
    EXPECT_EQ(names, product.entryNames());
}

// Each refusal must leave the files on disk as they were: old.exe is an existing output and
// setup.bin is both an input and, in one case, the output. The path with "/sub/../" checks that
// the output is resolved before it is compared with the product folder.
TEST_F(PackageWriter, RefusesInputsItCannotPackageAndLeavesTheOutputAlone) {
    const Product product = makeProduct(path(QStringLiteral("product")), 3);
    writeBytes(path(QStringLiteral("setup.bin")), "image");
    writeBytes(path(QStringLiteral("old.exe")), "previous package");
    // "縸" ends in the byte B8; with "K}" and a 193-byte text (length bytes
    // C1 00 ...) the trailer would contain the marker a second time.
    ConfigInfo markerInTexts = exampleInfo();
    markerInTexts.appChineseName = QStringLiteral("縸K}");
    // 193 is 0xC1, and the eight-byte length continues with zeros, which supplies the marker's
    // last five bytes. This works because appName directly follows appChineseName in the trailer.
    markerInTexts.appName = QString(193, QLatin1Char('a'));

    const struct {
        const char *name;
        PackageInput input;
        const char *error;
    } cases[] = {
        {"missing folder",
         {path("setup.bin"), path("nowhere"), exampleInfo(), path("old.exe")},
         "does not exist"},
        {"missing image",
         {path("missing.bin"), product.root, exampleInfo(), path("old.exe")},
         "cannot read the program image"},
        {"output inside the folder",
         {path("setup.bin"), product.root, exampleInfo(), product.root + "/sub/../p.exe"},
         "inside the product folder"},
        {"output replaces the image",
         {path("setup.bin"), product.root, exampleInfo(), path("setup.bin")},
         "its own program image"},
        {"trailer with a second marker",
         {path("setup.bin"), product.root, markerInTexts, path("old.exe")},
         "marker"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // The summary is optional, so null is passed where the test does not need it.
        EXPECT_FALSE(writePackage(c.input, nullptr, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        EXPECT_EQ(readAll(path("old.exe")), "previous package");
        EXPECT_EQ(readAll(path("setup.bin")), "image");
        // The resolved form of the path with "/sub/../", where the refused package would have
        // appeared.
        EXPECT_FALSE(QFile::exists(product.root + "/p.exe"));
    }
}

// The tests expect code 0 for success, 1 for input that cannot be used and 2 for a wrong command
// line.
struct CommandResult {
    int code;
    QString out;
    QString err;
};

// Runs the command inside the test process, with its two output streams collected in strings. The
// program name is put in front because the argument list is expected to start with it, as in main.
CommandResult runCommand(QStringList arguments) {
    arguments.prepend(QStringLiteral("orvexa_pack"));
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code = runPackCommand(arguments, outStream, errStream);
    outStream.flush();
    errStream.flush();
    return {code, out, err};
}

// An option overrides the configuration: version 0.9 in config.xml becomes 1.0.0, and the
// uninstall icon, absent there, comes from the command line. The offset is 1000 + 8 = 1008. The 16
// entries are seven files (five from makeProduct and two icons) and nine folders, with parents
// such as "cef/" counted.
TEST_F(PackageWriter, CommandBuildsFromConfigAndOptionsAndInspects) {
    Product product = makeProduct(path(QStringLiteral("product")), 5);
    // Both icons must be in the product folder, because the command refuses a package whose named
    // icon is absent.
    product.addFile(QStringLiteral("install.ico"), "icon");
    product.addFile(QStringLiteral("unInstall.ico"), "icon");
    writeBytes(path(QStringLiteral("setup.bin")), QByteArray(1000, 'X'));
    writeBytes(path(QStringLiteral("config.xml")),
               "<Config><Product><AppChineseName>Orvexa股票</AppChineseName>"
               "<AppName>orvexa.exe</AppName><SetupName>orvexa_setup.exe</SetupName></Product>"
               "<Version>0.9</Version><Publisher>Orvexa信息技术有限公司</Publisher>"
               "<InstallIcon>install.ico</InstallIcon></Config>");
    const QString package = path(QStringLiteral("package.exe"));
    const CommandResult built = runCommand(
        {"--image", path("setup.bin"), "--folder", product.root, "--config", path("config.xml"),
         "--version", "1.0.0", "--uninstall-icon", "unInstall.ico", "-o", package, "--quiet"});
    ASSERT_EQ(built.code, 0) << built.err.toStdString();
    EXPECT_TRUE(built.err.isEmpty()) << built.err.toStdString();
    // Without UnInstall.exe the installer's own uninstall removes the product.
    EXPECT_TRUE(built.out.contains(QStringLiteral("installer's own uninstall")))
        << built.out.toStdString();

    const CommandResult shown = runCommand({"--inspect", package});
    ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
    // The texts appear in trailer order, ended by the start of the zipSize line. The size itself
    // is left out because it depends on the compression.
    const QString expected = QStringLiteral(
        "AppChineseName: Orvexa股票\nAppName: orvexa.exe\nInstallIcon: install.ico\n"
        "Publisher: Orvexa信息技术有限公司\nSetupName: orvexa_setup.exe\n"
        "UnInstallIcon: unInstall.ico\nVersion: 1.0.0\nzipSize: ");
    EXPECT_TRUE(shown.out.contains(expected)) << shown.out.toStdString();
    EXPECT_TRUE(shown.out.contains(QStringLiteral("zipOffset: 1008\n")));
    EXPECT_TRUE(shown.out.contains(QStringLiteral("Archive: 16 entries\n")))
        << shown.out.toStdString();
    // The mode is the 0755 given in makeProduct, and 23 is the length of the small script written
    // there.
    EXPECT_TRUE(shown.out.contains(QStringLiteral("  -rwxr-xr-x           23  orvexa.exe\n")))
        << shown.out.toStdString();
    EXPECT_TRUE(shown.out.contains(QStringLiteral(" 数据/行情/\n")));
}

// The names must start inside the folder, "bin/file1.bin" and not "product/bin/file1.bin". Two
// files, "bin/" and the empty folder make four entries.
TEST_F(PackageWriter, AFolderGivenRelativeToTheWorkingFolderGivesNamesInsideIt) {
    makeProduct(path(QStringLiteral("product")), 2);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QBuffer archive;
    archive.open(QIODevice::ReadWrite);
    QString error;
    const int entries = writeFolderArchive(QStringLiteral("product"), &archive, &error);
    // Restored before the next assertion, since the working folder belongs to the whole process
    // and a failing ASSERT would leave it changed for later tests.
    QDir::setCurrent(before);
    ASSERT_EQ(entries, 4) << error.toStdString();
    // Writing left the position at the end; the reader needs the start.
    archive.seek(0);
    QuaZip zip(&archive);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    QStringList names = zip.getFileNameList();
    // Sorted so that the test does not depend on the order in which the entries were written.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("bin/"), QStringLiteral("bin/file1.bin"),
                                  QStringLiteral("orvexa.exe"), QStringLiteral("空目录/")}));
}

// Every text given, and the files they name in the product folder.
QStringList completeTexts() {
    // The tests append further options to this list and rely on the last one given winning: adding
    // --version with a blank replaces the 1.0.0 here.
    return {"--app-chinese-name", "Orvexa股票",   "--app-name",     "orvexa.exe",
            "--setup-name",       "setup.exe",    "--version",      "1.0.0",
            "--publisher",        "Orvexa",       "--install-icon", "install.ico",
            "--uninstall-icon",   "unInstall.ico"};
}

// Each case starts from a command line that would succeed and spoils one thing, so the message
// must come from that fault. The one successful build shows the progress line on the error stream:
// four files, with sizes that round to 0.0 MB.
TEST_F(PackageWriter, CommandReportsBadInput) {
    Product product = makeProduct(path(QStringLiteral("product")), 2);
    product.addFile(QStringLiteral("install.ico"), "icon");
    product.addFile(QStringLiteral("unInstall.ico"), "icon");
    writeBytes(path(QStringLiteral("setup.bin")), "image");
    writeBytes(path(QStringLiteral("bad.xml")), "<Config><AppName>x</Config>");
    // Has the paths but none of the seven texts. The output pair stands last, so mid(0, 4) drops
    // it and another output can be given.
    const QStringList bare = {"--image", path("setup.bin"), "--folder", product.root,
                              "-o",      path("p.exe")};
    const QStringList build = bare + completeTexts();
    QStringList noIcon = build;
    // The search matches whole list items, so it finds the install icon's value and not
    // "unInstall.ico".
    noIcon[noIcon.indexOf("install.ico")] = "missing.ico";
    const struct {
        const char *name;
        QStringList arguments;
        int code;
        const char *err;
    } cases[] = {
        {"nothing given", {}, 2, "Missing --image"},
        {"unknown option", {"--frobnicate"}, 2, "frobnicate"},
        {"stray argument", build + QStringList{"extra"}, 2, "Unexpected argument: extra"},
        {"malformed config", build + QStringList{"--config", path("bad.xml")}, 1, "bad.xml"},
        {"missing config", build + QStringList{"--config", path("none.xml")}, 1, "none.xml"},
        {"inspect a non-package", {"--inspect", path("setup.bin")}, 1, "no readable package"},
        {"inspect a missing file", {"--inspect", path("none.exe")}, 1, "cannot open"},
        {"empty texts are refused", bare, 1, "AppName is empty (--app-name)"},
        {"a blank text is refused", build + QStringList{"--version", " "}, 1,
         "Version is empty (--version)"},
        {"absent main executable", build + QStringList{"--app-name", "main.exe"}, 1,
         "the main executable \"main.exe\" is not in the product folder"},
        {"absent icon", noIcon, 1, "the icon \"missing.ico\" is not in the product folder"},
        {"output folder missing",
         bare.mid(0, 4) + completeTexts() + QStringList{"-o", path("nowhere/p.exe")}, 1,
         "cannot write into the output folder"},
        {"progress line", build, 0, "\rpacking: 4/4 files, 0.0/0.0 MB\n"},
        {"verify a non-package", {"--verify", path("setup.bin")}, 1, "no readable package"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = runCommand(c.arguments);
        EXPECT_EQ(result.code, c.code) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.err))) << result.err.toStdString();
    }
}

// The product name names the uninstall entry, folders and files: a name that
// cannot is refused by name and reason; names close to those pass.
TEST_F(PackageWriter, ProductNamesThatCannotNameFilesAreRefused) {
    // One file is enough, as the names under test go into the trailer and not into the folder.
    Product product = makeProduct(path(QStringLiteral("product")), 1);
    product.addFile(QStringLiteral("install.ico"), "icon");
    product.addFile(QStringLiteral("unInstall.ico"), "icon");
    writeBytes(path(QStringLiteral("setup.bin")), "image");
    const QStringList build =
        QStringList{"--image", path("setup.bin"), "--folder", product.root, "-o", path("p.exe")} +
        completeTexts();
    // The accepted names mark the edges of the rules. Dots are refused at the end but not in the
    // middle, and device names match in any case and with an extension, but COM10 and "Con Edison"
    // are not among them. The limit is 64 characters and not bytes: 64 of U+80A1 take 192 bytes in
    // UTF-8 and still pass.
    const struct {
        QString name;
        const char *err;  // nullptr: accepted
    } cases[] = {
        {"../上级", "the character /"},
        {"a\\b", "the character \\"},
        {"股票:行情", "the character :"},
        {"what?", "the character ?"},
        {"..", "ends with a dot"},
        {"Orvexa.", "ends with a dot"},
        {" Orvexa", "begins or ends with a blank"},
        {"Orvexa ", "begins or ends with a blank"},
        {"tab\there", "control character"},
        {"line\nbreak", "control character"},
        {QString::fromUtf8("rtl\u202Eexe.txt"), "control character"},
        {"CON", "device name"},
        {"nul.txt", "device name"},
        {"Com1", "device name"},
        {"LPT9", "device name"},
        {QString(65, QChar(0x80A1)), "longer than 64 characters"},
        {"计算器", nullptr},
        {"Orvexa股票", nullptr},
        {"Orvexa..Pro", nullptr},
        {"Con Edison", nullptr},
        {"COM10", nullptr},
        {QString(64, QChar(0x80A1)), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Removes the package of an earlier accepted name, so that the check for an absent output
        // speaks about this case.
        QFile::remove(path("p.exe"));
        // Given after the name in completeTexts, so this one takes effect.
        const CommandResult result = runCommand(build + QStringList{"--app-chinese-name", c.name});
        if (!c.err) {
            EXPECT_EQ(result.code, 0) << result.err.toStdString();
            continue;
        }
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(result.err.contains("cannot name files and registry keys") &&
                    result.err.contains(QString::fromUtf8(c.err)))
            << result.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("p.exe")));
    }
}

// A package checked entry by entry: intact, signed afterwards, and with one
// byte changed in each part that matters.
TEST_F(PackageWriter, VerifyFindsEveryDamagedPart) {
    // Damage in the data, the gap and the trailer must each be named with code 1, while bytes
    // appended after the trailer are reported and still give code 0. That works because the
    // trailer is found by searching for its marker and not at a fixed distance from the end.
    Product product = makeProduct(path(QStringLiteral("product")), 6);
    product.addFile(QStringLiteral("install.ico"), "icon");
    product.addFile(QStringLiteral("unInstall.ico"), "icon");
    // 95000 bytes of repeated text. Even at deflate's highest ratio, about 1032 to 1, some 90
    // bytes remain, so a position 40 bytes into the data is still inside the entry.
    product.addFile(QStringLiteral("big.txt"), QByteArray("quote 600000 10.52\n").repeated(5000));
    writeBytes(path(QStringLiteral("setup.bin")), QByteArray(100, 'X'));
    const QString package = path(QStringLiteral("package.exe"));
    const CommandResult built = runCommand(QStringList{"--image", path("setup.bin"), "--folder",
                                                       product.root, "-o", package, "--quiet"} +
                                           completeTexts());
    ASSERT_EQ(built.code, 0) << built.err.toStdString();
    const QByteArray intact = readAll(package);
    const qint64 zipOffset = 108;  // the image and the eight zero bytes
    // Inside big.txt's compressed data, behind its local header's name.
    const qint64 bigData = intact.indexOf("big.txt") + 7;
    // The gap covers offsets 100 to 107, so 108 - 3 = 105 lies in it. The file ends with two
    // eight-byte numbers, so size - 16 is the lowest byte of the archive size.
    const struct {
        const char *name;
        qint64 at;  // -1: append a signature instead
        int code;
        const char *out;
    } cases[] = {
        {"intact", intact.size(), 0, "every size and CRC-32 matches"},
        {"signed after packing", -1, 0, "After the trailer: 64 bytes"},
        {"a byte of an entry's data", bigData + 40, 1, "big.txt"},
        {"the gap before the archive", zipOffset - 3, 1, "eight zero bytes"},
        {"the trailer's archive size", intact.size() - 16, 1, "trailer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = intact;
        // The intact case gives the file size as its position, so neither branch applies and the
        // bytes stay as built.
        if (c.at < 0) {
            bytes += QByteArray(64, 'S');
        } else if (c.at < bytes.size()) {
            // XOR with a value other than zero changes the byte whatever it was; storing a fixed
            // value could happen to match.
            bytes[int(c.at)] = char(bytes[int(c.at)] ^ 0x5A);
        }
        // Opening for writing empties the file, so nothing of the previous case remains in it.
        writeBytes(path("checked.exe"), bytes);
        const CommandResult result = runCommand({"--verify", path("checked.exe")});
        EXPECT_EQ(result.code, c.code) << result.err.toStdString();
        // Both streams are searched, because the findings and the errors may come out on different
        // ones.
        EXPECT_TRUE((result.out + result.err).contains(QLatin1String(c.out)))
            << result.out.toStdString() << result.err.toStdString();
    }
}

// Links to folders: refused by default with the way out named, packed as
// the folder's content with --follow-links, refused when they loop.
TEST_F(PackageWriter, LinksToFoldersAreFollowedOnlyWhenAsked) {
    // The link docs points to a folder outside the product. The same command line is used three
    // times: refused without the option, packed with it as docs/doc.txt, and refused again once
    // the linked folder leads back.
    Product product = makeProduct(path(QStringLiteral("product")), 2);
    product.addFile(QStringLiteral("install.ico"), "icon");
    product.addFile(QStringLiteral("unInstall.ico"), "icon");
    writeBytes(path(QStringLiteral("shared/doc.txt")), "shared");
    ASSERT_TRUE(QFile::link(path("shared"), product.root + QStringLiteral("/docs")));
    writeBytes(path(QStringLiteral("setup.bin")), "image");
    const QStringList build = QStringList{"--image", path("setup.bin"), "--folder", product.root,
                                          "-o",      path("p.exe"),     "--quiet"} +
                              completeTexts();

    const CommandResult refused = runCommand(build);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(
        refused.err.contains(QStringLiteral("docs\" is a link to a folder; pass "
                                            "--follow-links")))
        << refused.err.toStdString();
    // Checked before the next run, which writes to the same path.
    EXPECT_FALSE(QFile::exists(path("p.exe")));

    const CommandResult followed = runCommand(build + QStringList{"--follow-links"});
    ASSERT_EQ(followed.code, 0) << followed.err.toStdString();
    const CommandResult listed = runCommand({"--inspect", path("p.exe")});
    EXPECT_TRUE(listed.out.contains(QStringLiteral(" docs/doc.txt\n"))) << listed.out.toStdString();

    // Now docs/back leads to the product folder, which contains docs again. Following it would
    // never end, so the command has to notice that the folder is already being walked.
    ASSERT_TRUE(QFile::link(product.root, path("shared/back")));
    const CommandResult looped = runCommand(build + QStringList{"--follow-links"});
    EXPECT_EQ(looped.code, 1);
    EXPECT_TRUE(looped.err.contains(QStringLiteral("holds it"))) << looped.err.toStdString();
}

// Empty when python3 is not on the search path, which the caller takes as a reason to skip.
QString python3() {
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Runs a program and returns its exit code (-1 when it could not run),
// with its output in *output.
int run(const QString &program, const QStringList &arguments, QString *output) {
    // On -1 the output string is left as it was. A program that cannot start, crashes or runs
    // longer than two minutes gives this result, and one still running is killed when the QProcess
    // is destroyed.
    QProcess process;
    // Error text is merged into the output, so a failure message can show it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    *output = QString::fromUtf8(process.readAll());
    return process.exitCode();
}

// Checks the archive with two readers that share no code with the writer: unzip tests it, and
// Python compares each file entry with the file on disk. The contents cover data that does not
// shrink, data that shrinks a lot, and an empty file.
TEST_F(PackageWriter, ArchiveOpensInOtherZipReaders) {
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty() || python3().isEmpty()) {
        GTEST_SKIP() << "unzip or python3 is missing (scripts/setup installs them)";
    }
    Product product = makeProduct(path(QStringLiteral("product")), 40);
    QByteArray noise(200000, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run. 200000 / 4 = 50000 values fill the array
    // completely, which matters because it was created uninitialized.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    product.addFile(QStringLiteral("bin/noise.bin"), noise);  // stored, deflate cannot shrink it
    product.addFile(QStringLiteral("数据/text.txt"), QByteArray("行情 13.80\n").repeated(50000));
    product.addFile(QStringLiteral("empty.txt"), QByteArray());
    QFile archive(path(QStringLiteral("product.zip")));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    QString error;
    ASSERT_GT(writeFolderArchive(product.root, &archive, &error), 0) << error.toStdString();
    // Writes out what is still buffered before other programs open the file by name.
    archive.close();

    QString output;
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-t"), archive.fileName()}, &output), 0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("No errors detected"))) << output.toStdString();

    // Python's reader: every entry's CRC checked and its bytes compared.
    const QString script = QStringLiteral(
        "import os, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    if not i.is_dir():\n"
        "        assert i.compress_type in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED)\n"
        "        with open(os.path.join(sys.argv[2], i.filename), 'rb') as f:\n"
        "            assert z.read(i) == f.read(), i.filename\n"
        "print(len(z.infolist()), 'entries checked')\n");
    EXPECT_EQ(
        run(python3(), {QStringLiteral("-c"), script, archive.fileName(), product.root}, &output),
        0)
        << output.toStdString();
    // The count shows that the script reached its end and saw the folder entries too, which its
    // content comparison passes over.
    EXPECT_TRUE(output.contains(
        QStringLiteral("%1 entries checked").arg(product.files.size() + product.folders.size())))
        << output.toStdString();
}

// Compares the whole set of names with the one Product built, nested folders and Chinese names
// included. Four files bring ten entries: the files, five parent folders and the empty one.
TEST_F(PackageWriter, EntryNamesAreRelativeToAFolderGivenRelatively) {
    const Product product = makeProduct(path(QStringLiteral("product")), 4);
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QBuffer archive;
    archive.open(QIODevice::ReadWrite);
    QString error;
    const int entries = writeFolderArchive(QStringLiteral("product"), &archive, &error);
    // Put back before the assertions, because a failing one returns at once.
    QDir::setCurrent(saved);
    ASSERT_EQ(entries, product.entryNames().size()) << error.toStdString();
    archive.seek(0);
    QuaZip zip(&archive);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    const QStringList names = zip.getFileNameList();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), product.entryNames());
}

// A pipe and a link to a device are left out with one warning each, and the archive is still made.
// They must be recognised before being opened: opening a pipe with no writer would block. A link
// without a target is different, as content is missing, so it fails the whole archive with -1.
TEST_F(PackageWriter, SkipsSpecialFilesAndNamesFilesItCannotRead) {
    const Product product = makeProduct(path(QStringLiteral("product")), 3);
    ASSERT_EQ(mkfifo(QFile::encodeName(product.root + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), product.root + "/device"));
    QFile archive(path(QStringLiteral("product.zip")));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    QStringList warnings;
    PackObserver observer;
    // Captures the list by reference, so the warnings list must live as long as the observer is
    // used.
    observer.warning = [&](const QString &message) { warnings << message; };
    QString error;
    // The entry count equals the product's own names, which shows that neither special file got an
    // entry.
    EXPECT_EQ(writeFolderArchive(product.root, &archive, &error, observer),
              product.entryNames().size())
        << error.toStdString();
    ASSERT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();
    // The closing quote is part of the search, so the warning must name exactly this path.
    EXPECT_TRUE(warnings.filter(product.root + "/pipe\"").size() == 1);
    EXPECT_TRUE(warnings.filter(product.root + "/device\"").size() == 1);

    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone")), product.root + "/dangling"));
    // Goes back to the start so that the same open file can take the second attempt.
    archive.seek(0);
    EXPECT_EQ(writeFolderArchive(product.root, &archive, &error, observer), -1);
    EXPECT_TRUE(error.contains(QStringLiteral("cannot read \"%1/dangling\"").arg(product.root)))
        << error.toStdString();
}

}  // namespace
