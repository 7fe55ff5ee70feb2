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

}  // namespace platform
