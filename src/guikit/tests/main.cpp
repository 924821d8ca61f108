// The widget kit's tests run in one Qt application on the offscreen platform:
// no window reaches a display.
#include "ZUVTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's runtime folder, when the session has none, is a temporary one of ours.
    zuv::test::TempFolder runtimeFolder;
    setenv("XDG_RUNTIME_DIR", runtimeFolder.path().c_str(), 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
