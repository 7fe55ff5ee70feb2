// A process-wide cookie manager that keeps the supported schemes.
#include <atomic>
#include <mutex>

#include "include/cef_cookie.h"
#include "orvcef/engine_extras.h"

namespace orvcef {
namespace {

// Guards g_schemes; g_available is atomic and needs no lock.
std::mutex g_mutex;
std::vector<CefString> g_schemes = {"http", "https"};
std::atomic<bool> g_available{true};

// Holds no state of its own: the schemes live in g_schemes, so CookieableSchemes can read them
// without a manager.
class CookieManagerImpl : public CefCookieManager {
public:
    void SetSupportedSchemes(const std::vector<CefString> &schemes,
                             CefRefPtr<CefCompletionCallback> callback) override {
        {
            // The inner scope frees the mutex before the callback runs. A callback that calls
            // CookieableSchemes would otherwise lock the same non-recursive mutex twice.
            std::lock_guard<std::mutex> lock(g_mutex);
            g_schemes = schemes;
        }
        if (callback)
            callback->OnComplete();
    }

private:
    IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

}  // namespace

std::vector<CefString> CookieableSchemes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_schemes;
}

void SetGlobalCookieManagerAvailable(bool available) {
    g_available = available;
}

}  // namespace orvcef

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(
    CefRefPtr<CefCompletionCallback> callback) {
    // When unavailable, the caller gets null and the callback is not run.
    if (!orvcef::g_available)
        return nullptr;
    // Created on the first successful call and then shared, so switching availability off and on
    // yields the same manager.
    static CefRefPtr<CefCookieManager> manager = new orvcef::CookieManagerImpl();
    if (callback)
        callback->OnComplete();
    return manager;
}
