// orvbrowser's entry on Linux.
#include "browser_subprocess/subprocess_entry.h"

int main(int argc, char *argv[]) {
    return zarn_cef::RunSubprocess(CefMainArgs(argc, argv));
}
