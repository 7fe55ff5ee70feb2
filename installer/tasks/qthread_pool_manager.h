#pragma once

#include <QObject>
#include <QString>

class ThradFunctionTask;

// The one process-wide entry to Qt's global thread pool. Created on the first
// instance() call, which also caps the pool at 5 threads; destroyed by the
// static clean-up at exit, after which instance() returns null.
class QThreadPoolManager : public QObject {
    Q_OBJECT

public:
    static QThreadPoolManager *instance();

    // Hands the task to the global pool, which owns and deletes it from now
    // on. A null task is ignored.
    void addTask(ThradFunctionTask *task);

protected:
    // Only the process-wide holder constructs the manager.
    QThreadPoolManager();

private slots:
    void onTaskFinished(const QString &id);
};
