// Shows the refresh sheet on a window and refreshes the selection (there is
// none, so the sheet lists that), then "-screenshot <file>" grabs the sheet
// from the display and quits (for the screenshot test).
#include "RefreshPlaylistController.h"
#include "ZUVGUIApplication.h"
#include "ZUVGallery.h"
#include "ZUVQuitSignals.h"
#include "ZUVUserDefaults.h"

#include <QMainWindow>
#include <QTimer>

int main(int argc, char **argv) {
    zuv::QuitSignals::block();
    auto &defaults = zuv::UserDefaults::standard();
    defaults.registerDefaults({{"screenshot", ""}});
    zuv::gui::Application app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Borvel");
    window.resize(640, 480);
    window.move(0, 0);
    window.show();
    RefreshPlaylistController sheet(&window, defaults, ZUVProjectClient::create());
    sheet.sheet()->move(40, 40);
    sheet.refreshSelected();
    const std::string screenshot = defaults.string("screenshot");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sheet.refreshing() || screenshot.empty()) return;
        poll.stop();
        zuv::gui::takeScreenshotWhenPainted(sheet.sheet(), screenshot);
    });
    poll.start(20);
    return app.exec();
}
