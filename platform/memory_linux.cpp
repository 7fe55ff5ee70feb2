#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include <errno.h>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace platform {

namespace {

// The whole pages inside [data, data + size), or the pages it touches at all.
struct PageRange {
    std::uintptr_t first = 0;
    std::uintptr_t last = 0;
};

PageRange pagesOf(const void *data, std::size_t size, bool touched) {
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
    if (touched) {
        return {begin & ~(page - 1), (begin + size + page - 1) & ~(page - 1)};
    }
    return {(begin + page - 1) & ~(page - 1), (begin + size) & ~(page - 1)};
}

}  // namespace

void prefaultMemory(void *data, std::size_t size) {
    const PageRange pages = pagesOf(data, size, false);
    if (pages.last > pages.first) {
        // Failing (an older kernel) only means the pages fault in one by one.
        madvise(reinterpret_cast<void *>(pages.first), pages.last - pages.first,
                MADV_POPULATE_WRITE);
    }
}

bool prefaultMapping(const void *data, std::size_t size) {
    const PageRange pages = pagesOf(data, size, true);
    if (pages.last <= pages.first || madvise(reinterpret_cast<void *>(pages.first),
                                             pages.last - pages.first, MADV_POPULATE_READ) == 0) {
        return true;
    }
    // An older kernel does not know the advice; a failed read is EFAULT or
    // EIO, or EINTR when interrupted, which is taken as failure too.
    return errno == EINVAL;
}

}  // namespace platform
