// The main of Ivrent's journey: as the program's own main (the task server
// for child processes started before anything else), but on an Xvfb display
// of its own, shown through Qt's xcb platform, with Ivrent's bundle as the
// main bundle. Without the display every test is skipped.
#include "IvrentJourneyPaths.h"
#include "ZUVGUIApplication.h"
#include "ZUVGUITestSupport.h"
#include "ZUVMovieMetadataServer.h"
#include "ZUVQuitSignals.h"
#include "ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    ZUVMovieMetadataServer::startTaskServer();
    zuv::QuitSignals::block();
    setenv("ZUV_MAIN_BUNDLE", IVRENT_BUNDLE, 1);
    zuv::test::TempFolder folder;
    zuv::guitest::prepareGUIEnvironment(folder.path());
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    // A designer's screen: the first window fills it.
    setenv("ZUV_TEST_SCREEN", "1920x1200x24", 0);
    zuv::guitest::VirtualDisplay display;
    if (!display.valid()) {
        std::fprintf(stderr, "no virtual display (%s): the journey is skipped\n", display.error().c_str());
        ::testing::GTEST_FLAG(filter) = "-*";
        return RUN_ALL_TESTS();
    }
    zuv::guitest::DisplayArguments qtArguments(argc, argv, display);
    zuv::gui::Application application(qtArguments.argc(), qtArguments.argv());
    return RUN_ALL_TESTS();
}
