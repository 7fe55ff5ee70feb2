/*
 * Offers the /proc name of an open descriptor once it is shown to lead to the same file.
 */
#include "platform/open_file.h"

#include <sys/stat.h>

namespace platform {

std::wstring reopenableName(int fd, const std::wstring &path) {
    if (fd < 0) {
        return path;
    }
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    struct stat viaProc {};
    struct stat open {};
    // stat follows the link, so matching device and inode numbers identify the open file.
    if (stat(name.c_str(), &viaProc) != 0 || fstat(fd, &open) != 0 ||
        viaProc.st_dev != open.st_dev || viaProc.st_ino != open.st_ino) {
        return path;
    }
    return std::wstring(name.begin(), name.end());
}

}  // namespace platform
