// Entry names without the UTF-8 flag: UTF-8 when their bytes are, GBK
// otherwise, with U+FFFD for bytes that are neither (the same table as the
// Windows half's test under Wine, so both halves decode alike).
#include <gtest/gtest.h>

#include "installer/package/entry_names.h"

namespace {

struct NameCase {
    const char *what;
    QByteArray raw;
    QString name;
};

TEST(EntryNames, UnflaggedNamesAreUtf8OrGbk) {
    const NameCase cases[] = {
        {"ASCII", "setup/readme.txt", "setup/readme.txt"},
        {"UTF-8", "\xE4\xB8\xAD\xE6\x96\x87.txt", QString::fromUtf8("中文.txt")},
        {"GBK", "\xD6\xD0\xCE\xC4/\xB2\xE2\xCA\xD4.txt", QString::fromUtf8("中文/测试.txt")},
        {"GBK trail byte in the ASCII range", "\x81\x40", QString::fromUtf8("丂")},
        {"lead byte without a trail at the end", "a\xD6", QString::fromUtf8("a\uFFFD")},
        {"lead byte before a byte that cannot trail", "\xD6\x20\xD6\xD0",
         QString::fromUtf8("\uFFFD 中")},
    };
    for (const NameCase &c : cases) {
        EXPECT_EQ(decodeEntryName(c.raw, false), c.name) << c.what;
    }
    // A flagged name is UTF-8 whatever its bytes.
    EXPECT_EQ(decodeEntryName("\xD6\xD0", true), QString::fromUtf8("\xD6\xD0"));
}

}  // namespace
