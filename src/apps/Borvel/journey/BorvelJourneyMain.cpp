// The main of Borvel's journey: its windows are real windows on an Xvfb
// display of its own, so that drags run through the window system as a
// person's do. Dravik and Cendro, started as children, run without a
// display. Without the display every test is skipped. (The decoder
// children's task server starts before main.)
#include "platform/gui/testsupport/ZUVGUITestSupport.h"

int main(int argc, char **argv) { return zuv::guitest::runTestsOnVirtualDisplay(argc, argv, "1920x1200x24"); }
