// The arguments the process's entry hands to the engine.
#ifndef CEF_INCLUDE_INTERNAL_CEF_MAIN_ARGS_H_
#define CEF_INCLUDE_INTERNAL_CEF_MAIN_ARGS_H_

#ifdef _WIN32
#include <windows.h>

// Windows identifies a program by its module handle, so that is the one thing carried there.
struct CefMainArgs {
    CefMainArgs() : instance(nullptr) {}
    explicit CefMainArgs(HINSTANCE instance) : instance(instance) {}
    HINSTANCE instance;
};
#else
// argv is kept as a bare pointer and not copied, so the caller's array must outlive this object.
struct CefMainArgs {
    CefMainArgs() : argc(0), argv(nullptr) {}
    CefMainArgs(int argc, char **argv) : argc(argc), argv(argv) {}
    int argc;
    char **argv;
};
#endif

#endif  // CEF_INCLUDE_INTERNAL_CEF_MAIN_ARGS_H_
