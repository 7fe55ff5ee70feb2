#pragma once

#include <QObject>
#include <QRunnable>
#include <QString>

#include <functional>
#include <utility>

// A runnable that owns one function object. The pool calls run() on one of its
// threads; when the function has returned, finsihed carries the task's id to
// every receiver (queued into the receiver's thread when it lives elsewhere).
// Auto-delete is on: the pool destroys the task right after run().
class ThradFunctionTask : public QObject, public QRunnable {
    Q_OBJECT

public:
    ThradFunctionTask();
    ~ThradFunctionTask() override;

    // Stores a copy of the callable as the task's function. A function stored
    // before is destroyed first, so whatever it captured is released at once.
    template <typename Callable>
    void setFunction(Callable callable) {
        function = nullptr;
        function = std::bind(std::move(callable));
    }

    void run() override;

signals:
    void finsihed(QString);

private:
    std::function<void()> function;
    QString id;
};
