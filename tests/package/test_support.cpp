/*
 * Routes Qt log messages into the capture object alive at the moment and puts the earlier handler
 * back when it ends.
 */
#include "test_support.h"

namespace {
LogCapture *current = nullptr;

void collect(QtMsgType, const QMessageLogContext &, const QString &message) {
    if (current) {
        current->messages << message;
    }
}
}  // namespace

LogCapture::LogCapture() : previous(qInstallMessageHandler(collect)) {
    current = this;
}

LogCapture::~LogCapture() {
    current = nullptr;
    qInstallMessageHandler(previous);
}
