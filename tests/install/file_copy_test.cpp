// Copying a file, or a part of one, as the installation procedure copies the
// package and writes its archive.
#include "platform/file_copy.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/file_tree.h"

using platform::FileCopy;

namespace {

std::wstring wide(const QString &path) {
    return path.toStdWString();
}

bool writeFile(const QString &path, const QByteArray &data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// More than one of the fallback's chunks, and not a multiple of a page.
QByteArray sourceBytes() {
    QByteArray bytes(3 * 1024 * 1024 + 4321, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

TEST(FileCopy, CopiesAWholeFileOrAPartIntoANewOrEmptiedFile) {
    QTemporaryDir dir;
    const QByteArray bytes = sourceBytes();
    const QString source = dir.filePath("包 source.exe");
    ASSERT_TRUE(writeFile(source, bytes));
    struct Case {
        const char *name;
        qint64 offset;
        qint64 length;
        QByteArray expected;
    } cases[] = {
        {"whole", 0, -1, bytes},
        {"all bytes named", 0, bytes.size(), bytes},
        {"a middle part", 1000001, 1500000, bytes.mid(1000001, 1500000)},
        {"the rest from an offset", 2222222, -1, bytes.mid(2222222)},
        {"the last byte", bytes.size() - 1, 1, bytes.right(1)},
        {"nothing", 5, 0, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = dir.filePath("target");
        // A longer file already there is emptied first.
        ASSERT_TRUE(writeFile(target, QByteArray(bytes.size() + 10, 'x')));
        EXPECT_EQ(platform::copyFilePart(wide(source), c.offset, c.length, wide(target)),
                  FileCopy::Copied);
        EXPECT_TRUE(testsupport::readAll(target) == c.expected);
    }
}

TEST(FileCopy, BetweenFileSystemsTheDataStillArrives) {
    // /dev/shm is a tmpfs: copy_file_range refuses to copy between it and the
    // temporary folder's file system, and the buffered copy takes over.
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        GTEST_SKIP() << "no /dev/shm";
    }
    QTemporaryDir dir;
    QTemporaryDir shm(QStringLiteral("/dev/shm/orv_copy-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    const QByteArray bytes = sourceBytes();
    ASSERT_TRUE(writeFile(shm.filePath("source"), bytes));
    EXPECT_EQ(platform::copyFilePart(wide(shm.filePath("source")), 77, -1, wide(dir.filePath("t"))),
              FileCopy::Copied);
    EXPECT_TRUE(testsupport::readAll(dir.filePath("t")) == bytes.mid(77));
    ASSERT_TRUE(writeFile(dir.filePath("back"), bytes));
    EXPECT_EQ(
        platform::copyFilePart(wide(dir.filePath("back")), 0, 1 << 20, wide(shm.filePath("t"))),
        FileCopy::Copied);
    EXPECT_TRUE(testsupport::readAll(shm.filePath("t")) == bytes.left(1 << 20));
}

TEST(FileCopy, TellsAnUnreadableSourceFromATargetThatCannotBeWritten) {
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    ASSERT_TRUE(writeFile(source, QByteArray(10000, 's')));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const QString target = dir.filePath("target");
    struct Case {
        const char *name;
        QString from;
        qint64 offset;
        qint64 length;
        QString to;
        FileCopy expected;
    } cases[] = {
        {"missing source", dir.filePath("missing"), 0, -1, target, FileCopy::ReadFailed},
        {"source is a folder", dir.filePath("folder"), 0, -1, target, FileCopy::ReadFailed},
        {"part beyond the end", source, 9000, 1001, target, FileCopy::ReadFailed},
        {"offset beyond the end", source, 10001, -1, target, FileCopy::ReadFailed},
        {"negative offset", source, -1, 10, target, FileCopy::ReadFailed},
        {"target in a missing folder", source, 0, -1, dir.filePath("no/such/t"),
         FileCopy::WriteFailed},
        {"target is a folder", source, 0, -1, dir.filePath("folder"), FileCopy::WriteFailed},
        // Every write to /dev/full fails as on a full disk.
        {"full disk", source, 0, -1, QStringLiteral("/dev/full"), FileCopy::WriteFailed},
        // Neither may empty the source, or write where a link points.
        {"target is the source", source, 10, 100, source, FileCopy::WriteFailed},
        {"target is a link", source, 0, -1, dir.filePath("link"), FileCopy::WriteFailed},
    };
    ASSERT_TRUE(QFile::link(dir.filePath("pointed"), dir.filePath("link")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::copyFilePart(wide(c.from), c.offset, c.length, wide(c.to)), c.expected);
    }
    // Nothing was made where the source could not be read, and the source
    // is as it was.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pointed")));
    EXPECT_EQ(testsupport::readAll(source), QByteArray(10000, 's'));
}

}  // namespace
