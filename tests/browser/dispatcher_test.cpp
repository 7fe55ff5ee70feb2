// The message-loop dispatcher with the Linux thread queue, and the queue's
// own rules. The dispatcher's "work pending" flag is process-wide, so its
// scenario runs as one test in this program of its own.
#include <gtest/gtest.h>

#include <thread>

#include "browser_subprocess/cef_manager.h"
#include "orvcef/engine_extras.h"
#include "platform/message_queue.h"

namespace {

using platform::ThreadMessage;

constexpr std::uint32_t kOther = platform::kMessageUser + 1;

// Posts to this thread, removes the message like a loop would, dispatches it.
int DispatchOne(zarn_cef::CefMessageLoopDispatcher *dispatcher, std::uint32_t number,
                ThreadMessage *record) {
    EXPECT_TRUE(platform::postThreadMessage(platform::currentThreadId(), number, 0, 0));
    EXPECT_TRUE(platform::peekThreadMessage(record, true));
    int before = orvcef::MessageLoopWorkCount();
    EXPECT_TRUE(dispatcher->Dispatch(*record));
    return orvcef::MessageLoopWorkCount() - before;
}

TEST(DispatcherTest, EngineWorkRunsOnlyWhenTheQueueHasDrained) {
    zarn_cef::CefMessageLoopDispatcher *dispatcher =
        zarn_cef::CefManager::GetInstance()->GetMessageDispatcher();
    ThreadMessage record;
    ThreadMessage ignored;
    platform::peekThreadMessage(&ignored, false);  // this thread's queue exists from here

    // Work is pending from the start: the first paint with an empty queue runs it once.
    EXPECT_EQ(DispatchOne(dispatcher, platform::kMessagePaint, &record), 1);
    // After work, paint and mouse moves run none.
    EXPECT_EQ(DispatchOne(dispatcher, platform::kMessagePaint, &record), 0);
    EXPECT_EQ(DispatchOne(dispatcher, platform::kMessageMouseMove, &record), 0);
    EXPECT_EQ(DispatchOne(dispatcher, platform::kMessageNcMouseMove, &record), 0);

    // Another message while more are waiting runs none, and the record then
    // holds the next message, which is still queued.
    ASSERT_TRUE(platform::postThreadMessage(platform::currentThreadId(), kOther, 1, 0));
    ASSERT_TRUE(platform::postThreadMessage(platform::currentThreadId(), kOther + 1, 2, 3));
    ASSERT_TRUE(platform::peekThreadMessage(&record, true));
    int before = orvcef::MessageLoopWorkCount();
    EXPECT_TRUE(dispatcher->Dispatch(record));
    EXPECT_EQ(orvcef::MessageLoopWorkCount(), before);
    EXPECT_EQ(record.message, kOther + 1);
    EXPECT_EQ(record.wParam, 2u);
    EXPECT_EQ(record.lParam, 3);
    ThreadMessage queued;
    ASSERT_TRUE(platform::peekThreadMessage(&queued, true));
    EXPECT_EQ(queued.message, kOther + 1);

    // That message left work pending: a paint with an empty queue now runs it once.
    EXPECT_EQ(DispatchOne(dispatcher, platform::kMessagePaint, &record), 1);
    // Any other message with an empty queue runs it exactly once.
    EXPECT_EQ(DispatchOne(dispatcher, kOther, &record), 1);
    EXPECT_EQ(DispatchOne(dispatcher, kOther, &record), 1);
    EXPECT_EQ(DispatchOne(dispatcher, platform::kMessageMouseMove, &record), 0);
}

TEST(ThreadQueueTest, PeekWithoutRemovalLeavesTheMessageInOrder) {
    ThreadMessage record;
    EXPECT_FALSE(platform::peekThreadMessage(&record, false));
    platform::ThreadId self = platform::currentThreadId();
    ASSERT_TRUE(platform::postThreadMessage(self, kOther, 10, -1));
    ASSERT_TRUE(platform::postThreadMessage(self, kOther + 1, 11, -2));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(platform::peekThreadMessage(&record, false));
        EXPECT_EQ(record.message, kOther);
    }
    ASSERT_TRUE(platform::peekThreadMessage(&record, true));
    EXPECT_EQ(record.wParam, 10u);
    ASSERT_TRUE(platform::peekThreadMessage(&record, true));
    EXPECT_EQ(record.lParam, -2);
    EXPECT_FALSE(platform::peekThreadMessage(&record, true));
}

TEST(ThreadQueueTest, ThreadsPostToEachOtherAndQuitEndsTheWait) {
    platform::ThreadId main_thread = platform::currentThreadId();
    ThreadMessage ignored;
    platform::peekThreadMessage(&ignored, false);
    std::atomic<platform::ThreadId> worker_id{0};
    std::thread worker([&] {
        ThreadMessage record;
        platform::peekThreadMessage(&record, false);  // make the queue
        worker_id = platform::currentThreadId();
        platform::postThreadMessage(main_thread, kOther, 0, 0);
        int received = 0;
        while (platform::waitThreadMessage(&record))
            received += static_cast<int>(record.wParam);
        platform::postThreadMessage(main_thread, kOther + 1, static_cast<std::uintptr_t>(received),
                                    0);
    });
    ThreadMessage record;
    ASSERT_TRUE(platform::waitThreadMessage(&record));  // the worker's queue is ready
    EXPECT_EQ(record.message, kOther);
    EXPECT_NE(worker_id.load(), main_thread);
    EXPECT_TRUE(platform::postThreadMessage(worker_id, kOther, 5, 0));
    EXPECT_TRUE(platform::postThreadMessage(worker_id, kOther, 7, 0));
    EXPECT_TRUE(platform::postThreadMessage(worker_id, platform::kMessageQuit, 0, 0));
    ASSERT_TRUE(platform::waitThreadMessage(&record));
    EXPECT_EQ(record.wParam, 12u);
    worker.join();
    // A thread that has ended has no queue any more.
    EXPECT_FALSE(platform::postThreadMessage(worker_id, kOther, 0, 0));
    EXPECT_FALSE(platform::postThreadMessage(999999, kOther, 0, 0));
}

}  // namespace
