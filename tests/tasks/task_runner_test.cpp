/*
 * Tests a task that runs a stored function and then signals its id, first by calling run()
 * directly and then through the manager that hands tasks to the global thread pool. The pool tests
 * use semaphores to hold functions at known points, so that checks made meanwhile do not depend on
 * timing. Signals from pool threads reach the main thread through its event loop, which the tests
 * must run themselves. The pool is shared by the whole program, so a test that fills it has to
 * drain it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

#include "installer/tasks/qthread_pool_manager.h"
#include "installer/tasks/thrad_function_task.h"

namespace {

// Runs the event loop until the condition holds; false after 10 s.
bool waitFor(const std::function<bool()> &condition) {
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Queued signals for this thread are delivered here; merely sleeping would leave a
        // condition that waits for one false until the deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs a task directly on this thread and returns the id it reported.
QString idReportedBy(ThradFunctionTask &task) {
    QString reported;
    QObject::connect(&task, &ThradFunctionTask::finsihed,
                     [&](const QString &id) { reported = id; });
    task.run();
    return reported;
}

TEST(ThradFunctionTask, IdIsBracedLowerCaseUuidAndUniquePerTask) {
    ThradFunctionTask first;
    ThradFunctionTask second;
    const QString firstId = idReportedBy(first);
    const QString secondId = idReportedBy(second);

    // Two braces, 32 hexadecimal digits and four hyphens make the 38 characters checked below.
    const QRegularExpression form(
        "^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$");
    for (const QString &id : {firstId, secondId}) {
        EXPECT_EQ(id.size(), 38) << id.toStdString();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    }
    EXPECT_NE(firstId, secondId);
    EXPECT_EQ(idReportedBy(first), firstId) << "the id never changes";
}

TEST(ThradFunctionTask, SetFunctionAgainReleasesFirstCapturesAtOnce) {
    auto firstCapture = std::make_shared<int>(1);
    int calledWith = 0;
    {
        ThradFunctionTask task;
        task.setFunction([firstCapture, &calledWith] { calledWith = *firstCapture; });
        // The lambda passed in is a temporary and gone by now, so the two owners are firstCapture
        // and the callable inside the task.
        EXPECT_EQ(firstCapture.use_count(), 2) << "the task holds one copy";

        auto secondCapture = std::make_shared<int>(2);
        task.setFunction([secondCapture, &calledWith] { calledWith = *secondCapture; });
        // Checked before run(), so the release must come from the replacement itself and not from
        // running or destroying the task.
        EXPECT_EQ(firstCapture.use_count(), 1) << "first callable released on replacement";
        EXPECT_EQ(secondCapture.use_count(), 2);

        task.run();
        EXPECT_EQ(calledWith, 2) << "only the second callable is kept";
        secondCapture.reset();
    }
}

// The end signal must come even when there is nothing to call, or whoever waits for it would wait
// forever.
TEST(ThradFunctionTask, RunWithoutFunctionStillReportsItsEnd) {
    ThradFunctionTask task;
    EXPECT_FALSE(idReportedBy(task).isEmpty());
}

// The path the installer takes: submit one task through the manager and get
// its end on the GUI thread.
TEST(QThreadPoolManager, RunsFunctionOnceOnPoolThreadAndReportsOnReceiverThread) {
    QObject receiver;  // lives on this (the GUI) thread
    QSemaphore started;
    // Holds the function open until the test has checked that no end was reported early.
    QSemaphore mayReturn;
    std::atomic<int> calls{0};
    std::atomic<bool> functionReturned{false};
    std::atomic<bool> taskDestroyed{false};
    QThread *functionThread = nullptr;
    QString idFromPoolThread;

    QString deliveredId;
    int deliveries = 0;
    QThread *deliveryThread = nullptr;
    bool returnedBeforeDelivery = false;

    auto *task = new ThradFunctionTask;
    // With receiver as context and the signal emitted on another thread, the call is queued to
    // this thread. The plain variables it writes are therefore touched by this thread alone.
    QObject::connect(task, &ThradFunctionTask::finsihed, &receiver, [&](const QString &id) {
        ++deliveries;
        deliveredId = id;
        deliveryThread = QThread::currentThread();
        returnedBeforeDelivery = functionReturned;
    });
    // Direct connections run on the emitting (pool) thread: they observe the
    // id at emission and the task's destruction.
    QObject::connect(
        task, &ThradFunctionTask::finsihed, task, [&](const QString &id) { idFromPoolThread = id; },
        Qt::DirectConnection);
    QObject::connect(
        task, &QObject::destroyed, task, [&] { taskDestroyed = true; }, Qt::DirectConnection);
    task->setFunction([&] {
        ++calls;
        functionThread = QThread::currentThread();
        started.release();
        mayReturn.acquire();
        functionReturned = true;
    });

    // The pool thread destroys the task after its run, so from here on the test uses its own
    // variables and not the pointer.
    QThreadPoolManager::instance()->addTask(task);
    ASSERT_TRUE(started.tryAcquire(1, 10000));
    // Delivers an end that was signalled too early; without this it would sit in the queue and the
    // count of 0 would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, 0) << "no end reported while the function still runs";
    mayReturn.release();

    // Waits for both because delivery here and destruction on the pool thread can happen in either
    // order.
    ASSERT_TRUE(waitFor([&] { return deliveries > 0 && taskDestroyed; }));
    // Gives a second, unwanted end the chance to arrive before the deliveries are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(functionThread, QThread::currentThread());
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(deliveryThread, QThread::currentThread());
    EXPECT_TRUE(returnedBeforeDelivery);
    EXPECT_EQ(deliveredId, idFromPoolThread);
    EXPECT_EQ(deliveredId.size(), 38);
}

TEST(QThreadPoolManager, IsOneObjectAndCapsGlobalPoolAtFiveThreads) {
    QThreadPoolManager *manager = QThreadPoolManager::instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(QThreadPoolManager::instance(), manager);
    QThreadPool *pool = QThreadPool::globalInstance();
    EXPECT_EQ(pool->maxThreadCount(), 5);

    // Five blocking tasks fill the pool; a sixth waits in the queue until one
    // of them ends.
    QSemaphore started;
    QSemaphore release;
    std::atomic<bool> sixthRan{false};
    for (int i = 0; i < 5; ++i) {
        auto *task = new ThradFunctionTask;
        task->setFunction([&] {
            started.release();
            release.acquire();
        });
        manager->addTask(task);
    }
    // Five starts while none can return prove that five run at once. It also makes sure the sixth
    // task is submitted to a full pool and cannot take one of the five threads.
    ASSERT_TRUE(started.tryAcquire(5, 10000));
    auto *sixth = new ThradFunctionTask;
    sixth->setFunction([&] { sixthRan = true; });
    manager->addTask(sixth);
    EXPECT_EQ(pool->activeThreadCount(), 5);
    EXPECT_FALSE(sixthRan);

    // Frees a single thread; the other four stay blocked, so the sixth can run only in the place
    // of the one that ended.
    release.release(1);
    EXPECT_TRUE(waitFor([&] { return sixthRan.load(); }));
    // With the one released above this makes five, letting the remaining tasks end.
    release.release(4);
    // The functions hold references to the local semaphores and flag, so the pool must be empty
    // before these go out of scope.
    EXPECT_TRUE(pool->waitForDone(10000));
}

TEST(QThreadPoolManager, NullTaskIsIgnored) {
    QThreadPool *pool = QThreadPool::globalInstance();
    QThreadPoolManager::instance()->addTask(nullptr);
    // This counts the whole global pool, so zero also relies on earlier tests having let their
    // tasks finish.
    EXPECT_EQ(pool->activeThreadCount(), 0);
    EXPECT_TRUE(pool->waitForDone(10000));
}

}  // namespace

// The application object has to exist before the tests run, as they process its events to receive
// queued signals.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Start from a limit other than 5 so the test sees the manager set it.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
