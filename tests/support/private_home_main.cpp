// The main of the GoogleTest programs that install or register anything.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/private_home.h"

int main(int argc, char **argv) {
    // Installation and registration write into the home and config folders:
    // a test program gets folders of its own, however it is started. Cases
    // that run orvexa_setup give it homes of their own as well.
    testsupport::PrivateHome home;
    if (!home.isValid()) {
        return 1;
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
