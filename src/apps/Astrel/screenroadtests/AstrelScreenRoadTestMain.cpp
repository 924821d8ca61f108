// The main of the road tests on a virtual display: as the road tests' main
// (the movie metadata pipes and the task server made before any thread
// starts), but Astrel's windows are real windows on an Xvfb display of their
// own, 1920 wide for the main window's layout. Only this process draws there:
// Dravik and Cendro, started as children, run without a display as on the
// other roads. Without the display every test is skipped.
#include "ZUVGUIApplication.h"
#include "ZUVGUITestSupport.h"
#include "ZUVMovieMetadataServer.h"
#include "ZUVQuitSignals.h"
#include "ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    ZUVMovieMetadataServer::startTaskServer();
    zuv::QuitSignals::block();
    zuv::test::TempFolder folder;
    zuv::guitest::prepareGUIEnvironment(folder.path());
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    setenv("ZUV_TEST_SCREEN", "1920x1200x24", 1);
    zuv::guitest::VirtualDisplay display;
    if (!display.valid()) {
        std::fprintf(stderr, "no virtual display (%s): screen road tests skipped\n", display.error().c_str());
        ::testing::GTEST_FLAG(filter) = "-*";
        return RUN_ALL_TESTS();
    }
    // The display goes to Qt on the command line, not in the environment that the children inherit.
    std::vector<std::string> arguments(argv, argv + argc);
    for (const char *extra : {"-platform", "xcb", "-display"}) arguments.emplace_back(extra);
    arguments.push_back(display.name());
    std::vector<char *> qtArgv;
    for (std::string &argument : arguments) qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = int(arguments.size());
    zuv::gui::Application application(qtArgc, qtArgv.data());
    return RUN_ALL_TESTS();
}
