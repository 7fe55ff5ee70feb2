/*
 * Checks the two steps that unpack a zip entry: readRawEntry fetches the stored bytes and
 * EntryInflater turns them into content. Each test writes a one-entry archive into the fixture's
 * temporary directory, in some cases falsifies its records or data, then passes it through
 * readOnlyEntry. That helper runs both steps twice, once with a direct file and once without, and
 * expects the two outcomes to match. The record helpers share one set of field offsets and rely on
 * the archive holding a single entry, whose local header starts at byte 0.
 */
#include "installer/package/entry_inflater.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

#include <gtest/gtest.h>

#include "support/zip_builder.h"

using testsupport::writeZip;
using testsupport::ZipEntry;

namespace {

// The size is also the seed, so equal sizes give equal bytes in every call and every run, and a
// failure can be repeated.
QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(size);
    for (char &c : bytes) {
        c = char(random.bounded(256));
    }
    return bytes;
}

// The order matters: the 300000 random bytes hardly compress, so the text's compressed blocks
// start a little past offset 300000 in an archive. DamagedDeflateDataFails aims its offsets by
// this.
QByteArray mixedContent() {
    QByteArray text;
    while (text.size() < 600000) {
        // The number follows the length so far, so lines differ yet compress well: the first ends
        // in 0, and being 28 bytes long it makes the second end in 28.
        text += "行情 price 13.80 volume " + QByteArray::number(text.size() % 977) + '\n';
    }
    return randomBytes(300000) + text;
}

struct Outcome {
    EntryReadResult result;
    QByteArray data;
};

// Both steps on the archive's only entry, as an extractor runs them, with
// the stored bytes read through QuaZIP or from the file directly.
Outcome readOnlyEntry(const QString &archive, qint64 limit, bool direct) {
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !zip.goToFirstFile()) {
        ADD_FAILURE() << "cannot open " << archive.toStdString();
        return {EntryReadResult::Damaged, {}};
    }
    QuaZipFileInfo64 info;
    zip.getCurrentFileInfo(&info);
    QFile file(archive);
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    RawEntry raw;
    const EntryReadResult read = readRawEntry(zip, info, &raw, limit, direct ? &file : nullptr);
    // Stream and Damaged both end here, since only Done leaves a raw entry to inflate.
    if (read != EntryReadResult::Done) {
        return {read, {}};
    }
    EntryInflater inflater;
    QByteArray data;
    const EntryReadResult result = inflater.inflate(raw, &data);
    return {result, data};
}

// Tests call this overload. The comparison sits here, so every case checks both ways of reading
// without asking for it.
Outcome readOnlyEntry(const QString &archive, qint64 limit = kEntryMemoryLimit) {
    const Outcome direct = readOnlyEntry(archive, limit, true);
    const Outcome throughQuaZip = readOnlyEntry(archive, limit, false);
    EXPECT_EQ(direct.result, throughQuaZip.result);
    EXPECT_EQ(direct.data, throughQuaZip.data);
    return direct;
}

// Field offsets of the sizes and CRC in a local header and in a central
// directory record.
enum class Field { Crc, StoredSize, UnpackedSize };
// Relies on the order of Field: Crc is at 14, StoredSize at 18, UnpackedSize at 22. Reordering the
// enumerators would make the tests change the wrong field.
int localOffset(Field field) {
    return 14 + 4 * int(field);
}
int centralOffset(Field field) {
    return 16 + 4 * int(field);
}

// Rewrites one field of the (only) entry's records: in the central directory,
// and in the local header too when `both`, so QuaZIP's own consistency check
// between the two does not catch the lie first.
void rewrite(const QString &path, Field field, quint32 value, bool both = true) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Searches from the end because the entry's data comes before the central directory and may
    // hold the same four bytes by chance.
    const int central = bytes.lastIndexOf("PK\x01\x02");
    ASSERT_GE(central, 0);
    qToLittleEndian<quint32>(value, bytes.data() + central + centralOffset(field));
    if (both) {
        ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
        qToLittleEndian<quint32>(value, bytes.data() + localOffset(field));
    }
    // readAll left the position at the end, so without this the changed copy would be appended to
    // the old archive.
    file.seek(0);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Reads the central directory's value. It uses EXPECT because a fatal ASSERT can't be used in a
// function that returns a value.
quint32 fieldOf(const QString &path, Field field) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    return qFromLittleEndian<quint32>(bytes.constData() + bytes.lastIndexOf("PK\x01\x02") +
                                      centralOffset(field));
}

class EntryInflaterTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString archive() const { return tmp.path() + "/a.zip"; }
};

TEST_F(EntryInflaterTest, UnpacksStoredAndDeflatedEntries) {
    const struct {
        const char *name;
        QByteArray content;
        bool stored;
    } cases[] = {
        {"empty deflated", {}, false},
        {"empty stored", {}, true},
        {"one byte", "x", false},
        {"text and random data", mixedContent(), false},
        {"random data stored", randomBytes(70000), true},
        {"highly repetitive", QByteArray(3 << 20, '\0'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeZip(archive(), {ZipEntry{"f.bin", c.content, 0, c.stored}}));
        const Outcome outcome = readOnlyEntry(archive());
        EXPECT_EQ(outcome.result, EntryReadResult::Done);
        EXPECT_EQ(outcome.data, c.content);
    }
}

TEST_F(EntryInflaterTest, LeavesEntriesBeyondTheMemoryLimitToStreaming) {
    const QByteArray content = mixedContent();
    ASSERT_TRUE(writeZip(archive(), {ZipEntry{"f.bin", content}}));
    const qint64 stored = fieldOf(archive(), Field::StoredSize);
    // The limit covers stored and unpacked bytes together and is inclusive: exactly their sum is
    // still Done, one byte less gives Stream.
    EXPECT_EQ(readOnlyEntry(archive(), stored + content.size()).result, EntryReadResult::Done);
    EXPECT_EQ(readOnlyEntry(archive(), stored + content.size() - 1).result,
              EntryReadResult::Stream);
}

TEST_F(EntryInflaterTest, FailsCleanlyOnRecordsThatLie) {
    const QByteArray content = mixedContent();
    const struct {
        const char *name;
        bool stored;
        Field field;
        qint64 delta;      // added to the true value
        quint32 absolute;  // used instead when delta is 0
        bool both;         // the local header tells the same lie
        EntryReadResult expected;
    } cases[] = {
        {"unpacked size one too small", false, Field::UnpackedSize, -1, 0, true,
         EntryReadResult::Damaged},
        {"unpacked size one too large", false, Field::UnpackedSize, 1, 0, true,
         EntryReadResult::Damaged},
        {"unpacked size far too large", false, Field::UnpackedSize, 0, 8u << 20, true,
         EntryReadResult::Damaged},
        {"unpacked size of 4 GB", false, Field::UnpackedSize, 0, 0xFFFFFFFEu, true,
         EntryReadResult::Stream},
        {"stored size beyond the archive", false, Field::StoredSize, 0, 8u << 20, true,
         EntryReadResult::Damaged},
        {"stored size cut short", false, Field::StoredSize, -100, 0, true,
         EntryReadResult::Damaged},
        {"stored entry with sizes that differ", true, Field::UnpackedSize, -1, 0, true,
         EntryReadResult::Damaged},
        {"CRC", false, Field::Crc, 1, 0, true, EntryReadResult::Damaged},
        {"stored entry's CRC", true, Field::Crc, 1, 0, true, EntryReadResult::Damaged},
        {"size only in the central directory", false, Field::UnpackedSize, 1, 0, false,
         EntryReadResult::Damaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeZip(archive(), {ZipEntry{"f.bin", content, 0, c.stored}}));
        // The sum is taken in 64 bits before narrowing, so a negative delta such as -100 lowers
        // the true value as intended.
        const quint32 value =
            c.delta != 0 ? quint32(fieldOf(archive(), c.field) + c.delta) : c.absolute;
        rewrite(archive(), c.field, value, c.both);
        const Outcome outcome = readOnlyEntry(archive());
        EXPECT_EQ(outcome.result, c.expected);
        // A failure must not hand out partly unpacked data, even when the fault shows only at the
        // end, as with a wrong CRC.
        EXPECT_TRUE(outcome.data.isEmpty());
    }
}

TEST_F(EntryInflaterTest, DamagedDeflateDataFails) {
    ASSERT_TRUE(writeZip(archive(), {ZipEntry{"f.bin", mixedContent()}}));
    QFile file(archive());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Past the random part, inside the text's compressed blocks.
    for (int at = 310000; at < 310016; ++at) {
        // Inverting every bit guarantees that each of the 16 bytes changes, whatever it held.
        bytes[at] = char(~bytes[at]);
    }
    file.seek(0);
    file.write(bytes);
    // Flushes the buffered write, as readOnlyEntry opens the archive again by its path.
    file.close();
    EXPECT_EQ(readOnlyEntry(archive()).result, EntryReadResult::Damaged);
}

}  // namespace
