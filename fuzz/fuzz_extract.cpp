// The archive's reading and checking on arbitrary bytes, as the installation
// does them: the installation's ArchiveExtractor (entry list, names in UTF-8
// or GBK, link targets, modes, sizes, CRCs, the inflater, the read-ahead
// threads with their memory limits, streaming what does not fit them), with
// what it unpacks placed in memory instead of on disk
// (fuzz/memory_extractor.h). The read-ahead runs on two threads kept for the
// whole run, so an input costs no new thread and no folder; fuzz_extract_disk
// covers what only a file system shows. A write guard ends the run if the
// extractor changes anything on disk at all: a placing operation that
// bypasses the memory tree.
//
// Whatever the bytes:
// - the check the installation makes before unpacking (checkEntries) and the
//   unpacking agree: an archive that unpacks passes the check, with the same
//   entry count and sizes, and one that passes the check fails to unpack only
//   for damaged data, never for an unsafe entry or one that cannot be placed;
// - a successful run reports every entry once, in order; every file holds
//   exactly the declared size and CRC of the last entry naming it; every
//   mode follows the installation's rules; nothing lies outside the target;
// - reading an entry through QuaZIP and straight from the file agree, and
//   an entry held in memory keeps to the memory limit.
// The memory limits of the read-ahead change with the input's length, so
// that small inputs reach both the in-memory and the streamed path.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/memory_extractor.h"
#include "fuzz/write_guard.h"
#include "installer/package/archive_extractor.h"
#include "installer/package/archive_file_device.h"
#include "installer/package/entry_inflater.h"
#include "installer/package/entry_names.h"

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

