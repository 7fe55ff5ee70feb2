// Which relative paths a record or a journal may name: plain ones that stay
// inside the installation folder, and (for the product's files) outside its
// record folder.
#include <QString>

#include <gtest/gtest.h>

#include "installer/state/install_record.h"

namespace {

TEST(RelativePaths, OnlyPlainPathsInsideTheFolderPass) {
    struct Case {
        const char *path;
        bool plain;
        bool safe;
    } cases[] = {
        {"orvexa.exe", true, true},
        {"lib/a.dll", true, true},
        {"数据/行情/sh.dat", true, true},
        {"docs/..hidden/.x", true, true},
        {".orvexa_setupx/a", true, true},
        {".orvexa_setup", true, false},
        {".orvexa_setup/record", true, false},
        {".ORVEXA_SETUP/record", true, false},
        {"", false, false},
        {"/etc/hostname", false, false},
        {"lib/", false, false},
        {"lib//a.dll", false, false},
        {"./a.dll", false, false},
        {"lib/./a.dll", false, false},
        {"..", false, false},
        {"lib/../../outside", false, false},
        {"lib\\a.dll", false, false},
        {"C:a.dll", false, false},
        {"a\x01.dll", false, false},
        {"a\x7f.dll", false, false},
    };
    for (const Case &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(isPlainRelativePath(path), c.plain) << c.path;
        EXPECT_EQ(isSafeRelativePath(path), c.safe) << c.path;
    }
}

}  // namespace
