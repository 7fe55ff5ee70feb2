/*
 * Exercises ArchiveExtractor against small zip files built in a temporary folder, and
 * entryTargetPath against a table of names. A typical case writes an archive, sometimes damages
 * its bytes or headers afterwards, runs extractAll, then compares the returned list, error(), the
 * progress signals and the files on disk. checkEntries, which sees the archive without a target
 * folder, is often run on the same file, and the two do not report the same error in every case.
 * Options such as setReadAhead and setSkipped are given before extractAll.
 */
#include "installer/package/archive_extractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <utility>

#include "installer/package/entry_inflater.h"
#include "support/file_tree.h"
#include "support/zip_builder.h"

using testsupport::filesBelow;
using testsupport::readAll;
using testsupport::writeZip;
using testsupport::ZipEntry;

namespace {

// Marks every entry of the archive as packed with `method`, in both of its
// headers, leaving its data as it is.
bool setMethod(const QString &path, quint16 method) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    // Zip headers hold numbers with the low byte first: method 12 becomes the bytes 0c 00.
    const char value[2] = {char(method & 0xff), char(method >> 8)};
    // The method lies 8 bytes into a local header and 10 bytes into a central directory record,
    // which has an additional version field before it. Both copies are changed so that they agree,
    // whichever one a reader consults.
    for (const auto &[signature, offset] : {std::pair<QByteArray, int>{QByteArray("PK\x03\x04"), 8},
                                            {QByteArray("PK\x01\x02"), 10}}) {
        // This is a plain byte search, not a walk through the headers, so an entry whose data
        // contained one of the signatures would be altered too. Test payloads must not contain
        // them.
        for (int at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            bytes.replace(at + offset, 2, value, 2);
        }
    }
    // readAll leaves the position at the end of the file, so without the seek the changed copy
    // would be appended. Two bytes replace two bytes, so the length and all offsets in the archive
    // stay as they were and nothing has to be truncated.
    return file.seek(0) && file.write(bytes) == bytes.size();
}

// Makes the archive's end record declare `count` entries, whatever it holds.
bool setDeclaredEntries(const QString &path, quint16 count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    // The end record comes after all entries and the central directory, so the last match is
    // taken; an earlier one could only be a chance match in their bytes.
    const int end = bytes.lastIndexOf(QByteArray("PK\x05\x06"));
    if (end < 0) {
        return false;
    }
    const char value[2] = {char(count & 0xff), char(count >> 8)};
    // The end record has two counts: the entries on this disk at offset 8 and the entries in total
    // at offset 10. In a single-file archive they must be equal, so both are set.
    bytes.replace(end + 8, 2, value, 2);
    bytes.replace(end + 10, 2, value, 2);
    return file.seek(0) && file.write(bytes) == bytes.size();
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty temporary
// folder, which is deleted with the fixture. Neither the archive nor the target exists until a
// test makes it.
class ArchiveExtractorTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString archive() const { return tmp.path() + "/a.zip"; }
    // The target sits one level down so that "../" escapes land in tmp.
    QString target() const { return tmp.path() + "/box/Orvexa"; }
};

