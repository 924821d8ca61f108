// The main of the road tests on a virtual display: as the road tests' main
// (the movie metadata pipes and the task server made before any thread
// starts), but Astrel's windows are real windows on an Xvfb display of their
// own, 1920 wide for the main window's layout. Only this process draws there:
// Dravik and Cendro, started as children, run without a display as on the
// other roads. Without the display every test is skipped.
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVMovieMetadataServer.h"

int main(int argc, char **argv) {
    ZUVMovieMetadataServer::startTaskServer();
    return zuv::guitest::runTestsOnVirtualDisplay(argc, argv, "1920x1200x24");
}
