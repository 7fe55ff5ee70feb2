// The bridge's diagnostics go to the console of a page, through the page's
// own console object, so that they reach the terminal as the page's console
// output does.
#ifndef BROWSER_SUBPROCESS_BRIDGE_PAGE_CONSOLE_H_
#define BROWSER_SUBPROCESS_BRIDGE_PAGE_CONSOLE_H_

#include <string>

#include "include/cef_v8.h"

namespace zarn_cef {

// Calls console[level](values...) in |context|. Nothing happens when the
// context is gone or the page has no such console method.
void WriteToPageConsole(CefRefPtr<CefV8Context> context, const char *level,
                        const CefV8ValueList &values);
// One line, "TaviCefWebInstance: " and |text|.
void WriteToPageConsole(CefRefPtr<CefV8Context> context, const char *level,
                        const std::string &text);

}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_BRIDGE_PAGE_CONSOLE_H_
