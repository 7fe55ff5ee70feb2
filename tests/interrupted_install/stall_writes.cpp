// Loaded into the installer under test with LD_PRELOAD: creating a file whose
// path contains $ORV_STALL_UNDER blocks for good from the $ORV_STALL_AT-th
// such file on. The installation then stands part-way through writing those
// files, however fast or slow the machine is, until the test kills it.
// Likewise removing (unlinkat) an entry whose name contains
// $ORV_STALL_REMOVING blocks for good: a removal stands part-way.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> created{0};

void stallWhenDue(const char *path, int flags) {
    static const char *const under = std::getenv("ORV_STALL_UNDER");
    static const int at = std::getenv("ORV_STALL_AT") ? std::atoi(std::getenv("ORV_STALL_AT")) : 0;
    if (!(flags & O_CREAT) || !under || at <= 0 || !path || !std::strstr(path, under)) {
        return;
    }
    if (++created >= at) {
        for (;;) {
            pause();
        }
    }
}

// The mode argument exists only when a file may be created.
int modeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, int) : 0;
}

template <typename Function>
Function *following(const char *name) {
    return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int mode = modeOf(flags, arguments);
    va_end(arguments);
    stallWhenDue(path, flags);
    static const auto real = following<int(const char *, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int mode = modeOf(flags, arguments);
    va_end(arguments);
    stallWhenDue(path, flags);
    static const auto real = following<int(const char *, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int mode = modeOf(flags, arguments);
    va_end(arguments);
    stallWhenDue(path, flags);
    static const auto real = following<int(int, const char *, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int mode = modeOf(flags, arguments);
    va_end(arguments);
    stallWhenDue(path, flags);
    static const auto real = following<int(int, const char *, int, ...)>("openat64");
    return real(folder, path, flags, mode);
}

int unlinkat(int folder, const char *name, int flags) {
    static const char *const removing = std::getenv("ORV_STALL_REMOVING");
    if (removing && name && std::strstr(name, removing)) {
        for (;;) {
            pause();
        }
    }
    static const auto real = following<int(int, const char *, int)>("unlinkat");
    return real(folder, name, flags);
}

}  // extern "C"
