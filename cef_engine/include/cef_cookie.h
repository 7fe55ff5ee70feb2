// The engine's cookie store.
#ifndef CEF_INCLUDE_CEF_COOKIE_H_
#define CEF_INCLUDE_CEF_COOKIE_H_

#include <vector>

#include "include/cef_base.h"
#include "include/cef_callback.h"

class CefCookieManager : public virtual CefBase {
public:
    // The global manager, or none when the engine has no cookie store. The
    // callback, if any, runs once the manager is ready.
    static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

    // Replaces the schemes whose pages may keep cookies ("http" and "https"
    // by default). The callback, if any, runs once the change is in force.
    virtual void SetSupportedSchemes(const std::vector<CefString> &schemes,
                                     CefRefPtr<CefCompletionCallback> callback) = 0;
};

#endif  // CEF_INCLUDE_CEF_COOKIE_H_
