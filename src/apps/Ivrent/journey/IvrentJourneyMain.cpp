// The main of Ivrent's journey: as the program's own main (the task server
// for child processes started before anything else), but on an Xvfb display
// of its own, shown through Qt's xcb platform, with Ivrent's bundle as the
// main bundle. Without the display every test is skipped.
#include "apps/Ivrent/journey/IvrentJourneyPaths.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVMovieMetadataServer.h"

#include <cstdlib>

int main(int argc, char **argv) {
    ZUVMovieMetadataServer::startTaskServer();
    setenv("ZUV_MAIN_BUNDLE", IVRENT_BUNDLE, 1);
    // A designer's screen: the first window fills it.
    return zuv::guitest::runTestsOnVirtualDisplay(argc, argv, "1920x1200x24");
}
