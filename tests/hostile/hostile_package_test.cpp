#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

#include "installer/app/install_base.h"
#include "installer/apply/running_instance.h"
#include "installer/state/product_paths.h"
#include "installer/ui/installer_ui.h"
#include "installer/ui/progress_label.h"
#include "platform/registration.h"
#include "platform/shell.h"
#include "support/package_builder.h"
#include "support/private_home.h"
#include "support/zip_builder.h"
#include "tools/package_writer.h"

using testsupport::ZipEntry;

namespace {

// Wizard texts a failure ends with.
const QString kFailurePrefix = QStringLiteral("安装失败：");
const QString kUnreadable = QStringLiteral("安装包已损坏，无法读取");
const QString kUnsafe = QStringLiteral("安装包含有不安全的文件路径");
const QString kUnpackFailed = QStringLiteral("文件解压失败");

constexpr int kImageSize = 3000;

// The pieces of a package, kept apart so a case can damage any of them
// before they are joined.
struct Package {
    QByteArray image = QByteArray(kImageSize, 'I');
    QByteArray gap = QByteArray(8, '\0');
    QByteArray archive;
    QByteArray trailer;

    qint64 archiveOffset() const { return image.size() + gap.size(); }
    QByteArray bytes() const { return image + gap + archive + trailer; }
};

// Trailer fields by position: the marker, then seven (length, text) pairs,
// then zipSize and zipOffset.
int textLengthAt(const QByteArray &trailer, int text) {
    int at = 8;
    for (int i = 0; i < text; ++i) {
        at += 8 + int(qFromLittleEndian<qint64>(trailer.constData() + at));
    }
    return at;
}

void putInt64(QByteArray *bytes, int at, qint64 value) {
    qToLittleEndian<qint64>(value, bytes->data() + at);
}

using Damage = std::function<void(Package *)>;

// What is on disk below a folder: every entry (links not followed) with its
// kind and content (a hash for files, the target for links).
using Snapshot = QMap<QString, QString>;

Snapshot snapshotOf(const QString &root) {
    Snapshot snapshot;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString what;
        if (info.isSymLink()) {
            what = "link -> " + info.symLinkTarget();
        } else if (info.isDir()) {
            what = "dir";
        } else {
            QFile file(info.absoluteFilePath());
            file.open(QIODevice::ReadOnly);
            what =
                "file " + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        }
        snapshot.insert(info.absoluteFilePath(), what);
    }
    return snapshot;
}

// The differences between two snapshots, skipping paths that start with one
// of the allowed prefixes.
QStringList differences(const Snapshot &before, const Snapshot &after,
                        const QStringList &allowed = {}) {
    auto isAllowed = [&](const QString &path) {
        for (const QString &prefix : allowed) {
            if (path == prefix || path.startsWith(prefix + '/')) {
                return true;
            }
        }
        return false;
    };
    QStringList changes;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!isAllowed(it.key()) && after.value(it.key()) != it.value()) {
            changes << "changed or gone: " + it.key();
        }
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!isAllowed(it.key()) && !before.contains(it.key())) {
            changes << "new: " + it.key();
        }
    }
    return changes;
}

void writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QtMessageHandler defaultHandler = nullptr;

void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &msg) {
    if (!msg.contains(QLatin1String("propagateSizeHints"))) {
        defaultHandler(type, context, msg);
    }
}

}  // namespace

Q_DECLARE_METATYPE(Damage)

class HostilePackageTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp;

    QString at(const QString &rel) const { return tmp.path() + "/" + rel; }
    // The folder the user chose; the previous installation lives there too.
    QString installDir() const { return at("apps/Orvexa"); }
    // Where a hostile entry would land if it escaped.
    QString outsideDir() const { return at("outside"); }

    static Package packageOf(const QList<ZipEntry> &entries) {
        Package package;
        const QString zipPath = QDir::tempPath() + "/hostile-archive.zip";
        if (!testsupport::writeZip(zipPath, entries)) {
            qFatal("cannot write a test archive");
        }
        QFile zip(zipPath);
        zip.open(QIODevice::ReadOnly);
        package.archive = zip.readAll();
        zip.remove();
        package.trailer = packageTrailer(testsupport::exampleInfo(), package.archive.size(),
                                         package.archiveOffset());
        return package;
    }

    static QList<ZipEntry> goodEntries() {
        return {{"orvexa.exe", "#!/bin/sh\n", 0100755},
                {"bin/", {}, 040755},
                {"bin/orvbrowser.exe", QByteArray(5000, 'b')},
                {"install.ico", "icon"}};
    }

    // Around a hostile entry: good entries before and after it.
    static QList<ZipEntry> withHostile(const QList<ZipEntry> &hostile) {
        QList<ZipEntry> entries{{"orvexa.exe", "#!/bin/sh\n", 0100755}, {"readme.txt", "read me"}};
        entries << hostile;
        entries << ZipEntry{"install.ico", "icon"};
        return entries;
    }

    void makePreviousInstallation() {
        QDir(at("apps")).removeRecursively();
        QDir(outsideDir()).removeRecursively();
        writeFile(installDir() + "/old.exe", "old program");
        writeFile(installDir() + "/lib/old.dll", "old library");
        // Neighbours of the chosen folder, which must never change.
        writeFile(at("apps/keep.txt"), "a neighbour");
        writeFile(outsideDir() + "/canary.txt", "outside");

        const std::wstring name = product::registryName().toStdWString();
        platform::clearUninstallEntry(name);
        platform::UninstallEntry entry;
        entry.installPath = installDir().toStdWString();
        entry.exeName = L"old.exe";
        entry.displayName = L"Orvexa股票";
        QVERIFY(platform::writeUninstallEntry(name, entry));
        QVERIFY(platform::setAutorun(L"old.exe", (installDir() + "/old.exe").toStdWString()));
        QFile::remove(product::desktopLinkPath());
        QDir(product::startMenuFolder()).removeRecursively();
        QDir().mkpath(product::startMenuFolder());
        for (const QString &link : {product::desktopLinkPath(), product::startMenuLinkPath(),
                                    product::startMenuUninstallLinkPath()}) {
            QVERIFY(platform::createLink((installDir() + "/old.exe").toStdWString(),
                                         link.toStdWString()));
        }
    }

    // Everything an installation could touch: the test's folder (chosen
    // folder, neighbours, temporary files) and the home folder (links,
    // uninstall entry, autostart entries).
    Snapshot snapshotAll() const {
        Snapshot all = snapshotOf(tmp.path());
        const Snapshot home = snapshotOf(QDir::homePath());
        for (auto it = home.begin(); it != home.end(); ++it) {
            all.insert(it.key(), it.value());
        }
        return all;
    }

private slots:
    void initTestCase() {
        defaultHandler = qInstallMessageHandler(filterMessages);
        QVERIFY(tmp.isValid());
        // The installation's temporary files go into the watched folder.
        QDir().mkpath(at("temp"));
        qputenv("TMPDIR", at("temp").toLocal8Bit());
        QDir().mkpath(QDir::homePath() + "/Desktop");
        setRunningProcessQuestion([](const QString &, const QString &) { return true; });
    }

    // A package that cannot be read: the wizard fails and nothing on the
    // system changes, the previous installation included.
    void unreadablePackageChangesNothing_data() {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("reason");

        auto texts = [](int text, qint64 length) {
            return [text, length](Package *p) {
                putInt64(&p->trailer, textLengthAt(p->trailer, text), length);
            };
        };
        auto place = [](qint64 size, qint64 offset) {
            return [size, offset](Package *p) {
                const int end = p->trailer.size();
                if (size != -1)
                    putInt64(&p->trailer, end - 16, size);
                if (offset != -1)
                    putInt64(&p->trailer, end - 8, offset);
            };
        };
        auto entries = [](const QList<ZipEntry> &list) {
            return [list](Package *p) { *p = packageOf(list); };
        };

        // Package structure.
        QTest::newRow("truncated inside the trailer's texts")
            << Damage([](Package *p) { p->trailer.chop(p->trailer.size() - 60); }) << kUnreadable;
        QTest::newRow("truncated inside the archive's place")
            << Damage([](Package *p) { p->trailer.chop(12); }) << kUnreadable;
        QTest::newRow("truncated inside the archive") << Damage([](Package *p) {
            p->archive.truncate(p->archive.size() / 2);
            p->trailer.clear();
        }) << kUnreadable;
        QTest::newRow("archive cut short, trailer agrees") << Damage([](Package *p) {
            p->archive.truncate(p->archive.size() / 2);
            p->trailer =
                packageTrailer(testsupport::exampleInfo(), p->archive.size(), p->archiveOffset());
        }) << kUnreadable;
        QTest::newRow("forged text length: 2^40")
            << Damage(texts(1, qint64(1) << 40)) << kUnreadable;
        QTest::newRow("forged text length: negative") << Damage(texts(0, -1)) << kUnreadable;
        QTest::newRow("forged text length: past the end")
            << Damage(texts(6, 100000)) << kUnreadable;
        QTest::newRow("forged archive size: beyond the file")
            << Damage(place(1 << 20, -1)) << kUnreadable;
        QTest::newRow("forged archive size: 2^40")
            << Damage(place(qint64(1) << 40, -1)) << kUnreadable;
        QTest::newRow("forged archive size: negative") << Damage(place(-5, -1)) << kUnreadable;
        QTest::newRow("forged archive size: cuts the directory") << Damage([](Package *p) {
            putInt64(&p->trailer, p->trailer.size() - 16, p->archive.size() - 30);
        }) << kUnreadable;
        QTest::newRow("forged archive offset: inside the trailer") << Damage([](Package *p) {
            putInt64(&p->trailer, p->trailer.size() - 8,
                     p->archiveOffset() + p->archive.size() + 8);
        }) << kUnreadable;
        QTest::newRow("marker missing")
            << Damage([](Package *p) { p->trailer[0] = char(p->trailer[0] ^ 0x01); })
            << kUnreadable;
        QTest::newRow("archive with no entries") << Damage(entries({})) << kUnreadable;
    }
    void unreadablePackageChangesNothing() { runHostilePackage(); }

    // A readable package whose entries would leave the chosen folder or
    // cannot be unpacked: the wizard fails and nothing is written outside the
    // folder. Unsafe names and link targets are seen in the entry list, before
    // anything changes; a CRC error shows only while unpacking into the
    // staging folder. Either way the previous installation stays.
    void hostileEntriesStayInside_data() {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("reason");
        auto entries = [](const QList<ZipEntry> &list) {
            return [list](Package *p) { *p = packageOf(list); };
        };

        QTest::newRow("entry ../x")
            << Damage(entries(withHostile({{"../x", "escaped"}}))) << kUnsafe;
        QTest::newRow("entry ../../outside/x")
            << Damage(entries(withHostile({{"../../outside/x", "escaped"}}))) << kUnsafe;
        QTest::newRow("entry /abs/x")
            << Damage(entries(withHostile({{"/abs/x", "escaped"}}))) << kUnsafe;
        QTest::newRow("entry with an absolute path into the watched folder")
            << Damage([this](Package *p) {
                   *p = packageOf(withHostile({{outsideDir() + "/abs", "escaped"}}));
               })
            << kUnsafe;
        QTest::newRow("entry C:\\x")
            << Damage(entries(withHostile({{"C:\\x", "escaped"}}))) << kUnsafe;
        QTest::newRow("entry a\\..\\..\\x")
            << Damage(entries(withHostile({{"a\\..\\..\\x", "escaped"}}))) << kUnsafe;
        QTest::newRow("link entry out, then an entry through it")
            << Damage(entries(withHostile(
                   {{"link", "../../outside", 0120777}, {"link/x", "written through the link"}})))
            << kUnsafe;
        QTest::newRow("link entry to an absolute folder, then an entry through it")
            << Damage([this](Package *p) {
                   *p = packageOf(withHostile({{"link", outsideDir().toUtf8(), 0120777},
                                               {"link/x", "written through the link"}}));
               })
            << kUnsafe;
        QTest::newRow("CRC error in a middle entry") << Damage([](Package *p) {
            *p = packageOf({{"first.txt", "first entry", 0, true},
                            {"middle.txt", "middle entry data", 0, true},
                            {"last.txt", "last entry", 0, true}});
            const int at = p->archive.indexOf("middle entry data");
            p->archive[at] = char(p->archive[at] ^ 0x20);
        }) << kUnpackFailed;
    }

    void hostileEntriesStayInside() { runHostilePackage(); }

