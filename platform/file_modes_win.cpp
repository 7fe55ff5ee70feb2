/*
 * Supplies the constant 0, so masking a mode with it removes no bits.
 */
#include "platform/file_modes.h"

namespace platform {

unsigned fileCreationMask() {
    return 0;
}

}  // namespace platform
