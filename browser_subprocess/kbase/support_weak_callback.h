// Base for objects that hand out callbacks which must not outlive them: the
// object owns a flag that such callbacks can watch.
#ifndef BROWSER_SUBPROCESS_KBASE_SUPPORT_WEAK_CALLBACK_H_
#define BROWSER_SUBPROCESS_KBASE_SUPPORT_WEAK_CALLBACK_H_

#include <memory>
#include <mutex>

namespace kbase {

// Lives as long as its owner; callbacks keep a weak reference to it.
class WeakFlag {};

class SupportWeakCallback {
public:
    SupportWeakCallback() = default;
    virtual ~SupportWeakCallback() = default;
    SupportWeakCallback(const SupportWeakCallback &) = delete;
    SupportWeakCallback &operator=(const SupportWeakCallback &) = delete;

    // The flag, made on first request; a callback is safe to run while its
    // weak reference to the flag can be locked. Any thread may ask: the first
    // request makes the one flag under a lock.
    std::weak_ptr<WeakFlag> GetWeakFlag() {
        std::lock_guard<std::mutex> lock(weak_flag_mutex);
        if (!weak_flag)
            weak_flag = std::make_shared<WeakFlag>();
        return weak_flag;
    }

private:
    std::mutex weak_flag_mutex;
    std::shared_ptr<WeakFlag> weak_flag;
};

}  // namespace kbase

#endif  // BROWSER_SUBPROCESS_KBASE_SUPPORT_WEAK_CALLBACK_H_
