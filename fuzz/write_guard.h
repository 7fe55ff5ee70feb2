#pragma once

#include <string>

namespace fuzz {

// While a WriteGuard lives, every call of this process that changes the file
// system through the C library (open for writing or creating, creat, mkdir,
// rmdir, unlink, rename, link, symlink, chmod, truncate and their *at forms)
// must name a path inside `allowedDir`, with links resolved; any other call
// ends the process with a message naming the call and the path. A symbolic
// link may only be made when its target stays inside the folder too.
//
// The guard works by defining these C library functions in the program, so
// that calls from Qt and QuaZIP reach it before the real ones.
class WriteGuard {
public:
    explicit WriteGuard(const std::string &allowedDir);
    ~WriteGuard();
    WriteGuard(const WriteGuard &) = delete;
    WriteGuard &operator=(const WriteGuard &) = delete;
};

}  // namespace fuzz
