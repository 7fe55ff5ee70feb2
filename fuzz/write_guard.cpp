/*
 * Defines file-changing C library calls under their own names, so that calls bound to these
 * definitions are checked before the real function runs. While a WriteGuard is alive, a wrapper
 * works out where the change would land, with links resolved, and aborts the process if that is
 * outside the allowed folder; without a guard the call simply goes on. The allowed folder is one
 * global string without a lock. Keep one guard at a time, and do not create or destroy it while
 * other threads make these calls.
 */
#include "fuzz/write_guard.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The canonical allowed folder; empty while no guard is active.
std::string allowed;

// RTLD_NEXT continues the search after the object holding this code. An ordinary lookup could
// return the wrapper itself, which would then call itself without end.
template <typename Fn>
Fn realFunction(const char *name) {
    void *symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        fprintf(stderr, "write guard: no C library function %s\n", name);
        abort();
    }
    return reinterpret_cast<Fn>(symbol);
}

// The separator is part of the comparison: with "/t/app" allowed, "/t/app/x" is inside but
// "/t/apple" is not.
bool isInside(const std::string &path) {
    return path == allowed || path.compare(0, allowed.size() + 1, allowed + "/") == 0;
}

// The absolute form of path as seen from dirfd, without resolving anything.
std::string absolute(int dirfd, const char *path) {
    if (path[0] == '/') {
        return path;
    }
    char base[PATH_MAX] = {};
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base)) {
            return std::string();
        }
    } else {
        // The entry under /proc/self/fd is a link to the open folder's path. readlink does not
        // terminate its result, so one byte is held back for the zero written below.
        const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
        const ssize_t n = readlink(link.c_str(), base, sizeof base - 1);
        if (n <= 0) {
            return std::string();
        }
        base[n] = '\0';
    }
    return std::string(base) + "/" + path;
}

// Removes ".", ".." and repeated separators without looking at the disk.
std::string lexicallyClean(const std::string &path) {
    // "/a/./b//../c" collects a and b, drops b at "..", then adds c, giving "/a/c". A ".." with
    // nothing left to drop is ignored, as the root is its own parent.
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t next = path.find('/', at);
        const std::string part =
            path.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (next == std::string::npos) {
            break;
        }
        at = next + 1;
    }
    std::string clean;
    for (const std::string &part : parts) {
        clean += "/" + part;
    }
    return clean.empty() ? "/" : clean;
}

