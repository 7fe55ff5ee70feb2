#pragma once

#include <string>

// Text in the ANSI code page of a Chinese Windows (936, GBK), which zip tools
// there use for entry names.
namespace platform {

// Decodes GBK bytes. A byte that does not start a valid character becomes
// U+FFFD and decoding goes on with the next byte, so every name decodes.
// Windows: the system's own code page 936 (MultiByteToWideChar). Linux: Qt's
// GBK codec.
std::wstring decodeGbk(const std::string &bytes);

}  // namespace platform
