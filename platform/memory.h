#pragma once

#include <cstddef>

// Memory the program has allocated.
namespace platform {

// Makes the pages of a freshly allocated buffer present in one call, so
// that filling it does not stop at a page fault for every page it first
// writes (on a virtual machine each fault costs far more than the page's
// data). Only whole pages inside the buffer are touched, and its content is
// left as it is. Linux: madvise(MADV_POPULATE_WRITE), from kernel 5.14;
// older kernels and Windows leave the pages to come one fault at a time.
void prefaultMemory(void *data, std::size_t size);

// Makes the pages of a read-only mapping of a file present in one call,
// reading them from the disk where they are not in memory yet. False when
// that read fails (a disk error); the mapping should then not be used, as
// touching such a page would end the program. Linux:
// madvise(MADV_POPULATE_READ), from kernel 5.14, true with nothing done on
// older kernels. Windows: true, the pages come in as they are touched.
bool prefaultMapping(const void *data, std::size_t size);

}  // namespace platform