// Where a change of `path` really lands: its folder with links resolved, and
// its last part resolved too when the call follows a link there. Empty when
// that cannot be told (a folder that does not exist: the call fails anyway),
// or "?" plus the path for a dangling link the call would follow.
std::string landingPlace(int dirfd, const char *path, bool followLast) {
    std::string full = absolute(dirfd, path);
    // The allowed path starts with "/", so a result starting with "?" can never count as inside
    // and makes checkPath abort. An empty result lets the call through instead; the two must not
    // be swapped.
    if (full.empty()) {
        return "?" + std::string(path);
    }
    // Without this, "/t/app/lib/" would have an empty last part; now it splits into "/t/app" and
    // "lib". A lone "/" is kept and handled by the empty name below.
    while (full.size() > 1 && full.back() == '/') {
        full.pop_back();
    }
    const size_t slash = full.rfind('/');
    const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
    const std::string name = full.substr(slash + 1);
    char resolved[PATH_MAX];
    // These names stand for a folder other than an entry in the one before them: "/t/app/.." lands
    // on "/t". The whole path is therefore resolved, or cleaned as text if it does not exist.
    if (name.empty() || name == "." || name == "..") {
        return realpath(full.c_str(), resolved) ? std::string(resolved) : lexicallyClean(full);
    }
    if (!realpath(folder.c_str(), resolved)) {
        return std::string();
    }
    // resolved[1] is zero only when the folder is "/", where another separator would give
    // "//name".
    std::string place = std::string(resolved) + (resolved[1] ? "/" : "") + name;
    struct stat info;
    // lstat looks at the link itself, where stat would already have followed it. Calls that act on
    // the link, such as unlink, pass followLast as false and are judged by the link's own place.
    if (followLast && lstat(place.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (!realpath(place.c_str(), resolved)) {
            return "?" + place;
        }
        place = resolved;
    }
    return place;
}

// Runs before the real call, so a forbidden change is never made. With "/t" allowed and
// "/t/app/shared" linking to "/u", writing "/t/app/shared/a" lands on "/u/a" and aborts. A null
// path is left to the real function.
void checkPath(const char *call, int dirfd, const char *path, bool followLast) {
    if (allowed.empty() || !path) {
        return;
    }
    const std::string place = landingPlace(dirfd, path, followLast);
    if (!place.empty() && !isInside(place)) {
        fprintf(stderr, "write guard: %s(\"%s\") changes \"%s\", outside \"%s\"\n", call, path,
                place.c_str(), allowed.c_str());
        abort();
    }
}

void checkLinkTarget(int dirfd, const char *target, const char *linkPath) {
    if (allowed.empty()) {
        return;
    }
    std::string full = absolute(dirfd, linkPath);
    const std::string folder = full.substr(0, full.rfind('/'));
    // A relative target counts from the folder that holds the link: "../../x" in "/t/app" cleans
    // to "/x", which is outside "/t". This works on text because a link may be made to something
    // that does not exist.
    const std::string resolved =
        lexicallyClean(target[0] == '/' ? std::string(target) : folder + "/" + target);
    if (!isInside(resolved)) {
        fprintf(stderr, "write guard: link \"%s\" -> \"%s\" points outside \"%s\"\n", linkPath,
                target, allowed.c_str());
        abort();
    }
}

// O_RDONLY has no bit of its own, so the writing modes are tested instead. O_CREAT and O_TRUNC are
// included because they can change the disk whatever the access mode.
bool writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// Callers pass a mode only when a file may be created, and reading an absent argument is
// undefined. O_TMPFILE consists of several bits, one shared with O_DIRECTORY, so all of them must
// match.
mode_t modeArgument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

namespace fuzz {

// landingPlace gives resolved paths and isInside compares text, so the allowed folder must be
// resolved too. Otherwise a link in its own path would make everything in it look outside.
WriteGuard::WriteGuard(const std::string &allowedDir) {
    char resolved[PATH_MAX];
    if (!realpath(allowedDir.c_str(), resolved)) {
        fprintf(stderr, "write guard: folder %s does not exist\n", allowedDir.c_str());
        abort();
    }
    allowed = resolved;
}

// The empty string switches the checks off; changes made after this point are not judged.
WriteGuard::~WriteGuard() {
    allowed.clear();
}

}  // namespace fuzz

extern "C" {

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    if (writes(flags)) {
        // With O_NOFOLLOW the open fails on a link in the last part, so the link's target need not
        // be judged.
        checkPath("open", AT_FDCWD, path, !(flags & O_NOFOLLOW));
    }
    static auto real = realFunction<int (*)(const char *, int, ...)>("open");
    // The mode is passed on even when it is the placeholder 0; the real function ignores it unless
    // it creates a file.
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    if (writes(flags)) {
        checkPath("open64", AT_FDCWD, path, !(flags & O_NOFOLLOW));
    }
    static auto real = realFunction<int (*)(const char *, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    if (writes(flags)) {
        // dirfd matters only for a relative path; absolute ignores it otherwise, as the system
        // call does.
        checkPath("openat", dirfd, path, !(flags & O_NOFOLLOW));
    }
    static auto real = realFunction<int (*)(int, const char *, int, ...)>("openat");
    return real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    if (writes(flags)) {
        checkPath("openat64", dirfd, path, !(flags & O_NOFOLLOW));
    }
    static auto real = realFunction<int (*)(int, const char *, int, ...)>("openat64");
    return real(dirfd, path, flags, mode);
}

int creat(const char *path, mode_t mode) {
    // creat writes through a link in the last part, so the target of that link is what counts.
    checkPath("creat", AT_FDCWD, path, true);
    static auto real = realFunction<int (*)(const char *, mode_t)>("creat");
    return real(path, mode);
}

int creat64(const char *path, mode_t mode) {
    checkPath("creat64", AT_FDCWD, path, true);
    static auto real = realFunction<int (*)(const char *, mode_t)>("creat64");
    return real(path, mode);
}

int mkdir(const char *path, mode_t mode) {
    checkPath("mkdir", AT_FDCWD, path, false);
    static auto real = realFunction<int (*)(const char *, mode_t)>("mkdir");
    return real(path, mode);
}

int mkdirat(int dirfd, const char *path, mode_t mode) {
    checkPath("mkdirat", dirfd, path, false);
    static auto real = realFunction<int (*)(int, const char *, mode_t)>("mkdirat");
    return real(dirfd, path, mode);
}

int rmdir(const char *path) {
    checkPath("rmdir", AT_FDCWD, path, false);
    static auto real = realFunction<int (*)(const char *)>("rmdir");
    return real(path);
}

int unlink(const char *path) {
    // Removing a link leaves its target alone, so a link inside the folder may go even if it
    // points outside.
    checkPath("unlink", AT_FDCWD, path, false);
    static auto real = realFunction<int (*)(const char *)>("unlink");
    return real(path);
}

int unlinkat(int dirfd, const char *path, int flags) {
    checkPath("unlinkat", dirfd, path, false);
    static auto real = realFunction<int (*)(int, const char *, int)>("unlinkat");
    return real(dirfd, path, flags);
}

int rename(const char *from, const char *to) {
    // Both ends are checked, since moving a file out of a foreign folder changes that folder as
    // much as moving one in.
    checkPath("rename", AT_FDCWD, from, false);
    checkPath("rename", AT_FDCWD, to, false);
    static auto real = realFunction<int (*)(const char *, const char *)>("rename");
    return real(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to) {
    checkPath("renameat", fromfd, from, false);
    checkPath("renameat", tofd, to, false);
    static auto real = realFunction<int (*)(int, const char *, int, const char *)>("renameat");
    return real(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags) {
    checkPath("renameat2", fromfd, from, false);
    checkPath("renameat2", tofd, to, false);
    static auto real =
        realFunction<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return real(fromfd, from, tofd, to, flags);
}

int link(const char *from, const char *to) {
    // The source is checked as well: a hard link shares the file's content, and realpath cannot
    // tell later that a name inside belongs to a file outside.
    checkPath("link", AT_FDCWD, from, false);
    checkPath("link", AT_FDCWD, to, false);
    static auto real = realFunction<int (*)(const char *, const char *)>("link");
    return real(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags) {
    checkPath("linkat", fromfd, from, false);
    checkPath("linkat", tofd, to, false);
    static auto real = realFunction<int (*)(int, const char *, int, const char *, int)>("linkat");
    return real(fromfd, from, tofd, to, flags);
}

int symlink(const char *target, const char *linkPath) {
    // Two separate questions: where the link itself is created, and where it would lead.
    checkPath("symlink", AT_FDCWD, linkPath, false);
    checkLinkTarget(AT_FDCWD, target, linkPath);
    static auto real = realFunction<int (*)(const char *, const char *)>("symlink");
    return real(target, linkPath);
}

int symlinkat(const char *target, int dirfd, const char *linkPath) {
    checkPath("symlinkat", dirfd, linkPath, false);
    checkLinkTarget(dirfd, target, linkPath);
    static auto real = realFunction<int (*)(const char *, int, const char *)>("symlinkat");
    return real(target, dirfd, linkPath);
}

int chmod(const char *path, mode_t mode) {
    checkPath("chmod", AT_FDCWD, path, true);
    static auto real = realFunction<int (*)(const char *, mode_t)>("chmod");
    return real(path, mode);
}

int fchmodat(int dirfd, const char *path, mode_t mode, int flags) {
    // Unlike chmod, the caller can choose here whether a link in the last part is followed, so the
    // check takes its answer from the flag.
    checkPath("fchmodat", dirfd, path, !(flags & AT_SYMLINK_NOFOLLOW));
    static auto real = realFunction<int (*)(int, const char *, mode_t, int)>("fchmodat");
    return real(dirfd, path, mode, flags);
}

int truncate(const char *path, off_t length) {
    // No descriptor is opened through the wrappers above for this change, so the path needs its
    // own check, with links followed.
    checkPath("truncate", AT_FDCWD, path, true);
    static auto real = realFunction<int (*)(const char *, off_t)>("truncate");
    return real(path, length);
}

int truncate64(const char *path, off64_t length) {
    checkPath("truncate64", AT_FDCWD, path, true);
    static auto real = realFunction<int (*)(const char *, off64_t)>("truncate64");
    return real(path, length);
}

}  // extern "C"
