#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

void dropMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Qt fatal: %s\n", qPrintable(message));
        std::abort();
    }
}

}  // namespace

void silenceQtMessages() {
    qInstallMessageHandler(dropMessage);
}

void fail(const QString &what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", qPrintable(what));
    std::abort();
}

}  // namespace fuzz
