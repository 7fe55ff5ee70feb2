/*
 * Compresses a list of files on several threads and hands the results back in list order. Each
 * worker claims the next index under the mutex, works without it, and fills that index's slot;
 * take waits for its slot, empties it and moves the window on, which lets workers claim further
 * files. One condition variable serves both directions, so notify_all is used throughout. The
 * destructor stops and joins the workers.
 */
#include "tools/parallel_deflater.h"

#include <QDir>
#include <QFile>

#include <libdeflate.h>

namespace {

DeflatedFile deflateFile(const QString &path, libdeflate_compressor *compressor) {
    DeflatedFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot read \"%1\": %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString());
        return result;
    }
    if (file.size() > kMaxPackedFileSize) {
        result.error = QStringLiteral("\"%1\" is too large for a package (%2 bytes)")
                           .arg(QDir::toNativeSeparators(path))
                           .arg(file.size());
        return result;
    }
    const QByteArray input = file.readAll();
    // readAll can come back short without an error, so the length is compared as well.
    if (file.error() != QFileDevice::NoError || input.size() != file.size()) {
        result.error = QStringLiteral("cannot read \"%1\": %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString());
        return result;
    }
    result.size = input.size();
    result.crc = libdeflate_crc32(0, input.constData(), size_t(input.size()));
    if (!input.isEmpty() && compressor) {
        // Room for less than the input: when deflate cannot do better than
        // that, the file is stored as it is.
        QByteArray output(input.size() - 1, Qt::Uninitialized);
        // Returns 0 when the result does not fit: 100 bytes of input get room for 99, so a file
        // that would need 100 is stored.
        const size_t packed =
            libdeflate_deflate_compress(compressor, input.constData(), size_t(input.size()),
                                        output.data(), size_t(output.size()));
        if (packed > 0) {
            output.truncate(int(packed));
            result.deflated = true;
            result.data = output;
            return result;
        }
    }
    result.data = input;
    return result;
}

}  // namespace

// At least one worker and a window of 1, or take would wait forever.
ParallelDeflater::ParallelDeflater(const QStringList &paths, int level, int threads, int window)
    : paths(paths), level(level), window(std::max(window, 1)), results(size_t(paths.size())) {
    for (int i = 0; i < std::max(threads, 1); ++i) {
        workers.emplace_back([this] { work(); });
    }
}

ParallelDeflater::~ParallelDeflater() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread &worker : workers) {
        worker.join();
    }
}

// Each index can be taken once: its slot is empty afterwards, and a second call would never
// return.
DeflatedFile ParallelDeflater::take(int index) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return results[size_t(index)] != nullptr; });
    DeflatedFile result = std::move(*results[size_t(index)]);
    results[size_t(index)].reset();
    taken = index + 1;
    lock.unlock();
    changed.notify_all();
    return result;
}

void ParallelDeflater::work() {
    // One per thread, as a libdeflate compressor must not be used by two threads at once. If it is
    // null, files are stored.
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    for (;;) {
        int index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // With a window of 4 and nothing taken, files 0 to 3 may start; take(0) lets file 4
            // start.
            changed.wait(lock,
                         [&] { return stopping || next >= paths.size() || next < taken + window; });
            if (stopping || next >= paths.size()) {
                break;
            }
            index = next++;
        }
        auto result = std::make_unique<DeflatedFile>(deflateFile(paths[index], compressor));
        {
            std::lock_guard<std::mutex> lock(mutex);
            results[size_t(index)] = std::move(result);
        }
        changed.notify_all();
    }
    libdeflate_free_compressor(compressor);
}
