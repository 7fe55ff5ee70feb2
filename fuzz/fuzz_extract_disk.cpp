// Archive extraction of arbitrary bytes into a folder on disk, for what only
// a file system shows; fuzz_extract covers the reading and checking faster,
// in memory. Whatever the archive holds (entry names with "..", absolute
// names, drive letters, backslashes, link entries, damaged data), nothing may
// change outside the target folder: a write guard checks every file-system
// call made while the extractor runs, and the listings around the folder are
// compared after each run. The target folder starts each run holding links
// that lead outside it (to a folder, to a file, one level down too), as a
// previous installation or a user might have left them: entries must never
// be written through them. A successful run must report every entry once, in
// order, and every path it returns must exist inside the folder.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "fuzz/write_guard.h"
#include "installer/package/archive_extractor.h"

namespace {

const QByteArray kCanary = QByteArrayLiteral("must stay as it is");

// Links made in the target before each run: name inside the target, where
// it leads (relative to the workspace's root).
const struct {
    const char *name;
    const char *leadsTo;
} kLinks[] = {
    {"data", "outside"},
    {"canary.txt", "outside/canary.txt"},
    {"dangling.txt", "outside/victim.txt"},
    {"sub/data", "outside"},
    {"sub/dangling.txt", "outside/victim.txt"},
};

struct Workspace {
    QTemporaryDir root;
    QString base, archive, box, target, outside, cwd;
    QStringList rootListing;

    Workspace() {
        fuzz::check(root.isValid(), "no temporary folder");
        // Canonical paths: the extractor reports paths with links resolved.
        base = QFileInfo(root.path()).canonicalFilePath();
        archive = base + QStringLiteral("/archive.zip");
        box = base + QStringLiteral("/box");
        target = box + QStringLiteral("/Orvexa");
        outside = base + QStringLiteral("/outside");
        cwd = base + QStringLiteral("/cwd");
        QDir().mkpath(box);
        QDir().mkpath(outside);
        QDir().mkpath(cwd);
        QFile canary(outside + QStringLiteral("/canary.txt"));
        fuzz::check(canary.open(QIODevice::WriteOnly) && canary.write(kCanary) == kCanary.size(),
                    "cannot write the canary");
        canary.close();
        QFile(archive).open(QIODevice::WriteOnly);
        rootListing = listing(base);
    }

    static QStringList listing(const QString &dir) {
        return QDir(dir).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

Workspace &workspace() {
    static Workspace ws;
    return ws;
}

// Makes every folder below dir writable again (an entry may have taken the
// rights away), then removes dir's content.
void makeRemovable(const QString &dir) {
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfoList children =
        QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &child : children) {
        if (!child.isSymLink()) {
            makeRemovable(child.absoluteFilePath());
        }
    }
}

void makeLinks(const Workspace &ws) {
    for (const auto &link : kLinks) {
        const QString path = ws.target + QLatin1Char('/') + QLatin1String(link.name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        fuzz::check(QFile::link(ws.base + QLatin1Char('/') + QLatin1String(link.leadsTo), path),
                    "cannot make the links in the target");
    }
}

bool isPremadeLink(const Workspace &ws, const QString &path) {
    for (const auto &link : kLinks) {
        if (path == ws.target + QLatin1Char('/') + QLatin1String(link.name)) {
            return true;
        }
    }
    return false;
}

void checkNoLinkLeavesTheBox(const Workspace &ws) {
    QDirIterator it(ws.box, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() && !isPremadeLink(ws, info.absoluteFilePath())) {
            const QString resolved =
                QDir::cleanPath(info.absolutePath() + QLatin1Char('/') + info.symLinkTarget());
            fuzz::check(resolved.startsWith(ws.box + QLatin1Char('/')),
                        "a link inside the folder points outside it");
        }
    }
}

void checkNothingOutsideChanged(const Workspace &ws) {
    fuzz::check(Workspace::listing(QFileInfo(ws.box).absolutePath()) == ws.rootListing,
                "the folder around the target changed");
    fuzz::check(Workspace::listing(ws.outside) == QStringList{QStringLiteral("canary.txt")},
                "something was written beside the target");
    QFile canary(ws.outside + QStringLiteral("/canary.txt"));
    fuzz::check(canary.open(QIODevice::ReadOnly) && canary.readAll() == kCanary,
                "the canary outside the target changed");
    fuzz::check(Workspace::listing(ws.cwd).isEmpty(),
                "something was written to the working folder");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::silenceQtMessages();
    workspace();
    fuzz::readerPool();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Workspace &ws = workspace();
    {
        QFile archive(ws.archive);
        fuzz::check(
            archive.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                archive.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size),
            "cannot write the archive");
    }

    makeLinks(ws);
    ArchiveExtractor extractor;
    ReadAheadOptions readAhead;
    readAhead.pool = &fuzz::readerPool();
    extractor.setReadAhead(readAhead);
    int reported = 0;
    int total = -1;
    QObject::connect(
        &extractor, &ArchiveExtractor::signalUnCompressProgress, &extractor,
        [&](int curcount, int totalcount) {
            fuzz::check(curcount == reported + 1, "progress skipped or repeated an entry");
            fuzz::check(total < 0 || totalcount == total, "the entry total changed");
            fuzz::check(curcount <= totalcount, "progress beyond the entry total");
            reported = curcount;
            total = totalcount;
        },
        Qt::DirectConnection);

    // Relative names would land in the working folder: make it an empty
    // one of ours while the extractor runs.
    char saved[PATH_MAX];
    fuzz::check(getcwd(saved, sizeof saved) && chdir(ws.cwd.toLocal8Bit().constData()) == 0,
                "cannot enter the working folder");
    QStringList written;
    {
        fuzz::WriteGuard guard(ws.box.toStdString());
        written = extractor.extractAll(ws.archive, ws.target);
    }
    fuzz::check(chdir(saved) == 0, "cannot return to the working folder");

    if (!written.isEmpty()) {
        fuzz::check(extractor.error() == ArchiveExtractor::Error::None,
                    "a successful run reports an error");
        fuzz::check(written.size() == reported && reported == total,
                    "a successful run did not report every entry once");
        for (const QString &path : written) {
            fuzz::check(path.startsWith(ws.target + QLatin1Char('/')) || path == ws.target,
                        "a returned path lies outside the target");
            fuzz::check(QFileInfo::exists(path), "a returned path does not exist");
        }
    } else {
        fuzz::check(extractor.error() != ArchiveExtractor::Error::None,
                    "a failed run reports no error");
    }

    checkNoLinkLeavesTheBox(ws);
    checkNothingOutsideChanged(ws);
    makeRemovable(ws.box);
    QDir(ws.target).removeRecursively();
    fuzz::check(Workspace::listing(ws.box).isEmpty(), "the target could not be cleared");
    return 0;
}
