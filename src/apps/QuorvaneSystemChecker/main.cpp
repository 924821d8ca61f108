// Quorvane System Checker: checks this machine's settings for playout in one
// pass at launch and shows the report. "-screenshot <file>" grabs the window
// once the pass has ended and quits (for the screenshot tests).
#include "apps/QuorvaneSystemChecker/AppDelegate.h"
#include "platform/gui/ZUVGallery.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/base/ZUVUserDefaults.h"

int main(int argc, char **argv) {
    zuv::QuitSignals::block();
    auto &defaults = zuv::UserDefaults::standard();
    defaults.registerDefaults({{"screenshot", ""}});
    zuv::gui::Application app(argc, argv);
    auto delegate = std::make_shared<AppDelegate>();
    const std::string screenshot = defaults.string("screenshot");
    if (!screenshot.empty())
        delegate->onFinished = [&] { zuv::gui::takeScreenshotWhenPainted(delegate->window(), screenshot); };
    app.setDelegate(delegate.get());
    delegate->window()->move(0, 0);
    delegate->window()->show();
    const int result = app.exec();
    app.setDelegate(nullptr);
    return result;
}
