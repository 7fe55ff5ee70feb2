// The installer's package reader: marker search, the low-level reading
// helpers, and the trailer reader on well-formed, unusual and forged packages.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QTemporaryDir>

#include <limits>
#include <optional>

#include "installer/package/package_reader.h"
#include "test_support.h"

namespace {

// The length is given because the value ends in zero bytes: taken as a C string it would stop
// after C1 and hold four bytes instead of eight.
const QByteArray kMarkerBytes("\xB8\x4B\x7D\xC1\x00\x00\x00\x00", 8);

// The counter gives each call its own name, so cases sharing one folder do not overwrite each
// other. The file is closed when the function returns, so a caller can open the path at once.
// EXPECT is used because ASSERT needs a function returning void.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes) {
    static int counter = 0;
    const QString path = dir.filePath(QStringLiteral("file%1.bin").arg(++counter));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A sequential device that never reports its end and never yields data, or
// yields an error: a reader that retries such reads would hang.
class StallingDevice : public QIODevice {
public:
    // The device opens itself, so a test can read from it at once. The given result is what each
    // readData call returns: 0 for no data, -1 for an error.
    explicit StallingDevice(qint64 result) : result(result) { open(QIODevice::ReadOnly); }
    // A sequential device has no size to check a count against, which forces the reader to find
    // the end by reading.
    bool isSequential() const override { return true; }
    bool atEnd() const override { return false; }
    // Claims that a byte is waiting, so a reader cannot use this value to notice that nothing will
    // come.
    qint64 bytesAvailable() const override { return 1; }
    int reads = 0;

protected:
    // Leaves the buffer alone and counts the call, so a test can bound the number of attempts.
    qint64 readData(char *, qint64) override {
        ++reads;
        return result;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 result;
};

// Ties the number to its stored form. The low byte comes first, so 0xC17D4BB8 is stored as B8 4B
// 7D C1 and four zero bytes.
TEST(PackageMagic, IsTheMarkerValue) {
    EXPECT_EQ(packageMagic(), 0x00000000C17D4BB8LL);
    EXPECT_EQ(int64Bytes(packageMagic()), kMarkerBytes);
}

// An empty placed list means a file without a marker, and an expected value of -1 means that none
// is found.
struct MagicCase {
    const char *name;
    qint64 size;                 // file size; the rest is filler
    std::vector<qint64> placed;  // offsets where the marker is written
    qint64 expected;
};

// The window is the file's last kMagicSearchWindow bytes, and the marker must lie in it whole. In
// a file of 2 * mib the window starts at mib: a marker there is found, while one at mib - 1 has
// its first byte outside and gives -1.
TEST(FindMagic, SearchesOnlyTheLastMebibyteAndTakesTheLastOccurrence) {
    const qint64 mib = kMagicSearchWindow;
    const MagicCase cases[] = {
        {"empty file", 0, {}, -1},
        {"seven bytes", 7, {}, -1},
        {"exactly the marker", 8, {0}, 0},
        {"small file, marker at start", 100, {0}, 0},
        {"marker in the last eight bytes", 3 * mib, {3 * mib - 8}, 3 * mib - 8},
        {"marker at the window's first byte", 2 * mib, {mib}, mib},
        {"marker straddling the window start", 2 * mib, {mib - 1}, -1},
        {"marker only before the window", 2 * mib, {10}, -1},
        {"two markers, the later wins", 2 * mib, {mib + 100, 2 * mib - 300}, 2 * mib - 300},
        {"overlapping marker and filler", 64, {20, 40}, 40},
        {"no marker", mib / 2, {}, -1},
    };
    QTemporaryDir dir;
    for (const MagicCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The filler repeats the marker's first byte, so each filler position looks like a
        // possible start. A search that skipped too far after a partial match would miss the real
        // marker.
        QByteArray bytes(int(c.size), '\xB8');
        for (qint64 at : c.placed) {
            // Replaces eight bytes by eight, so the file size stays as the case states it.
            bytes.replace(int(at), 8, kMarkerBytes);
        }
        QFile file(writeFile(dir, bytes));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Starts from a position that is neither end of the file in the larger cases, for example
        // 33 of 100, so a search that left the file at the start, the end or the match would be
        // noticed.
        file.seek(c.size / 3);
        EXPECT_EQ(findMagic(file, packageMagic()), c.expected);
        EXPECT_EQ(file.pos(), c.size / 3) << "the search must not move the file";
    }
}

// Both 0 and -1 from the device end the loop, and the result is the number of bytes gathered so
// far, which is 0 here even after an error. The limit of two device reads leaves room for one
// extra attempt but not for a retry loop.
TEST(ReadFully, StopsOnAReadThatYieldsNothing) {
    char buffer[16];
    for (qint64 result : {qint64(0), qint64(-1)}) {
        StallingDevice device(result);
        EXPECT_EQ(readFully(device, buffer, sizeof buffer), 0);
        EXPECT_LE(device.reads, 2);
    }

    QBuffer shortData;
    shortData.setData("abc");
    shortData.open(QIODevice::ReadOnly);
    // Sixteen bytes are asked for and three exist: a short read is reported by its count.
    EXPECT_EQ(readFully(shortData, buffer, sizeof buffer), 3);
    EXPECT_EQ(QByteArray(buffer, 3), "abc");
}

// The buffer holds 19 bytes: two whole values and three left over. Storing -2 checks the sign, and
// 0x0102030405060708 has eight different bytes, so a wrong byte order would show.
TEST(ReadInt64, ReadsLittleEndianAndYieldsZeroAtTheEnd) {
    QBuffer buffer;
    buffer.setData(int64Bytes(-2) + int64Bytes(0x0102030405060708LL) +
                   QByteArray("\x01\x02\x03", 3));
    buffer.open(QIODevice::ReadOnly);
    bool ok = false;
    EXPECT_EQ(readInt64(buffer, &ok), -2);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readInt64(buffer, &ok), 0x0102030405060708LL);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readInt64(buffer, &ok), 0) << "three bytes are not a value";
    EXPECT_FALSE(ok);
    // The failed read has consumed the three leftover bytes, so the next call meets the very end.
    // Both situations give 0 with ok false, and only ok tells them from a stored zero.
    ASSERT_TRUE(buffer.atEnd());
    EXPECT_EQ(readInt64(buffer, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(buffer.pos(), buffer.size());
}

// count is the number of bytes asked for from a buffer of ten, and log is a piece of the message
// expected for a refusal.
struct BytesCase {
    const char *name;
    qint64 count;
    bool ok;
    const char *log;
};

// There are two separate refusals. A count that is negative or above the 32-bit maximum is invalid
// in itself, while a count within that range is compared with the bytes left. So 2147483647
// "exceeds" the ten bytes, but 2147483648 is an "Invalid byte count".
TEST(ReadBytes, RefusesCountsTheDataCannotHold) {
    // Held as a 64-bit value, so that adding 1 gives 2147483648 instead of overflowing.
    const qint64 int32Max = std::numeric_limits<qint32>::max();
    const BytesCase cases[] = {
        {"zero", 0, true, ""},
        {"all that remains", 10, true, ""},
        {"one more than remains", 11, false, "exceeds the 10 bytes left"},
        {"32-bit maximum", int32Max, false, "exceeds"},
        {"beyond a 32-bit count", int32Max + 1, false, "Invalid byte count"},
        {"largest 64-bit value", std::numeric_limits<qint64>::max(), false, "Invalid byte count"},
        {"negative", -1, false, "Invalid byte count"},
    };
    for (const BytesCase &c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData("0123456789");
        buffer.open(QIODevice::ReadOnly);
        LogCapture log;
        // Starts as the opposite of the expected value, so the check passes only if readBytes sets
        // it.
        bool ok = !c.ok;
        const QByteArray bytes = readBytes(buffer, c.count, &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(bytes.size(), c.ok ? c.count : 0);
        EXPECT_TRUE(log.contains(QLatin1String(c.log))) << log.text().toStdString();
    }
}

// The count is within the 32-bit range and the device has no length to compare it with, so it
// cannot be refused for its size. The first read that yields nothing has to end the attempt.
TEST(ReadBytes, SequentialDeviceWithForgedCountFailsWithoutHanging) {
    StallingDevice device(0);
    bool ok = true;
    LogCapture log;
    EXPECT_TRUE(readBytes(device, std::numeric_limits<qint32>::max(), &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains(QStringLiteral("Data ends after 0 of")));
}

// A text is stored as an eight-byte length and that many bytes. The zero byte cuts the text but
// not the reading: for "abc\0def" the result is "abc", yet the position moves on by 8 + 7 = 15, to
// where the next field starts.
TEST(ReadString, DecodesUtf8UpToTheFirstZeroByte) {
    const struct {
        QByteArray stored;
        QString expected;
    } cases[] = {
        {QByteArray(), QString()},
        {QByteArray("orvexa.exe"), QStringLiteral("orvexa.exe")},
        {QStringLiteral("Orvexa股票").toUtf8(), QStringLiteral("Orvexa股票")},
        {QByteArray("abc\0def", 7), QStringLiteral("abc")},
        {QByteArray("\0abc", 4), QString()},
    };
    for (const auto &c : cases) {
        QBuffer buffer;
        // The bytes after the block show that the reader stops at its end and does not take
        // whatever follows.
        buffer.setData(block(c.stored) + "rest");
        buffer.open(QIODevice::ReadOnly);
        bool ok = false;
        EXPECT_EQ(readString(buffer, &ok), c.expected);
        EXPECT_TRUE(ok);
        EXPECT_EQ(buffer.pos(), 8 + c.stored.size()) << "the whole block is consumed";
    }
}

TEST(OpenHelpers, LogTheNativeNameAndTheError) {
    QTemporaryDir dir;
    // The parent folder does not exist either, so opening for writing fails too instead of
    // creating the file.
    QFile missing(dir.filePath(QStringLiteral("missing/config.xml")));
    LogCapture log;
    EXPECT_FALSE(openForReading(missing));
    EXPECT_FALSE(openForWriting(missing));
    const QString name = QDir::toNativeSeparators(missing.fileName());
    ASSERT_EQ(log.messages.size(), 2);
    EXPECT_TRUE(log.messages[0].startsWith(
        QStringLiteral("Cannot open file \"%1\" for reading: ").arg(name)));
    EXPECT_TRUE(log.messages[1].startsWith(
        QStringLiteral("Cannot open file \"%1\" for writing: ").arg(name)));
    EXPECT_FALSE(log.messages[0].endsWith(QStringLiteral(": "))) << "the error text follows";

    // Opening for writing comes first because it creates the file that is then opened for reading.
    // The close between them is needed, as a QFile that is already open cannot be opened again.
    QFile present(dir.filePath(QStringLiteral("present")));
    EXPECT_TRUE(openForWriting(present));
    present.close();
    EXPECT_TRUE(openForReading(present));
}

TEST(ConfigInfoPrint, WritesTheSevenPairsWithoutBlanks) {
    QString text;
    QDebug(&text) << exampleInfo();
    // Trimmed because QDebug may put a blank after a value; the blanks between the pairs are what
    // matters.
    EXPECT_EQ(text.trimmed(),
              QStringLiteral("appChineseName = \"Orvexa股票\"appName = \"orvexa.exe\""
                             "setupName = \"orvexa_setup.exe\"version = \"1.0.0\""
                             "publisher = \"Orvexa信息技术有限公司\"installIcon = \"install.ico\""
                             "unInstallIcon = \"unInstall.ico\""));
}

// A package made by hand, so that every field can be forged.
struct PackageBytes {
    // With 300 image bytes and the eight-byte gap, the archive starts at offset 308.
    QByteArray image = QByteArray(300, 'I');
    QByteArray archive = QByteArrayLiteral("PK\x03\x04 archive bytes");
    QList<QByteArray> texts;  // trailer order
    // The index of the text whose length field is replaced by forgedLength. Its bytes stay as they
    // are, so just the length lies.
    std::optional<int> forgedText;
    qint64 forgedLength = 0;
    // Unset means that the true value is written; the same holds for zipOffset.
    std::optional<qint64> zipSize;
    std::optional<qint64> zipOffset;
    int cut = 0;  // bytes removed from the end

    // Takes the texts in the order of kTrailerFields, so an index into texts is also a position in
    // the trailer: 0 is appChineseName, 3 publisher and 6 version.
    PackageBytes() {
        const ConfigInfo info = exampleInfo();
        for (const ConfigField &field : kTrailerFields) {
            texts << (info.*field.member).toUtf8();
        }
    }
    qint64 archiveOffset() const { return image.size() + kImageGapSize; }
    // Builds the package anew on each call, so changes to the archive or the texts are reflected
    // in the default size and offset. The layout is image, zero gap, archive, marker, the texts
    // with their lengths, zipSize and zipOffset.
    QByteArray bytes() const {
        QByteArray out = image + QByteArray(kImageGapSize, '\0') + archive + kMarkerBytes;
        for (int i = 0; i < texts.size(); ++i) {
            out += forgedText == i ? int64Bytes(forgedLength) + texts[i] : block(texts[i]);
        }
        out += int64Bytes(zipSize.value_or(archive.size()));
        out += int64Bytes(zipOffset.value_or(archiveOffset()));
        // Cut last, so the count runs back from the finished end. Cutting 8 removes zipOffset, 13
        // also takes five bytes of zipSize, and 18 removes both numbers and two bytes of the last
        // text.
        out.chop(cut);
        return out;
    }
};

// pos is the file position right after the trailer was read, before the archive bytes are fetched.
struct TrailerReadResult {
    bool ok;
    ConfigInfo info;
    qint64 zipSize;
    qint64 zipOffset;
    qint64 pos;
    QByteArray archive;
    QString log;
};

// Writes the bytes to a file, reads the trailer and gathers what the reader changed. The outputs
// start with values a good package would not give, -7 and "untouched", so a caller can tell
// whether a failed read wrote to them.
TrailerReadResult readTrailer(const QTemporaryDir &dir, const QByteArray &bytes) {
    QFile file(writeFile(dir, bytes));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    TrailerReadResult result{};
    result.zipSize = -7;
    result.zipOffset = -7;
    result.info.appName = QStringLiteral("untouched");
    LogCapture log;
    result.ok = readPackageTrailer(file, &result.info, &result.zipSize, &result.zipOffset);
    // Taken before the archive is read, because readBytes moves the position.
    result.pos = file.pos();
    if (result.ok) {
        // Continues from where the trailer reader left the file, without a seek, so it also tests
        // that position. After a failure zipSize would still be -7.
        result.archive = readBytes(file, result.zipSize);
    }
    result.log = log.text();
    return result;
}

// The archive itself contains the marker, so this passes only if the later marker, the one that
// starts the trailer, is chosen. The expected offset is 300 + 8 = 308.
TEST(PackageTrailer, FillsTheFieldsFromTrailerOrderAndLocatesTheArchive) {
    QTemporaryDir dir;
    PackageBytes package;
    package.archive += kMarkerBytes + "an earlier marker inside the archive";
    const TrailerReadResult result = readTrailer(dir, package.bytes());
    ASSERT_TRUE(result.ok) << result.log.toStdString();
    EXPECT_TRUE(sameInfo(result.info, exampleInfo())) << describe(result.info);
    EXPECT_EQ(result.zipOffset, 308);
    EXPECT_EQ(result.zipSize, package.archive.size());
    EXPECT_EQ(result.pos, 308) << "left at the archive's first byte";
    EXPECT_EQ(result.archive, package.archive);
    EXPECT_TRUE(result.log.contains(QStringLiteral("read configInfo  appChineseName = ")))
        << result.log.toStdString();
    EXPECT_TRUE(result.log.contains(QStringLiteral("zipSize =  %1").arg(package.archive.size())));
    EXPECT_TRUE(result.log.contains(QStringLiteral("zipOffset =  308")));
}

// "Orvexa\0hidden" is 13 bytes and reads as "Orvexa". The version literal is split after its zero
// byte because "\01" would be read as one octal escape. Empty texts and an archive of size 0 count
// as valid content, not as damage.
TEST(PackageTrailer, StoresEmptyAndCutTextsAsTheyStand) {
    QTemporaryDir dir;
    PackageBytes package;
    package.texts[0] = QByteArray("Orvexa\0hidden", 13);  // appChineseName
    package.texts[3] = QByteArray();                      // publisher
    package.texts[6] = QByteArray(
        "\0"
        "1.0.0",
        6);  // version
    package.archive.clear();
    const TrailerReadResult result = readTrailer(dir, package.bytes());
    ASSERT_TRUE(result.ok) << result.log.toStdString();
    ConfigInfo expected = exampleInfo();
    expected.appChineseName = QStringLiteral("Orvexa");
    expected.publisher.clear();
    expected.version.clear();
    EXPECT_TRUE(sameInfo(result.info, expected)) << describe(result.info);
    EXPECT_EQ(result.zipSize, 0);
}

// forge changes a fresh PackageBytes before its bytes are built, and log is a piece of the message
// that the failure must give.
struct ForgedCase {
    const char *name;
    std::function<void(PackageBytes &)> forge;
    const char *log;
};

// The lengths are chosen for the mistakes they would expose: 2^32 becomes 0 when narrowed to 32
// bits and 2^31 becomes negative. For the archive, 308 + 18 = 326 is where the marker starts, so a
// size of 21 ends at 329 and is refused. An offset of int64Max - 4 plus 18 would overflow, so a
// plain sum cannot be used to check it.
TEST(PackageTrailer, ForgedOrDamagedTrailersFailCleanly) {
    const qint64 int32Max = std::numeric_limits<qint32>::max();
    const qint64 int64Max = std::numeric_limits<qint64>::max();
    // The inner lambda captures by copy, because index and length are gone by the time the case
    // runs.
    auto forgeText = [](int index, qint64 length) {
        return [=](PackageBytes &p) {
            p.forgedText = index;
            p.forgedLength = length;
        };
    };
    // The first case keeps just the image and the gap. The second keeps 28 bytes more: 18 of
    // archive, 8 of marker and the first 2 of the first text's length.
    const ForgedCase cases[] = {
        {"no marker", [](PackageBytes &p) { p.cut = p.bytes().size() - p.archiveOffset(); },
         "No package trailer found"},
        {"only the marker",
         [](PackageBytes &p) { p.cut = p.bytes().size() - p.archiveOffset() - 28; },
         "damaged at the text AppChineseName"},
        {"text length beyond 32 bits", forgeText(0, qint64(1) << 32), "Invalid byte count"},
        {"text length of 2^31", forgeText(1, int32Max + 1), "Invalid byte count"},
        {"largest text length", forgeText(2, int64Max), "Invalid byte count"},
        {"negative text length", forgeText(3, -1), "Invalid byte count"},
        {"text longer than the file", forgeText(4, 5000), "exceeds"},
        {"32-bit text length", forgeText(6, int32Max), "exceeds"},
        {"zipOffset missing", [](PackageBytes &p) { p.cut = 8; }, "ends before the archive"},
        {"zipSize cut", [](PackageBytes &p) { p.cut = 13; }, "ends before the archive"},
        {"last text cut", [](PackageBytes &p) { p.cut = 18; }, "damaged at the text Version"},
        {"negative zipOffset", [](PackageBytes &p) { p.zipOffset = -1; }, "outside the file"},
        {"negative zipSize", [](PackageBytes &p) { p.zipSize = -20; }, "outside the file"},
        {"zipSize beyond 32 bits", [](PackageBytes &p) { p.zipSize = qint64(1) << 32; },
         "outside the file"},
        {"archive runs into the trailer", [](PackageBytes &p) { p.zipSize = 21; },
         "outside the file"},
        {"zipOffset past the end", [](PackageBytes &p) { p.zipOffset = qint64(1) << 40; },
         "outside the file"},
        {"zipOffset near the 64-bit limit", [](PackageBytes &p) { p.zipOffset = int64Max - 4; },
         "outside the file"},
    };
    QTemporaryDir dir;
    for (const ForgedCase &c : cases) {
        SCOPED_TRACE(c.name);
        PackageBytes package;
        c.forge(package);
        const TrailerReadResult result = readTrailer(dir, package.bytes());
        EXPECT_FALSE(result.ok);
        // A failed read must leave the three outputs as they were, so a caller does not meet
        // half-filled results.
        EXPECT_EQ(result.info.appName, QStringLiteral("untouched"));
        EXPECT_EQ(result.zipSize, -7);
        EXPECT_EQ(result.zipOffset, -7);
        EXPECT_TRUE(result.log.contains(QLatin1String(c.log))) << result.log.toStdString();
    }
}

// Removes from one byte up to the whole trailer, marker included, so a cut falls inside each field
// and on each boundary. Zero is left out because the uncut package is valid.
TEST(PackageTrailer, EveryTruncationFails) {
    QTemporaryDir dir;
    const PackageBytes whole;
    // Worked out from the built bytes, so it follows the lengths of the example texts.
    const int trailerSize =
        whole.bytes().size() - int(whole.archiveOffset()) - whole.archive.size();
    for (int cut = 1; cut <= trailerSize; ++cut) {
        SCOPED_TRACE(cut);
        PackageBytes package;
        package.cut = cut;
        EXPECT_FALSE(readTrailer(dir, package.bytes()).ok);
    }
}

}  // namespace
