// Ivrent, the composition designer: an untitled document at the default
// mode, or the packages named as arguments (see AppDelegate::launch).
#include "apps/Ivrent/app/AppDelegate.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "model/ZUVMovieMetadataServer.h"
#include "platform/base/ZUVUserDefaults.h"

#include <string>
#include <vector>

int main(int argc, char **argv) {
    ZUVMovieMetadataServer::startTaskServer();
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    zuv::gui::Application application(argc, argv);
    const std::unique_ptr<AppDelegate> delegate =
        AppDelegate::launch(std::vector<std::string>(argv + 1, argv + argc), defaults);
    if (!delegate) return 1;
    return application.exec();
}
