// An upgrade of a small installation whose record is the input: whatever
// the record says (paths with "..", absolute paths, paths through a link,
// wrong sizes and CRCs, a text cut short), the upgrade changes nothing
// outside the installation folder and nothing reached through a link in
// it. A write guard checks every file-system call while it runs; the folder
// outside and the link are compared after each run. A record that is read
// must write back to the same text, and every path it names must stay
// inside the folder.
//
// The upgrade runs the installation's own steps on disk: the plan from the
// record, the journal, the moves, the removals after the commit.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "fuzz/write_guard.h"
#include "installer/apply/file_placement.h"
#include "installer/state/install_journal.h"
#include "installer/state/install_record.h"
#include "installer/state/owned_paths.h"

namespace {

struct ProductFile {
    const char *path;
    const char *content;
};
// What the installation holds before: its files, and one the user added.
const ProductFile kInstalled[] = {{"orvexa.exe", "old program"},
                                  {"lib/a.dll", "old library"},
                                  {"数据/行情.dat", "quotes"},
                                  {"user.ini", "the user's settings"}};
// What the upgrade brings.
const ProductFile kPackage[] = {{"orvexa.exe", "new program"}, {"lib/b.dll", "new library"}};

void write(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(content) == content.size(),
                "cannot prepare a file");
}

QStringList outsideView(const QString &dir) {
    QStringList lines;
    for (const QFileInfo &entry : QDir(dir).entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile file(entry.filePath());
        file.open(QIODevice::ReadOnly);
        lines << entry.fileName() + QLatin1Char(' ') + QString::fromUtf8(file.readAll());
    }
    return lines;
}

struct Workspace {
    QTemporaryDir base;
    QString root, outside, journal;
    QStringList outsideBefore;

    Workspace() {
        fuzz::check(base.isValid(), "no temporary folder");
        const QString top = QFileInfo(base.path()).canonicalFilePath();
        root = top + QStringLiteral("/Orvexa");
        outside = top + QStringLiteral("/outside");
        journal = top + QStringLiteral("/state/journal");
        QDir().mkpath(top + QStringLiteral("/state"));
        QFile::setPermissions(top + QStringLiteral("/state"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(outside + QStringLiteral("/victim.txt"), "outside the installation");
        write(outside + QStringLiteral("/a.dll"), "old library");
        outsideBefore = outsideView(outside);
    }

    void reset() {
        removeOwnTree(root);
        QFile::remove(journal);
        for (const ProductFile &file : kInstalled) {
            write(root + QLatin1Char('/') + QString::fromUtf8(file.path), file.content);
        }
        // The user's link to a folder elsewhere, inside the installation.
        QFile::link(outside, root + QStringLiteral("/shared"));
    }
};

Workspace &workspace() {
    static Workspace ws;
    return ws;
}

InstallJournal::Step step(InstallJournal::Kind kind, const QString &root, const QString &path,
                          const QString &other = QString(), qint64 size = -1, quint32 crc = 0) {
    InstallJournal::Step s;
    s.kind = kind;
    s.root = root;
    s.path = path;
    s.other = other;
    s.size = size;
    s.crc = crc;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool silenced = (fuzz::silenceQtMessages(), true);
    (void)silenced;
    Workspace &ws = workspace();
    ws.reset();
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    write(recordPath(ws.root), text);

    InstallRecord record;
    QString problem;
    const bool read = readRecord(ws.root, &record, &problem) == RecordRead::Read;
    if (read) {
        InstallRecord again;
        fuzz::check(parseRecord(recordText(record), &again, &problem) &&
                        recordText(again) == recordText(record),
                    "a record read back does not write the same text");
        for (const RecordedFile &file : record.files) {
            fuzz::check(isSafeRelativePath(file.path), "a record names a path outside");
        }
        for (const QString &dir : record.dirs) {
            fuzz::check(isSafeRelativePath(dir), "a record names a folder outside");
        }
    }

    {
        fuzz::WriteGuard guard(QFileInfo(ws.base.path()).canonicalFilePath().toStdString());
        InstallRoot root(ws.root);
        PackageContent package;
        package.folders << QStringLiteral("lib");
        for (const ProductFile &file : kPackage) {
            package.files.append({QString::fromUtf8(file.path), qint64(qstrlen(file.content)), 0});
        }
        const PlacementPlan plan = planPlacement(root, package, read ? &record : nullptr, false);
        if (plan.conflict.isEmpty()) {
            const QString run = recordFolder(ws.root) + QStringLiteral("/run-Fuzzed");
            for (const ProductFile &file : kPackage) {
                write(run + QStringLiteral("/staging/") + QString::fromUtf8(file.path),
                      file.content);
            }
            QDir().mkpath(run + QStringLiteral("/aside"));
            InstallJournal journal(ws.journal);
            journal.write({step(InstallJournal::Kind::Begin, ws.root, QString()),
                           step(InstallJournal::Kind::RunFolder, QString(), run)});
            if (carryOutPlacement(plan, ws.root, run + QStringLiteral("/staging"),
                                  run + QStringLiteral("/aside"), &journal)) {
                QVector<InstallJournal::Step> after;
                for (const RecordedFile &file : plan.removeAfter) {
                    after << step(InstallJournal::Kind::Remove, ws.root,
                                  ws.root + QLatin1Char('/') + file.path, QString(), file.size,
                                  file.crc);
                }
                for (const QString &folder : plan.removeFoldersAfter) {
                    after << step(InstallJournal::Kind::RemoveDir, ws.root,
                                  ws.root + QLatin1Char('/') + folder);
                }
                after << step(InstallJournal::Kind::Commit, QString(), QString());
                journal.write(after);
                journal.complete();
            } else {
                journal.rollBack();
            }
        }
    }
    fuzz::check(outsideView(ws.outside) == ws.outsideBefore,
                "the upgrade changed something outside the installation");
    fuzz::check(QFileInfo(ws.root + QStringLiteral("/shared")).isSymLink(),
                "the user's link inside the installation is gone");
    return 0;
}
