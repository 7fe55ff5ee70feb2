// Archive extraction of arbitrary bytes into a temporary folder. Whatever the
// archive holds (entry names with "..", absolute names, drive letters,
// backslashes, link entries, damaged data), nothing may change outside the
// target folder: a write guard checks every file-system call made while the
// extractor runs, and the listings around the folder are compared after each
// run. A successful run must report every entry once, in order, and every
// path it returns must exist inside the folder.
//
// The same bytes also go through the in-memory entry reader on its own, with
// a small memory limit so that declared sizes decide between memory and
// streaming: whatever the central directory declares, an entry it unpacks
// has exactly the declared size and CRC, reading through QuaZIP and reading
// the file directly agree, and no buffer is overrun (ASan).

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
#include "installer/archive_extractor.h"
#include "installer/entry_inflater.h"

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

namespace {

const QByteArray kCanary = QByteArrayLiteral("must stay as it is");

struct Workspace {
    QTemporaryDir root;
    QString archive, box, target, outside, cwd;
    QStringList rootListing;

    Workspace() {
        fuzz::check(root.isValid(), "no temporary folder");
        // Canonical paths: the extractor reports paths with links resolved.
        const QString base = QFileInfo(root.path()).canonicalFilePath();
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

void checkNoLinkLeavesTheBox(const Workspace &ws) {
    QDirIterator it(ws.box, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink()) {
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

// Stored and unpacked bytes together; small, so that the fuzzer's declared
// sizes fall on both sides of it.
constexpr qint64 kFuzzMemoryLimit = 1 << 20;

EntryReadResult readEntry(QuaZip &zip, const QuaZipFileInfo64 &info, QFile *direct,
                          EntryInflater &inflater, QByteArray *data) {
    RawEntry raw;
    const EntryReadResult read = readRawEntry(zip, info, &raw, kFuzzMemoryLimit, direct);
    if (read != EntryReadResult::Done) {
        return read;
    }
    fuzz::check(raw.stored.size() == qint64(info.compressedSize),
                "a raw read returned other than the declared stored size");
    return inflater.inflate(raw, data);
}

void checkEntryReader(const QString &archivePath) {
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip) || !zip.goToFirstFile()) {
        return;
    }
    QFile direct(archivePath);
    fuzz::check(direct.open(QIODevice::ReadOnly | QIODevice::Unbuffered),
                "cannot open the archive");
    EntryInflater inflater;
    int entries = 0;
    do {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info) || ++entries > 64) {
            break;
        }
        QByteArray viaQuaZip, viaFile;
        const EntryReadResult a = readEntry(zip, info, nullptr, inflater, &viaQuaZip);
        const EntryReadResult b = readEntry(zip, info, &direct, inflater, &viaFile);
        fuzz::check(a == b, "reading through QuaZIP and reading the file disagree");
        if (a == EntryReadResult::Done) {
            fuzz::check(viaQuaZip == viaFile, "the two reads unpacked different bytes");
            fuzz::check(quint64(viaQuaZip.size()) == info.uncompressedSize,
                        "an unpacked entry differs from its declared size");
            fuzz::check(viaQuaZip.size() + qint64(info.compressedSize) <= kFuzzMemoryLimit,
                        "an entry beyond the memory limit was held in memory");
            fuzz::check(zipCrc32(viaQuaZip.constData(), viaQuaZip.size()) == info.crc,
                        "an unpacked entry differs from its declared CRC");
        } else if (a == EntryReadResult::Damaged) {
            fuzz::check(viaQuaZip.isEmpty(), "a damaged entry left data behind");
        }
    } while (zip.goToNextFile());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::silenceQtMessages();
    workspace();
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

    ArchiveExtractor extractor;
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

    checkEntryReader(ws.archive);
    checkNoLinkLeavesTheBox(ws);
    checkNothingOutsideChanged(ws);
    makeRemovable(ws.box);
    QDir(ws.target).removeRecursively();
    fuzz::check(Workspace::listing(ws.box).isEmpty(), "the target could not be cleared");
    return 0;
}
