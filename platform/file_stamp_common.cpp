/*
 * Turns a stamp into text and back, and compares its two times with a reference. A parsed stamp
 * has mode 0, since the text does not carry it.
 */
#include "platform/file_stamp.h"

#include <cinttypes>
#include <cstdio>

namespace platform {

std::string stampText(const FileStamp &stamp) {
    char text[128];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%" PRIu64 ":%" PRId64 ":%" PRId64 ":%" PRId64,
                  stamp.device, stamp.inode, stamp.size, stamp.modified, stamp.changed);
    return text;
}

bool parseStampText(const std::string &text, FileStamp *stamp) {
    FileStamp read;
    int used = 0;
    // %n records the characters consumed, so trailing text is refused: 1:2:3:4:5x yields five
    // fields but fails the length test.
    if (std::sscanf(text.c_str(), "%" SCNu64 ":%" SCNu64 ":%" SCNd64 ":%" SCNd64 ":%" SCNd64 "%n",
                    &read.device, &read.inode, &read.size, &read.modified, &read.changed,
                    &used) != 5 ||
        size_t(used) != text.size() || read.size < 0) {
        return false;
    }
    *stamp = read;
    return true;
}

bool isRacy(const FileStamp &stamp, std::int64_t reference) {
    return stamp.modified >= reference || stamp.changed >= reference;
}

}  // namespace platform
