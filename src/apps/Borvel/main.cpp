// Borvel, the playout scheduling client: the channel connect panel, then the
// player window of the joined channel. "-screenshot <file>" writes the player
// window's picture there once the strip names a playing clip and the proxy
// preview shows the engine's picture, and the connect panel's beside it
// ("<file>.panel.png") when a lost connection brings it back; the program runs on.
#include "apps/Borvel/BorvelAppController.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVGallery.h"
#include "model/ZUVMovieMetadataServer.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QGuiApplication>
#include <QStyleHints>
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
    // A steady caret: the pictures taken for the tests do not depend on the blink.
    if (!defaults.string(AppController::kScreenshotKey).empty()) QGuiApplication::styleHints()->setCursorFlashTime(0);
    AppController controller(defaults, ChannelConnectController::processArguments());
    controller.awakeFromNib();
    if (controller.terminated()) return 0; // ended during the start-up
    return application.exec();
}
