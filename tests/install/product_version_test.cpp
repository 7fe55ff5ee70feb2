/*
 * Checks how two version texts are ordered and which kind of change an old version, a new version
 * and a flag add up to. Each pair is compared in both directions, and only the sign of the result
 * counts.
 */
#include <gtest/gtest.h>

#include "installer/state/product_version.h"

TEST(ProductVersion, DottedNumbersCompareAsNumbers) {
    const struct {
        const char *a;
        const char *b;
        int order;
    } cases[] = {
        {"1.0.0", "1.0.0", 0},
        {"1.2", "1.2.0", 0},
        {"1.9", "1.10", -1},
        {"2.0", "10.0", -1},
        {"1.0.10", "1.0.9", 1},
        {"0.9.0", "1.1.0", -1},
        {" 1.1 ", "1.1", 0},
        {"1.01", "1.1", 0},
        {"2.0-beta", "2.0", 1},
        {"2.0-beta", "2.0-rc", -1},
        {"2.1", "2.0-beta", 1},
        {"", "0", 0},
        {"99999999999999999999", "1", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int order = compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Reduces any int to -1, 0 or 1, so a result of 7 would match the table's 1.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        const int back = compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a));
        // Swapping must flip the sign: 1.9 against 1.10 gives -1, so 1.10 against 1.9 must give 1.
        EXPECT_EQ((back > 0) - (back < 0), -c.order);
    }
}

TEST(ProductVersion, WhatAnInstallationIs) {
    EXPECT_EQ(versionChange("", "1.0", false), VersionChange::NewInstallation);
    EXPECT_EQ(versionChange("1.0", "1.1", true), VersionChange::Upgrade);
    EXPECT_EQ(versionChange("1.1.0", "1.1", true), VersionChange::Reinstall);
    EXPECT_EQ(versionChange("1.1", "0.9", true), VersionChange::Downgrade);
    // An empty old version means a new installation only while the flag is false, as in the first
    // check.
    EXPECT_EQ(versionChange("", "0.9", true), VersionChange::Unknown);
}