TEST_F(ArchiveExtractorTest, UnpacksEveryEntryInOrderWithProgress) {
    ASSERT_TRUE(writeZip(archive(), {
                                        {"bin/", {}},
                                        {"bin/orvexa.exe", "program", 0100755},
                                        {"数据/行情/上海.dat", QByteArray(10000, 'q')},
                                        {"empty.txt", {}},
                                        {"a/../readme.txt", "inside after all"},
                                    }));
    ArchiveExtractor extractor;
    QSignalSpy progress(&extractor, &ArchiveExtractor::signalUnCompressProgress);

    const QStringList written = extractor.extractAll(archive(), target());

    // Taken only after the extraction, because canonicalFilePath gives an empty string for a
    // folder that does not exist yet. The canonical form is needed since the returned paths have
    // links resolved, and the temporary folder may itself be reached through one.
    const QString root = QFileInfo(target()).canonicalFilePath();
    EXPECT_EQ(written,
              QStringList({root + "/bin/", root + "/bin/orvexa.exe", root + "/数据/行情/上海.dat",
                           root + "/empty.txt", root + "/readme.txt"}));
    EXPECT_EQ(extractor.error(), ArchiveExtractor::Error::None);
    EXPECT_EQ(readAll(target() + "/数据/行情/上海.dat"), QByteArray(10000, 'q'));
    EXPECT_EQ(readAll(target() + "/readme.txt"), QByteArray("inside after all"));
    EXPECT_EQ(QFileInfo(target() + "/empty.txt").size(), 0);
    EXPECT_TRUE(QFileInfo(target() + "/bin/orvexa.exe").isExecutable());
    // One signal per entry, folders and empty files included: (1, 5), (2, 5) up to (5, 5). No
    // event loop runs in between, so the signals must have been emitted by the time extractAll
    // returns.
    ASSERT_EQ(progress.size(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(progress.at(k).at(0).toInt(), k + 1);
        EXPECT_EQ(progress.at(k).at(1).toInt(), 5);
    }
}

TEST_F(ArchiveExtractorTest, ReplacesFilesLeftFromBefore) {
    QDir().mkpath(target());
    QFile old(target() + "/f.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is longer than the new on purpose: if the file were overwritten without
    // being cut, "new" would be followed by the rest of the old text.
    old.write("a much longer old content");
    old.close();
    ASSERT_TRUE(writeZip(archive(), {{"f.txt", "new"}}));
    ArchiveExtractor extractor;
    EXPECT_EQ(extractor.extractAll(archive(), target()).size(), 1);
    EXPECT_EQ(readAll(target() + "/f.txt"), QByteArray("new"));
}

TEST_F(ArchiveExtractorTest, CrcErrorInAMiddleEntryDeletesWhatWasWritten) {
    ASSERT_TRUE(writeZip(archive(), {
                                        {"first.txt", "first", 0, true},
                                        {"second.txt", "second", 0, true},
                                        {"broken.txt", "BROKEN-PAYLOAD", 0, true},
                                        {"last.txt", "last", 0, true},
                                    }));
    // The damage is found by searching for the payload text, so that entry must lie in the archive
    // uncompressed. The headers keep the old checksum, which no longer matches the data.
    ASSERT_TRUE(testsupport::corruptFirst(archive(), "BROKEN-PAYLOAD"));
    ArchiveExtractor extractor;
    QSignalSpy progress(&extractor, &ArchiveExtractor::signalUnCompressProgress);

    EXPECT_TRUE(extractor.extractAll(archive(), target()).isEmpty());
    EXPECT_EQ(extractor.error(), ArchiveExtractor::Error::EntryFailed);
    EXPECT_EQ(extractor.failedEntry(), QString("broken.txt"));
    // Only first.txt and second.txt were completed; the broken entry and the one after it are not
    // counted. Those two files are then deleted again, so the target holds no files.
    EXPECT_EQ(progress.size(), 2);
    EXPECT_EQ(filesBelow(target()), QStringList());
}

// Skipped entries are neither read nor written (a damaged one among them
// goes unnoticed), a skipped folder is made only for what is written in it,
// and the progress still reaches the whole.
TEST_F(ArchiveExtractorTest, SkippedEntriesAreNotReadButCounted) {
    struct Case {
        const char *what;
        // Folder entries are named here without their closing slash: "docs" stands for the entry
        // "docs/". Skipping it does not skip what lies in it, so docs/a.txt is still written
        // unless it is listed itself.
        QSet<QString> skipped;
        QStringList files;
    } cases[] = {
        {"nothing skipped", {}, {"bin/orvexa.exe", "broken.dat", "docs/a.txt", "last.txt"}},
        {"the damaged entry and a folder",
         {"broken.dat", "docs"},
         {"bin/orvexa.exe", "docs/a.txt", "last.txt"}},
        {"everything",
         {"bin", "bin/orvexa.exe", "broken.dat", "docs", "docs/a.txt", "last.txt"},
         {}},
        {"all but the last",
         {"bin", "bin/orvexa.exe", "broken.dat", "docs", "docs/a.txt"},
         {"last.txt"}},
    };
    ASSERT_TRUE(writeZip(archive(), {
                                        {"bin/", {}},
                                        {"bin/orvexa.exe", "program", 0100755},
                                        {"broken.dat", "BROKEN-PAYLOAD", 0, true},
                                        {"docs/", {}},
                                        {"docs/a.txt", "a"},
                                        {"last.txt", "last"},
                                    }));
    ASSERT_TRUE(testsupport::corruptFirst(archive(), "BROKEN-PAYLOAD"));
    // Entries held whole, and entries streamed by the writer (all but the
    // smallest, with a tiny memory limit).
    ReadAheadOptions streamed;
    streamed.entryMemoryLimit = 2;
    // The skipped entries found from the list read again, or from the places
    // the check of the archive found.
    ArchiveExtractor::Summary summary;
    // The check succeeds although broken.dat is damaged: it does not verify the data of ordinary
    // entries. It records one place for each of the six entries, folders included.
    ASSERT_EQ(ArchiveExtractor::checkEntries(archive(), &summary), ArchiveExtractor::Error::None);
    ASSERT_EQ(summary.entryPlaces.size(), 6);
    for (const QStringList &places : {QStringList(), summary.entryPlaces}) {
        for (const ReadAheadOptions &options : {ReadAheadOptions(), streamed}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(QString("%1, memory limit %2, places %3")
                                 .arg(c.what)
                                 .arg(options.entryMemoryLimit)
                                 .arg(places.isEmpty() ? "read again" : "known")
                                 .toStdString());
                // All sixteen runs (two sources of places, two memory limits, four cases) share
                // one target, so it is emptied first; otherwise files from an earlier run could
                // hide a missing one.
                QDir(target()).removeRecursively();
                ArchiveExtractor extractor;
                extractor.setReadAhead(options);
                extractor.setSkipped(c.skipped, places);
                QSignalSpy progress(&extractor, &ArchiveExtractor::signalUnCompressProgress);
                extractor.extractAll(archive(), target());
                const bool damagedRead = !c.skipped.contains("broken.dat");
                EXPECT_EQ(extractor.error(), damagedRead ? ArchiveExtractor::Error::EntryFailed
                                                         : ArchiveExtractor::Error::None);
                // Only the "nothing skipped" case gets here. Its run must fail, so its file list
                // is never compared.
                if (damagedRead) {
                    continue;
                }
                EXPECT_EQ(filesBelow(target()), c.files);
                EXPECT_EQ(readAll(target() + "/last.txt"),
                          c.files.contains("last.txt") ? QByteArray("last") : "<missing>");
                EXPECT_EQ(QFileInfo::exists(target() + "/bin"), c.files.contains("bin/orvexa.exe"));
                ASSERT_FALSE(progress.isEmpty());
                // Only the last signal is compared, not how many there were, so skipped entries
                // may be counted in any grouping. Even when everything is skipped, at least one
                // signal must arrive and the last must be (6, 6).
                EXPECT_EQ(progress.last().at(0).toInt(), 6);
                EXPECT_EQ(progress.last().at(1).toInt(), 6);
            }
        }
    }
}

TEST_F(ArchiveExtractorTest, EntriesTooLargeForMemoryAreStreamedInTheirPlace) {
    QByteArray large(int(kEntryMemoryLimit) + (1 << 20), 'L');
    // The first four bytes become the ELF signature, which the test expects to make the unpacked
    // file executable, since the entry sets no mode. The literal is split because "\x7FELF" would
    // read the E as a further hex digit.
    large.replace(0, 4,
                  "\x7F"
                  "ELF");
    ASSERT_TRUE(writeZip(archive(), {
                                        {"before.txt", "before"},
                                        {"bin/large.bin", large},
                                        {"bin/", {}},
                                        {"after.txt", "after"},
                                    }));
    ArchiveExtractor extractor;
    QSignalSpy progress(&extractor, &ArchiveExtractor::signalUnCompressProgress);
    // The entry "bin/" comes after a file inside it, so the folder already exists when its turn
    // comes. That must not fail, and it still counts as one of the four.
    EXPECT_EQ(extractor.extractAll(archive(), target()).size(), 4);
    EXPECT_EQ(extractor.error(), ArchiveExtractor::Error::None);
    EXPECT_EQ(progress.size(), 4);
    EXPECT_EQ(readAll(target() + "/bin/large.bin"), large);
    EXPECT_TRUE(QFileInfo(target() + "/bin/large.bin").isExecutable());
    EXPECT_EQ(readAll(target() + "/after.txt"), QByteArray("after"));
}

TEST_F(ArchiveExtractorTest, WhereAndHowFarAheadEntriesAreReadChangesNothingUnpacked) {
    QByteArray text;
    for (int i = 0; i < 2000; ++i) {
        text += "price volume " + QByteArray::number(i) + "\n";
    }
    ASSERT_TRUE(writeZip(archive(), {
                                        {"bin/", {}},
                                        {"bin/tool",
                                         "\x7F"
                                         "ELF and more",
                                         0},
                                        {"行情/数据.txt", text},
                                        {"small.txt", "small", 0, true},
                                        {"bin/alias", "tool", 0120777},
                                        {"last.txt", text.left(100)},
                                    }));
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    ReadAheadOptions onPool;
    onPool.pool = &pool;
    // Limits so small that every entry with data is streamed or waits.
    ReadAheadOptions tiny;
    // Worked through for this archive: bin/tool has 13 bytes and fits the budget of 16 alone, but
    // together with the 5 bytes of small.txt it would need 18. The long text exceeds the limit by
    // itself.
    tiny.memoryBudget = 16;
    tiny.entryMemoryLimit = 16;
    ReadAheadOptions tinyOnPool = tiny;
    tinyOnPool.pool = &pool;
    ReadAheadOptions oneThread;
    oneThread.threads = 1;

    QStringList expectedTree;
    for (const ReadAheadOptions &options :
         {ReadAheadOptions(), onPool, tiny, tinyOnPool, oneThread}) {
        QDir(target()).removeRecursively();
        ArchiveExtractor extractor;
        extractor.setReadAhead(options);
        ASSERT_EQ(extractor.extractAll(archive(), target()).size(), 6);
        EXPECT_EQ(readAll(target() + "/行情/数据.txt"), text);
        EXPECT_EQ(readAll(target() + "/bin/alias"), QByteArray("tool"));
        EXPECT_TRUE(QFileInfo(target() + "/bin/tool").isExecutable());
        const QStringList tree = testsupport::treeOf(target());
        // The first run, with default options, supplies the tree that the later four are compared
        // with. The direct checks above make sure that this reference is itself right.
        if (expectedTree.isEmpty()) {
            expectedTree = tree;
        }
        EXPECT_EQ(tree, expectedTree);
    }
}

TEST_F(ArchiveExtractorTest, EntriesPackedAnotherWayFailUnread) {
    // bzip2 data cut short: QuaZIP built with bzip2 would read it forever.
    const QByteArray truncatedBzip2("BZh91AY&SY");
    ASSERT_TRUE(writeZip(archive(), {{"data.bin", truncatedBzip2, 0, true}}));
    ASSERT_TRUE(setMethod(archive(), 12));
    // The check passes because the name is harmless and the packing method of an ordinary file is
    // not examined there. The refusal comes only when the entry is to be unpacked.
    EXPECT_EQ(ArchiveExtractor::checkEntries(archive()), ArchiveExtractor::Error::None);
    ArchiveExtractor extractor;
    EXPECT_TRUE(extractor.extractAll(archive(), target()).isEmpty());
    EXPECT_EQ(extractor.error(), ArchiveExtractor::Error::EntryFailed);
    EXPECT_EQ(filesBelow(target()), QStringList());

    // A link so packed: where it leads cannot be read, so it is not let in.
    ASSERT_TRUE(writeZip(archive(), {{"link", truncatedBzip2, 0120777, true}}));
    ASSERT_TRUE(setMethod(archive(), 12));
    EXPECT_EQ(ArchiveExtractor::checkEntries(archive()), ArchiveExtractor::Error::UnsafeEntry);
    EXPECT_TRUE(extractor.extractAll(archive(), target()).isEmpty());
    EXPECT_EQ(extractor.error(), ArchiveExtractor::Error::EntryFailed);
}

TEST_F(ArchiveExtractorTest, AnArchiveDeclaringFewerEntriesThanItListsFails) {
    // Declaring none, the archive still lists both: progress must never go
    // beyond the whole it declares.
    ASSERT_TRUE(writeZip(archive(), {{"a.txt", "a"}, {"b.txt", "b"}}));
    ASSERT_TRUE(setDeclaredEntries(archive(), 0));
    EXPECT_EQ(ArchiveExtractor::checkEntries(archive()),
              ArchiveExtractor::Error::CannotOpenArchive);
    ArchiveExtractor extractor;
    QSignalSpy progress(&extractor, &ArchiveExtractor::signalUnCompressProgress);
    EXPECT_TRUE(extractor.extractAll(archive(), target()).isEmpty());
    // The check calls this archive impossible to open, while the extraction reports ArchiveFailed.
    // Callers that tell errors apart must expect both values for the same file.
    EXPECT_EQ(extractor.error(), ArchiveExtractor::Error::ArchiveFailed);
    EXPECT_EQ(progress.size(), 0);
    EXPECT_EQ(filesBelow(target()), QStringList());
}

TEST_F(ArchiveExtractorTest, DeletionStopsAtTheFirstDirectoryOfTheList) {
    ASSERT_TRUE(writeZip(archive(), {
                                        {"early.txt", "early", 0, true},
                                        {"dir/", {}},
                                        {"dir/late.txt", "late", 0, true},
                                        {"broken.txt", "BROKEN-PAYLOAD", 0, true},
                                    }));
    ASSERT_TRUE(testsupport::corruptFirst(archive(), "BROKEN-PAYLOAD"));
    ArchiveExtractor extractor;
    EXPECT_TRUE(extractor.extractAll(archive(), target()).isEmpty());
    // The written list is early.txt, dir/, dir/late.txt. Deletion goes from the front, removes
    // early.txt and ends at dir/, so dir/late.txt stays. Cleaning up after a failure is therefore
    // complete only if no folder entry was written before the files.
    EXPECT_EQ(filesBelow(target()), QStringList({"dir/late.txt"}));
}

TEST_F(ArchiveExtractorTest, UnsafeEntriesFailAndNothingLandsOutside) {
    const struct {
        const char *name;
        QByteArray data;
        quint32 mode;
    } cases[] = {
        {"../evil.txt", "evil", 0},
        {"a/../../evil.txt", "evil", 0},
        {"/tmp/orv-absolute-evil.txt", "evil", 0},
        {"C:/evil.txt", "evil", 0},
        {"sub/c:evil.txt", "evil", 0},
        {"..\\evil.txt", "evil", 0},
        {"escape", "../../outside-target", 0120777},
        {"abs-link", "/etc/passwd", 0120777},
        // Back in through the folder's own name: only so for a folder of that name.
        {"back-in", "../Orvexa/good.txt", 0120777},
        // A file in place of the folder itself.
        {".", "x", 0},
        {"sub/..", "x", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(tmp.path() + "/box").removeRecursively();
        // A harmless entry precedes the unsafe one, so a run that wrote entries before finding the
        // bad name would have something to leave behind. Afterwards a.zip must be the only file
        // below the temporary folder.
        ASSERT_TRUE(writeZip(archive(), {{"good.txt", "good"}, {c.name, c.data, c.mode}}));
        EXPECT_EQ(ArchiveExtractor::checkEntries(archive()), ArchiveExtractor::Error::UnsafeEntry);
        ArchiveExtractor extractor;
        EXPECT_TRUE(extractor.extractAll(archive(), target()).isEmpty());
        EXPECT_EQ(extractor.error(), ArchiveExtractor::Error::UnsafeEntry);
        EXPECT_EQ(filesBelow(tmp.path()), QStringList({"a.zip"}));
        // This path lies outside the temporary folder, where the listing above cannot see it, so
        // it needs its own check.
        EXPECT_FALSE(QFileInfo::exists("/tmp/orv-absolute-evil.txt"));
    }
}

TEST_F(ArchiveExtractorTest, LinkEntryInsideIsUnpackedAsAPlainFile) {
    ASSERT_TRUE(
        writeZip(archive(), {{"lib/real.so", "real"}, {"lib/alias.so", "real.so", 0120777}}));
    ArchiveExtractor extractor;
    EXPECT_EQ(extractor.extractAll(archive(), target()).size(), 2);
    // No link is made on disk: the file holds the target's name as text. The target real.so is
    // resolved from lib/, the entry's own folder, and so stays inside.
    EXPECT_FALSE(QFileInfo(target() + "/lib/alias.so").isSymLink());
    EXPECT_EQ(readAll(target() + "/lib/alias.so"), QByteArray("real.so"));
}

TEST_F(ArchiveExtractorTest, LinksOnDiskCannotCarryEntriesOutside) {
    QDir().mkpath(target());
    QDir().mkpath(tmp.path() + "/elsewhere");
    ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere", target() + "/data"));
    // victim.txt does not exist, so this link leads nowhere. Opening it for writing would create
    // the file in elsewhere, which is why testing only whether the path exists would not be enough
    // to notice it.
    ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere/victim.txt", target() + "/dangling.txt"));
    // The same one folder down, beside a file written first: a folder already
    // written to does not vouch for what lies in it.
    QDir().mkpath(target() + "/sub");
    ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere", target() + "/sub/data"));
    ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere/victim.txt", target() + "/sub/dangling.txt"));

    // These names are harmless as text; only the links on disk make them lead outside. The target
    // is not emptied between rounds, so a failed run must also leave the links in place for the
    // next name.
    for (const char *name :
         {"data/evil.txt", "dangling.txt", "sub/data/evil.txt", "sub/dangling.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeZip(archive(), {{"ok.txt", "ok"}, {"sub/ok.txt", "ok"}, {name, "evil"}}));
        ArchiveExtractor extractor;
        EXPECT_TRUE(extractor.extractAll(archive(), target()).isEmpty());
        EXPECT_EQ(extractor.error(), ArchiveExtractor::Error::UnsafeEntry);
        EXPECT_EQ(filesBelow(tmp.path() + "/elsewhere"), QStringList());
    }
}

TEST_F(ArchiveExtractorTest, UnreadableOrEmptyArchivesAreReportedAndChecked) {
    QFile junk(archive());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a zip archive at all");
    junk.close();
    ArchiveExtractor extractor;
    EXPECT_TRUE(extractor.extractAll(archive(), target()).isEmpty());
    EXPECT_EQ(extractor.error(), ArchiveExtractor::Error::CannotOpenArchive);
    EXPECT_EQ(ArchiveExtractor::checkEntries(archive()),
              ArchiveExtractor::Error::CannotOpenArchive);
    EXPECT_EQ(ArchiveExtractor::checkEntries(tmp.path() + "/missing.zip"),
              ArchiveExtractor::Error::CannotOpenArchive);

    // An archive without entries installs nothing; QuaZIP does not even open it.
    ASSERT_TRUE(writeZip(archive(), {}));
    EXPECT_TRUE(extractor.extractAll(archive(), target()).isEmpty());
    EXPECT_NE(extractor.error(), ArchiveExtractor::Error::None);
    EXPECT_NE(ArchiveExtractor::checkEntries(archive()), ArchiveExtractor::Error::None);

    // A link's target counts from the folder holding the link: "y" in x/link means x/y, which is
    // inside, so the check accepts it.
    ASSERT_TRUE(writeZip(archive(), {{"x/", {}}, {"x/y", "y"}, {"x/link", "y", 0120777}}));
    EXPECT_EQ(ArchiveExtractor::checkEntries(archive()), ArchiveExtractor::Error::None);
}

TEST(EntryTargetPathTest, KeepsNamesInsideTheDirectory) {
    // This folder need not exist: the expected results follow from the text of the names alone.
    const QString root = "/r/Orvexa";
    // A closing slash marks a folder and is kept. Thus "a/../" gives the root folder itself and is
    // allowed, while "a/.." would put a file in the root's place and is refused. A drive letter is
    // refused in any part of the name, not just the first, and a backslash is refused rather than
    // read as a separator.
    const struct {
        const char *name;
        const char *expected;  // empty: refused
    } cases[] = {
        {"a.txt", "/r/Orvexa/a.txt"},
        {"dir/", "/r/Orvexa/dir/"},
        {"a/./b//c.txt", "/r/Orvexa/a/b/c.txt"},
        {"a/../b.txt", "/r/Orvexa/b.txt"},
        {"./", "/r/Orvexa/"},
        {"a/../", "/r/Orvexa/"},
        {".", ""},
        {"a/..", ""},
        {"中文/文件.txt", "/r/Orvexa/中文/文件.txt"},
        {"..", ""},
        {"../x", ""},
        {"a/../../x", ""},
        {"/abs", ""},
        {"C:/x", ""},
        {"c:x", ""},
        {"a/D:/x", ""},
        {"a\\b", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        // A refused name gives an empty string. Qt treats null and empty strings as equal, so
        // either form matches the empty expectation.
        EXPECT_EQ(entryTargetPath(root, QString::fromUtf8(c.name)), QString::fromUtf8(c.expected))
            << c.name;
    }
}

}  // namespace
