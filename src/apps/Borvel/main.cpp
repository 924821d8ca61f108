// Borvel, the playout scheduling client: the channel connect panel, then the
// player window of the joined channel. "-screenshot <file>" grabs the player
// window once it shows and its proxy preview has a picture (for the
// screenshot tests), or the connect panel when no channel is joined.
#include "AppController.h"
#include "ZUVGUIApplication.h"
#include "ZUVGallery.h"
#include "ZUVMovieMetadataServer.h"
#include "ZUVUserDefaults.h"

#include <csignal>

namespace {
// An interrupt from a terminal does not end the program.
void Handler(int) {}
} // namespace

int main(int argc, char **argv) {
    ZUVMovieMetadataServer::startTaskServer();
    std::signal(SIGINT, Handler);
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    AppController::initialize(defaults);
    zuv::gui::Application application(argc, argv);
    AppController controller(defaults, ChannelConnectController::processArguments());
    controller.awakeFromNib();
    if (controller.terminated()) return 0; // ended during the start-up
    return application.exec();
}
