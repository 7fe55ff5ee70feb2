/*
 * Keeps a message queue for each thread that reads one and lets any thread post to it by id. A
 * first peek or wait creates and registers the queue through ownQueue; postThreadMessage finds it
 * in the registry, appends and wakes the reader. registryMutex guards the map and each queue's
 * mutex its messages, and the two are never held together.
 */
#include "platform/message_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace platform {
namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<ThreadMessage> messages;
};

std::mutex registryMutex;
std::map<ThreadId, std::shared_ptr<Queue>> &registry() {
    // Never deleted, so a thread that ends late in the program's exit can still remove its entry.
    static auto *queues = new std::map<ThreadId, std::shared_ptr<Queue>>();
    return *queues;
}

// Ids start at 1 because 0 marks a thread that has none yet.
std::atomic<ThreadId> nextThreadId{1};
thread_local ThreadId threadId = 0;

// Unregisters the thread's queue when the thread ends.
struct QueueHolder {
    std::shared_ptr<Queue> queue;
    ~QueueHolder() {
        if (queue) {
            std::lock_guard<std::mutex> lock(registryMutex);
            registry().erase(threadId);
        }
    }
};
thread_local QueueHolder holder;

Queue &ownQueue() {
    if (!holder.queue) {
        holder.queue = std::make_shared<Queue>();
        std::lock_guard<std::mutex> lock(registryMutex);
        // currentThreadId assigns the id if needed, so threadId is set before the holder's
        // destructor uses it.
        registry()[currentThreadId()] = holder.queue;
    }
    return *holder.queue;
}

std::uint32_t tickCount() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

ThreadId currentThreadId() {
    if (threadId == 0)
        threadId = nextThreadId.fetch_add(1);
    return threadId;
}

bool peekThreadMessage(ThreadMessage *message, bool remove) {
    Queue &queue = ownQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.messages.empty())
        return false;
    *message = queue.messages.front();
    if (remove)
        queue.messages.pop_front();
    return true;
}

bool waitThreadMessage(ThreadMessage *message) {
    Queue &queue = ownQueue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    // The condition covers messages queued before the wait began as well as wake-ups without a
    // message.
    queue.arrived.wait(lock, [&] { return !queue.messages.empty(); });
    *message = queue.messages.front();
    queue.messages.pop_front();
    return message->message != kMessageQuit;
}

bool translateThreadMessage(const ThreadMessage &) {
    return false;
}

std::intptr_t dispatchThreadMessage(const ThreadMessage &) {
    return 0;
}

bool postThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto it = registry().find(thread);
        if (it == registry().end())
            return false;
        // This shared pointer keeps the queue alive after the registry is unlocked, even if its
        // thread ends meanwhile.
        queue = it->second;
    }
    ThreadMessage entry;
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    entry.time = tickCount();
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->messages.push_back(entry);
    }
    // Waking one is enough, as only the owning thread waits on its queue.
    queue->arrived.notify_one();
    return true;
}

}  // namespace platform
