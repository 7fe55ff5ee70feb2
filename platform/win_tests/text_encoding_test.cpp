// GBK names, as zip tools on a Chinese Windows write them, decoded with the
// system's code page 936 under Wine.
#include <gtest/gtest.h>

#include <string>

#include "platform/text_encoding.h"

namespace {

struct GbkCase {
    const char *what;
    std::string bytes;
    std::wstring text;
};

TEST(DecodeGbk, NamesDecodeAndBadBytesBecomeReplacementCharacters) {
    const GbkCase cases[] = {
        {"empty", "", L""},
        {"ASCII", "setup/readme.txt", L"setup/readme.txt"},
        {"Chinese", "\xD6\xD0\xCE\xC4/\xB2\xE2\xCA\xD4.txt", L"\u4E2D\u6587/\u6D4B\u8BD5.txt"},
        {"trail byte in the ASCII range", "\x81\x40", L"\u4E02"},
        {"lead byte without a trail at the end", "a\xD6", L"a\uFFFD"},
        {"lead byte before a byte that cannot trail", "\xD6\x20\xD6\xD0", L"\uFFFD \u4E2D"},
    };
    for (const GbkCase &c : cases) {
        EXPECT_EQ(platform::decodeGbk(c.bytes), c.text) << c.what;
    }
}

}  // namespace