private:
    void runHostilePackage() {
        QFETCH(Damage, damage);
        QFETCH(QString, reason);

        Package package = packageOf(goodEntries());
        damage(&package);
        const QString packagePath = at("hostile_setup");
        writeFile(packagePath, package.bytes());
        makePreviousInstallation();
        const Snapshot before = snapshotAll();

        // What the wizard shows once the installation has ended.
        QString stateText;
        QString buttonText;
        bool finishedAsSuccess = true;
        double progressShown = 1.0;
        {
            InstallBase dialog;
            dialog.setPackageFile(packagePath);
            auto *installBtn = dialog.findChild<QPushButton *>("installBtn");
            dialog.findChild<QLineEdit *>("pathEdit")
                ->setText(QDir::toNativeSeparators(installDir()));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTest::mouseClick(installBtn, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(installBtn->isVisible(), 60000);

            auto *progress = dialog.findChild<ProgressLabel *>();
            QVERIFY(progress);
            stateText = progress->isVisible() ? progress->stateText() : QString();
            progressShown = progress->progress();
            buttonText = installBtn->text();
            finishedAsSuccess = installBtn->property("installover").toBool();
            if (buttonText == QLatin1String("关闭")) {
                QTest::mouseClick(installBtn, Qt::LeftButton);
                QVERIFY(!dialog.isVisible());
            }
        }
        QFile::remove(packagePath);

        // First what happened on disk, then what the user was told.
        const Snapshot after = snapshotAll();
        QVERIFY2(!QFileInfo::exists("/abs"), "an absolute entry was written to the root");
        // Nothing changed anywhere: the previous installation, its
        // registration, the neighbours and the temporary folder. Damage that
        // shows only while unpacking (a CRC error) is found in the staging
        // folder, before the previous installation is touched.
        const QStringList changes = differences(before, after, {packagePath});
        QVERIFY2(changes.isEmpty(), qPrintable(changes.join('\n')));
        QVERIFY(!finishedAsSuccess);
        QCOMPARE(stateText, kFailurePrefix + reason);
        QVERIFY(progressShown < 1.0);
        QCOMPARE(buttonText, QString("关闭"));
    }
};

int main(int argc, char **argv) {
    // The installation registers the product in the home and config folders:
    // give this program folders of its own, however it is started.
    testsupport::PrivateHome home;
    if (!home.isValid()) {
        return 1;
    }
    QApplication app(argc, argv);
    initInstallerUi();
    HostilePackageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "hostile_package_test.moc"
