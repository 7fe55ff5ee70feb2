#include "browser_subprocess/bridge/message_size.h"

namespace zarn_cef {
namespace {

// The message name, the ids and the engine's own framing fit in far less.
constexpr size_t kRoomForTheRest = 4096;

}  // namespace

size_t Utf8Length(const CefString &text) {
    const char16 *units = text.c_str();
    const size_t length = text.length();
    size_t bytes = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned unit = static_cast<unsigned>(units[i]) & 0xFFFF;
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length &&
                   (static_cast<unsigned>(units[i + 1]) & 0xFC00) == 0xDC00) {
            bytes += 4;  // a surrogate pair
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

size_t MessageBytes(const CefString &first, const CefString &second) {
    return Utf8Length(first) + Utf8Length(second) + kRoomForTheRest;
}

}  // namespace zarn_cef
