/*
 * Returns the path unchanged, as the descriptor is not needed here.
 */
#include "platform/open_file.h"

namespace platform {

std::wstring reopenableName(int fd, const std::wstring &path) {
    (void)fd;
    return path;
}

}  // namespace platform