namespace {

// Where the memory tree puts the entries. The check before unpacking does
// not know the target folder: its verdict must hold for any.
const QString kRoot = QStringLiteral("/opt/Orvexa");
const QStringList kAlwaysExecutable = {QStringLiteral("orvexa.exe"),
                                       QStringLiteral("UnInstall.exe")};

// One file, rewritten for each input, in the temporary folder (memory when
// scripts/fuzz runs the target).
QString archivePath() {
    static const QString path =
        QDir::tempPath() + QStringLiteral("/fuzz_extract.%1.zip").arg(::getpid());
    return path;
}

// An empty folder of the run's own, the only place the extractor may change
// anything on disk: the memory tree stands in for the disk, so any change
// at all means a placing operation that bypasses it.
const std::string &untouchedFolder() {
    static QTemporaryDir dir;
    static const std::string path = dir.path().toStdString();
    return path;
}

// By the input's length: large limits (everything in memory) on one
// thread; tight ones (some entries streamed, the two threads waiting for
// room); tiny ones (everything streamed).
ReadAheadOptions readAheadFor(size_t size) {
    ReadAheadOptions options;
    options.pool = &fuzz::readerPool();
    switch (size % 3) {
        case 0:
            options.threads = 1;
            options.memoryBudget = 4 << 20;
            options.entryMemoryLimit = 1 << 20;
            break;
        case 1:
            options.threads = 2;
            options.memoryBudget = 1024;
            options.entryMemoryLimit = 600;
            break;
        default:
            options.threads = 1;
            options.memoryBudget = 64;
            options.entryMemoryLimit = 64;
            break;
    }
    return options;
}

// What the central directory declares for each target path, the last entry
// naming a path winning; the entries' sizes added up.
struct Declared {
    std::map<QString, QuaZipFileInfo64> byTarget;
    qint64 unpackedBytes = 0;
    int entries = 0;
    int unsafeNames = 0;
};

void checkModes(const fuzz::MemoryExtractor::Node &node, const QString &path) {
    fuzz::check(node.modeSet, "an unpacked path got no mode");
    fuzz::check(!(node.mode & (QFile::WriteGroup | QFile::WriteOther)),
                "an unpacked path is writable by others");
    if (node.isDir) {
        fuzz::check((node.mode & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) ==
                        (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
                    "an unpacked folder is not usable by its owner");
        return;
    }
    fuzz::check(node.mode & QFile::ReadOwner, "an unpacked file is not readable by its owner");
    for (const QString &name : kAlwaysExecutable) {
        if (path == kRoot + QLatin1Char('/') + name) {
            fuzz::check(node.mode & QFile::ExeOwner, "the program was not made executable");
        }
    }
}

void checkUnpacked(const fuzz::MemoryExtractor &extractor, const QStringList &written,
                   const ArchiveExtractor::Summary &summary, const Declared &declared) {
    fuzz::check(declared.unsafeNames == 0, "an entry with an unsafe name was unpacked");
    fuzz::check(summary.entries == declared.entries && summary.entries == written.size(),
                "the check and the unpacking count the entries differently");
    fuzz::check(summary.unpackedBytes == declared.unpackedBytes,
                "the check adds up the sizes wrongly");
    const auto &tree = extractor.tree();
    for (const QString &path : written) {
        const bool isDir = path.endsWith(QLatin1Char('/'));
        const auto node = tree.find(isDir ? path.chopped(1) : path);
        fuzz::check(node != tree.end() && node->second.isDir == isDir,
                    "a returned path was not placed as what it is");
        checkModes(node->second, node->first);
    }
    for (const auto &[target, info] : declared.byTarget) {
        if (target.endsWith(QLatin1Char('/'))) {
            continue;
        }
        const auto node = tree.find(target);
        fuzz::check(node != tree.end() && !node->second.isDir, "an unpacked file is missing");
        const QByteArray &data = node->second.data;
        fuzz::check(quint64(data.size()) == info.uncompressedSize,
                    "an unpacked file differs from its declared size");
        fuzz::check(zipCrc32(data.constData(), data.size()) == info.crc,
                    "an unpacked file differs from its declared CRC");
    }
    for (const auto &[path, node] : tree) {
        fuzz::check(path == kRoot || path.startsWith(kRoot + QLatin1Char('/')),
                    "something was placed outside the target");
    }
}

// Stored and unpacked bytes together, for reading entries one by one below;
// small, so that the fuzzer's declared sizes fall on both sides of it.
constexpr qint64 kEntryLimit = 1 << 20;

EntryReadResult readEntry(QuaZip &zip, const QuaZipFileInfo64 &info, QFile *direct,
                          EntryInflater &inflater, QByteArray *data) {
    RawEntry raw;
    const EntryReadResult read = readRawEntry(zip, info, &raw, kEntryLimit, direct);
    if (read != EntryReadResult::Done) {
        return read;
    }
    fuzz::check(raw.stored.size() == qint64(info.compressedSize),
                "a raw read returned other than the declared stored size");
    return inflater.inflate(raw, data);
}

// Walks the entry list: what it declares, and each entry read in memory
// through QuaZIP and straight from the file.
Declared walkEntries(const QString &path) {
    Declared declared;
    ArchiveFileDevice device(path);
    QuaZip zip(&device);
    keepRawEntryNames(zip);
    if (!zip.open(QuaZip::mdUnzip) || !zip.goToFirstFile()) {
        return declared;
    }
    QFile direct(path);
    fuzz::check(direct.open(QIODevice::ReadOnly | QIODevice::Unbuffered),
                "cannot open the archive");
    static EntryInflater inflater;
    do {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            break;
        }
        const QString target = entryTargetPath(kRoot, entryName(info));
        declared.unsafeNames += target.isEmpty();
        declared.byTarget[target] = info;
        declared.unpackedBytes += qint64(info.uncompressedSize);
        if (++declared.entries > 64) {
            continue;
        }
        QByteArray viaQuaZip, viaFile;
        const EntryReadResult a = readEntry(zip, info, nullptr, inflater, &viaQuaZip);
        const EntryReadResult b = readEntry(zip, info, &direct, inflater, &viaFile);
        fuzz::check(a == b, "reading through QuaZIP and reading the file disagree");
        if (a == EntryReadResult::Done) {
            fuzz::check(viaQuaZip == viaFile, "the two reads unpacked different bytes");
            fuzz::check(quint64(viaQuaZip.size()) == info.uncompressedSize,
                        "an unpacked entry differs from its declared size");
            fuzz::check(viaQuaZip.size() + qint64(info.compressedSize) <= kEntryLimit,
                        "an entry beyond the memory limit was held in memory");
            fuzz::check(zipCrc32(viaQuaZip.constData(), viaQuaZip.size()) == info.crc,
                        "an unpacked entry differs from its declared CRC");
        } else if (a == EntryReadResult::Damaged) {
            fuzz::check(viaQuaZip.isEmpty(), "a damaged entry left data behind");
        }
    } while (zip.goToNextFile());
    return declared;
}

// Progress as the extractor reported it during the current input.
int reported = 0;
int total = -1;

// One extractor for the whole run: making one reads the process's creation
// mask from /proc, which cost more than a whole input.
fuzz::MemoryExtractor &memoryExtractor() {
    static fuzz::MemoryExtractor *extractor = [] {
        auto *made = new fuzz::MemoryExtractor;
        made->setAlwaysExecutable(kAlwaysExecutable);
        made->setCreationMask(022);
        QObject::connect(
            made, &ArchiveExtractor::signalUnCompressProgress, made,
            [](int curcount, int totalcount) {
                fuzz::check(curcount == reported + 1, "progress skipped or repeated an entry");
                fuzz::check(total < 0 || totalcount == total, "the entry total changed");
                fuzz::check(curcount <= totalcount, "progress beyond the entry total");
                reported = curcount;
                total = totalcount;
            },
            Qt::DirectConnection);
        return made;
    }();
    return *extractor;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::silenceQtMessages();
    fuzz::readerPool();
    memoryExtractor();
    untouchedFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = archivePath();
    {
        QFile archive(path);
        fuzz::check(
            archive.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                archive.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size),
            "cannot write the archive");
    }

    ArchiveExtractor::Summary summary;
    const ArchiveExtractor::Error verdict = ArchiveExtractor::checkEntries(path, &summary);

    fuzz::MemoryExtractor &extractor = memoryExtractor();
    extractor.setReadAhead(readAheadFor(size));
    reported = 0;
    total = -1;
    QStringList written;
    {
        fuzz::WriteGuard guard(untouchedFolder());
        written = extractor.extractAll(path, kRoot);
        fuzz::waitForIdleReaders();
    }
    const ArchiveExtractor::Error error = extractor.error();

    if (!written.isEmpty()) {
        fuzz::check(error == ArchiveExtractor::Error::None, "a successful run reports an error");
        fuzz::check(written.size() == reported && reported == total,
                    "a successful run did not report every entry once");
        fuzz::check(verdict == ArchiveExtractor::Error::None,
                    "the check refuses an archive that unpacks");
        checkUnpacked(extractor, written, summary, walkEntries(path));
    } else {
        fuzz::check(error != ArchiveExtractor::Error::None, "a failed run reports no error");
        if (verdict == ArchiveExtractor::Error::None) {
            fuzz::check(error == ArchiveExtractor::Error::EntryFailed ||
                            error == ArchiveExtractor::Error::ArchiveFailed,
                        "an archive that passed the check failed for more than damaged data");
        }
    }

    if (written.isEmpty()) {
        walkEntries(path);
    }
    extractor.clear();
    return 0;
}
