#include "platform/memory.h"

namespace platform {

// Windows commits the pages of a new allocation on first touch as well, but
// offers no call that makes them present at once without locking them.
void prefaultMemory(void *, std::size_t) {}

}  // namespace platform
