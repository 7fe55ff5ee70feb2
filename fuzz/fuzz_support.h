#pragma once

#include <QString>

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

}  // namespace fuzz
