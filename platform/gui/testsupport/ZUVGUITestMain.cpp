// The test main of programs with windows: every test runs in one
// zuv::gui::Application on Qt's offscreen platform (no window reaches a
// display), with only DejaVu fonts and a device pixel ratio of 1.
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
    zuv::QuitSignals::block();
    zuv::test::TempFolder folder;
    zuv::guitest::prepareGUIEnvironment(folder.path());
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    zuv::gui::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
