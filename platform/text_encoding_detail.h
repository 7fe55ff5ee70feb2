#pragma once

#include <cstddef>
#include <string>

namespace platform {
namespace detail {

// Decodes bytes as GBK only if all of them are GBK; each half of the platform
// layer has its own.
bool decodeGbkStrictly(const char *bytes, std::size_t size, std::wstring *text);

}  // namespace detail
}  // namespace platform
