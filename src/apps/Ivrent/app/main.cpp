// Ivrent, the composition designer: an untitled document at the default
// mode, or the packages named as arguments (see AppDelegate::launch).
#include "AppDelegate.h"
#include "ZUVGUIApplication.h"
#include "ZUVMovieMetadataServer.h"
#include "ZUVUserDefaults.h"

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
