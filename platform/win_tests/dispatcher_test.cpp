// The engine's message-loop dispatcher against a real Windows thread message
// queue. The engine's work is a counter here.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "browser_subprocess/cef_message_loop_dispatcher.h"
#include "platform/message_queue.h"

namespace {

int engineWork = 0;
std::vector<UINT> delivered;  // messages that reached the window

LRESULT CALLBACK recordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT || message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE ||
        message >= WM_USER) {
        delivered.push_back(message);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void CefDoMessageLoopWork() {
    ++engineWork;
}

namespace {

class Dispatcher : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = recordMessage;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"OrvDispatcherProbe";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, windowClass.hInstance, nullptr);
    }
    static void TearDownTestSuite() { DestroyWindow(window); }

    void SetUp() override {
        ASSERT_NE(window, nullptr);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        delivered.clear();
    }

    // Leaves the dispatcher with no engine work pending: any other message
    // dispatched with an empty queue runs the work.
    void settle() {
        MSG msg = record(WM_USER);
        dispatcher.Dispatch(msg);
        delivered.clear();
        engineWork = 0;
    }

    static MSG record(UINT message) {
        MSG msg{};
        msg.hwnd = window;
        msg.message = message;
        return msg;
    }

    // Takes the oldest waiting message off the queue, as a message loop does.
    static MSG take() {
        MSG msg{};
        EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        return msg;
    }

    static HWND window;
    zarn_cef::CefMessageLoopDispatcher dispatcher;
};

HWND Dispatcher::window = nullptr;

// Must be the first dispatch of the process: the pending flag starts set.
TEST_F(Dispatcher, FirstPaintAfterStartRunsEngineWorkOnce) {
    MSG msg = record(WM_PAINT);
    EXPECT_TRUE(dispatcher.Dispatch(msg));
    EXPECT_EQ(engineWork, 1);
    EXPECT_EQ(delivered, std::vector<UINT>{WM_PAINT});
}

TEST_F(Dispatcher, PaintAndMouseMovesAfterTheWorkRunNone) {
    settle();
    for (UINT message : {WM_PAINT, WM_NCMOUSEMOVE, WM_MOUSEMOVE, WM_PAINT}) {
        MSG msg = record(message);
        EXPECT_TRUE(dispatcher.Dispatch(msg));
    }
    EXPECT_EQ(engineWork, 0);
    EXPECT_EQ(delivered, (std::vector<UINT>{WM_PAINT, WM_NCMOUSEMOVE, WM_MOUSEMOVE, WM_PAINT}))
        << "messages are dispatched to their window in every case";

    MSG other = record(WM_USER + 5);
    dispatcher.Dispatch(other);
    EXPECT_EQ(engineWork, 1) << "another kind of message makes the work due again";
}

TEST_F(Dispatcher, OtherMessagesRunWorkOnlyOnceTheQueueIsEmpty) {
    settle();
    ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 11, 0));
    ASSERT_TRUE(PostMessageW(window, WM_USER + 2, 22, 0));

    MSG msg = take();
    ASSERT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    dispatcher.Dispatch(msg);
    EXPECT_EQ(engineWork, 0);
    // The record now holds the next waiting message, which is still queued.
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(msg.wParam, 22u);
    MSG next = take();
    EXPECT_EQ(next.message, static_cast<UINT>(WM_USER + 2));

    dispatcher.Dispatch(next);
    EXPECT_EQ(engineWork, 1);
    EXPECT_EQ(delivered, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(Dispatcher, MouseMoveRunsWorkLeftPendingByAnEarlierMessage) {
    settle();
    ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessageW(window, WM_MOUSEMOVE, 0, 0));

    MSG msg = take();
    dispatcher.Dispatch(msg);  // a message is still waiting: no work yet
    EXPECT_EQ(engineWork, 0);
    MSG move = take();
    dispatcher.Dispatch(move);  // queue empty, work still due
    EXPECT_EQ(engineWork, 1);
    MSG again = record(WM_MOUSEMOVE);
    dispatcher.Dispatch(again);
    EXPECT_EQ(engineWork, 1);
}

}  // namespace

namespace {

// The queue functions themselves, between two threads.
TEST(ThreadMessageQueue, PostingNeedsTheTargetsQueue) {
    platform::ThreadId worker = 0;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE haveQueue = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool postedBeforeQueue = true;
    std::vector<UINT> received;
    bool quitSeen = false;

    std::thread thread([&] {
        worker = platform::currentThreadId();
        SetEvent(ready);
        WaitForSingleObject(haveQueue, INFINITE);  // released once the post has failed
        platform::ThreadMessage msg{};
        platform::peekThreadMessage(&msg, false);  // makes the queue
        SetEvent(ready);
        while (platform::waitThreadMessage(&msg))
            received.push_back(msg.message);
        quitSeen = msg.message == WM_QUIT;
    });
    ASSERT_EQ(WaitForSingleObject(ready, 10 * 1000), WAIT_OBJECT_0);
    ResetEvent(ready);
    postedBeforeQueue = platform::postThreadMessage(worker, WM_USER + 1, 0, 0);
    SetEvent(haveQueue);
    ASSERT_EQ(WaitForSingleObject(ready, 10 * 1000), WAIT_OBJECT_0);
    EXPECT_TRUE(platform::postThreadMessage(worker, WM_USER + 2, 0, 0));
    EXPECT_TRUE(platform::postThreadMessage(worker, WM_QUIT, 0, 0));
    thread.join();

    EXPECT_FALSE(postedBeforeQueue);
    EXPECT_EQ(received, std::vector<UINT>{WM_USER + 2});
    EXPECT_TRUE(quitSeen);
    CloseHandle(ready);
    CloseHandle(haveQueue);
}

}  // namespace
