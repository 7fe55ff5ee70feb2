/*
 * Process-wide helpers for the fuzz targets: a failed check or a fatal Qt message aborts the
 * process, and one small thread pool serves all inputs.
 */
#include "fuzz/fuzz_support.h"

#include <QThread>
#include <QThreadPool>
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

QThreadPool &readerPool() {
    // Held by pointer and never deleted, so no destructor has to wait for threads at exit. An
    // expiry of -1 keeps idle threads alive between inputs.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(2);
        created->setExpiryTimeout(-1);
        return created;
    }();
    return *pool;
}

void waitForIdleReaders() {
    while (readerPool().activeThreadCount() > 0) {
        QThread::yieldCurrentThread();
    }
}

}  // namespace fuzz
