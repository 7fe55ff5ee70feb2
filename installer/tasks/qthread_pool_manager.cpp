/*
 * Feeds function tasks to Qt's shared thread pool through a lazily made singleton that keeps no
 * task list itself.
 */
#include "installer/tasks/qthread_pool_manager.h"

#include <QThreadPool>

#include "installer/tasks/thrad_function_task.h"

namespace {

constexpr int maxPoolThreads = 5;

// Lets the global-static holder reach the protected constructor; adds nothing.
class GlobalThreadPoolManager final : public QThreadPoolManager {};

Q_GLOBAL_STATIC(GlobalThreadPoolManager, globalManager)

}  // namespace

QThreadPoolManager *QThreadPoolManager::instance() {
    return globalManager();
}

QThreadPoolManager::QThreadPoolManager() : QObject(nullptr) {
    // The cap also binds other users of the global pool, such as QtConcurrent::run.
    QThreadPool::globalInstance()->setMaxThreadCount(maxPoolThreads);
}

void QThreadPoolManager::addTask(ThradFunctionTask *task) {
    if (!task) {
        return;
    }
    // With five tasks running, a sixth waits in the queue. A task may be deleted before start()
    // returns, so don't touch it afterwards.
    QThreadPool::globalInstance()->start(task, 0);
}

void QThreadPoolManager::onTaskFinished(const QString &id) {
    Q_UNUSED(id);
}
