#pragma once

#include <QDeadlineTimer>
#include <QThread>

namespace testsupport {

// Polls condition every stepMs until it holds (true) or ms have passed
// (false).
template <typename Condition>
bool waitFor(int ms, Condition condition, int stepMs = 20) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(stepMs);
    }
    return true;
}

}  // namespace testsupport
