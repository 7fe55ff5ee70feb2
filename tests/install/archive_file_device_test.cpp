// The archive device QuaZIP reads through: whatever the order of seeks and
// the size of reads, it must hand out exactly the file's bytes.
#include "installer/package/archive_file_device.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ArchiveFileDevice, ReadsTheFileBytesWhereverItIsSentAndHoweverMuch) {
    QTemporaryDir dir;
    const QString path = dir.filePath("archive.zip");
    QByteArray bytes(3 * 4096 + 123, Qt::Uninitialized);
    QRandomGenerator random(11);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();

    ArchiveFileDevice device(path);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(device.size(), bytes.size());
    // Steps forward, back into the block just read, across block edges, past
    // the end, and reads larger than a block.
    const struct {
        qint64 at;
        qint64 size;
    } reads[] = {
        {0, 46},           {46, 30},     {0, 46},      {4090, 12},   {4095, 1},
        {100, 9000},       {4096, 4096}, {8000, 200},  {12300, 100}, {bytes.size() - 1, 10},
        {bytes.size(), 5}, {5, 4096},    {5000, 7000}, {4000, 100}};
    for (const auto &read : reads) {
        SCOPED_TRACE(read.at);
        ASSERT_TRUE(device.seek(read.at));
        const QByteArray got = device.read(read.size);
        EXPECT_TRUE(got == bytes.mid(int(read.at), int(read.size)))
            << got.size() << " bytes at " << read.at;
        EXPECT_EQ(device.pos(), read.at + got.size());
    }
    // Random reads against the bytes themselves.
    for (int i = 0; i < 2000; ++i) {
        const qint64 at = random.bounded(bytes.size() + 10);
        const qint64 size = random.bounded(i % 10 == 0 ? 9000 : 300) + 1;
        ASSERT_TRUE(device.seek(at));
        ASSERT_TRUE(device.read(size) == bytes.mid(int(at), int(size))) << at << " " << size;
    }
    EXPECT_FALSE(device.seek(-1));
    EXPECT_EQ(device.write("x", 1), -1);

    ArchiveFileDevice missing(dir.filePath("missing.zip"));
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    ArchiveFileDevice writable(path);
    EXPECT_FALSE(writable.open(QIODevice::ReadWrite));
}

}  // namespace
