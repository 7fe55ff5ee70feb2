/*
 * Builds the identity from one lstat call, as decimal device and inode joined by a colon: device
 * 2049 and inode 77 give 2049:77.
 */
#include "platform/entry_identity.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace platform {

std::wstring entryIdentity(const std::wstring &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(QString::fromStdWString(path)).constData(), &st) != 0) {
        return std::wstring();
    }
    return std::to_wstring(std::uint64_t(st.st_dev)) + L":" +
           std::to_wstring(std::uint64_t(st.st_ino));
}

}  // namespace platform
