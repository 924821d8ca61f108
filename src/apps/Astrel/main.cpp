// Astrel, the operator client: the channel connect panel, then the main
// window of the joined channel. "-screenshot <file>" grabs the connect panel
// once it is shown and ends (for the screenshot tests).
#include "apps/Astrel/AstrelAppController.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVGallery.h"
#include "model/ZUVMovieMetadataServer.h"
#include "platform/base/ZUVUserDefaults.h"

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
    if (const std::string screenshot = defaults.string("screenshot");
        !screenshot.empty() && controller.connectController())
        zuv::gui::takeScreenshotWhenPainted(controller.connectController()->connectPanel().window(),
                                            screenshot);
    return application.exec();
}
