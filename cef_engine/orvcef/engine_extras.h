// What this engine offers beyond the browser-engine interface: a view of
// process-wide state for tests and tools.
#ifndef ORVCEF_ENGINE_EXTRAS_H_
#define ORVCEF_ENGINE_EXTRAS_H_

#include <vector>

#include "include/internal/cef_string.h"

namespace orvcef {

// How many times CefDoMessageLoopWork has run in this process.
int MessageLoopWorkCount();

// The schemes last given to the global cookie manager's SetSupportedSchemes
// ("http" and "https" until then).
std::vector<CefString> CookieableSchemes();

// Whether CefCookieManager::GetGlobalManager yields a manager (it does by default).
void SetGlobalCookieManagerAvailable(bool available);

}  // namespace orvcef

#endif  // ORVCEF_ENGINE_EXTRAS_H_
