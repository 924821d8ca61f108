// The road tests' main: as in Astrel's own main, the movie metadata pipes and
// the task server are made before any thread starts, so that the library's
// rows get their metadata from the metadata child; then the windows' test
// set-up (offscreen, DejaVu fonts, a device pixel ratio of 1).
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVMovieMetadataServer.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
    ZUVMovieMetadataServer::startTaskServer();
    zuv::QuitSignals::block();
    zuv::test::TempFolder folder;
    zuv::guitest::prepareGUIEnvironment(folder.path());
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    zuv::gui::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
