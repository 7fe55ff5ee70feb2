// orvbrowser's entry on Windows: a GUI program with no window of its own that
// uses only its module handle.
#include <windows.h>

#include "browser_subprocess/subprocess_entry.h"

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    return zarn_cef::RunSubprocess(CefMainArgs(instance));
}
