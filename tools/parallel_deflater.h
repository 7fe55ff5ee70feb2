#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One file made ready for a ZIP entry: its bytes deflated (or stored, when
// deflate cannot shrink them), with the CRC-32 and size of the original.
struct DeflatedFile {
    QString error;          // empty when the file was read and compressed
    bool deflated = false;  // false: data holds the file as it is
    quint32 crc = 0;
    qint64 size = 0;
    QByteArray data;
};

// Reads and compresses a list of files on worker threads, with libdeflate at
// the given level, and hands the results back in list order. Workers run at
// most `window` files ahead of the one taken last, which bounds the memory
// held to that many files.
class ParallelDeflater {
public:
    ParallelDeflater(const QStringList &paths, int level, int threads, int window);
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater &) = delete;
    ParallelDeflater &operator=(const ParallelDeflater &) = delete;

    // The result for paths[index]; waits for it. Indexes are taken in order.
    DeflatedFile take(int index);

private:
    void work();

    const QStringList paths;
    const int level;
    const int window;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<DeflatedFile>> results;
    int next = 0;   // the next file a worker starts on
    int taken = 0;  // files handed back so far
    bool stopping = false;
    std::vector<std::thread> workers;
};

// A file larger than this is refused: the installer reads archives of at
// most 2 GiB, and whole files are held in memory while they are compressed.
constexpr qint64 kMaxPackedFileSize = 1LL << 30;
