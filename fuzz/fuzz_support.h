#pragma once

#include <QString>

class QThreadPool;

namespace fuzz {

// Drops Qt's debug and warning output: the code under test logs every
// failure, which would drown the fuzzer's own output and slow it down.
void silenceQtMessages();

// Ends the process with a message when a property the target checks does not
// hold; libFuzzer then saves the input as a crash.
[[noreturn]] void fail(const QString &what);

inline void check(bool condition, const char *what) {
    if (!condition) {
        fail(QString::fromUtf8(what));
    }
}

// Two reading threads for the extraction targets' read-ahead, kept for the
// whole run instead of started for every input.
QThreadPool &readerPool();

// Returns once the pool has let go of the readers' tasks: what an input
// allocates is freed before it ends, or libFuzzer would look for leaks.
void waitForIdleReaders();

}  // namespace fuzz
