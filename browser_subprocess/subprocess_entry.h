// What orvbrowser's entry does on every platform.
#ifndef BROWSER_SUBPROCESS_SUBPROCESS_ENTRY_H_
#define BROWSER_SUBPROCESS_SUBPROCESS_ENTRY_H_

#include "include/cef_app.h"

namespace zarn_cef {

// Hands the process to the engine with one ClientApp and returns the exit
// code: the engine's result when it is 0 or more, otherwise 0.
int RunSubprocess(const CefMainArgs &main_args);

}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_SUBPROCESS_ENTRY_H_
