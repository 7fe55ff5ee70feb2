// How large the bridge's messages are, and the most one may be. The engine's
// process messages travel over Chromium IPC, which carries no message above
// IPC::Channel::kMaximumMessageSize, 128 MiB. The bridge counts its texts as
// the engine sends them (UTF-8) and keeps room for the rest of the message,
// so that it never hands the engine a message the engine cannot carry.
#ifndef BROWSER_SUBPROCESS_BRIDGE_MESSAGE_SIZE_H_
#define BROWSER_SUBPROCESS_BRIDGE_MESSAGE_SIZE_H_

#include <cstddef>

#include "include/internal/cef_string.h"

namespace zarn_cef {

constexpr size_t kMaxMessageBytes = size_t{128} << 20;

// The UTF-8 length of |text|; an unpaired surrogate counts as the three bytes
// of the U+FFFD that replaces it.
size_t Utf8Length(const CefString &text);

// A message carrying the two texts, with room for its name, ids and framing.
size_t MessageBytes(const CefString &first, const CefString &second);

}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_BRIDGE_MESSAGE_SIZE_H_
