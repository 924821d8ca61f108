// Shows one of Borvel's sheets on a window, then "-screenshot <file>" grabs
// the sheet from the display and quits (for the screenshot tests).
// "-sheet refresh" (the default) refreshes the selection (there is none, so
// the sheet lists that); "-sheet import" and "-sheet importScript" show the
// import sheets with the settings given as arguments and one status line.
#include "apps/Borvel/ImportPlaylistController.h"
#include "apps/Borvel/ImportScriptPlaylistController.h"
#include "apps/Borvel/RefreshPlaylistController.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVGallery.h"
#include "platform/base/ZUVQuitSignals.h"
#include "guikit/ZUVTableView.h"
#include "guikit/ZUVTextField.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

int main(int argc, char **argv) {
    zuv::QuitSignals::block();
    auto &defaults = zuv::UserDefaults::standard();
    defaults.registerDefaults({{"screenshot", ""}, {"sheet", "refresh"}});
    zuv::gui::Application app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Borvel");
    window.resize(640, 480);
    window.move(0, 0);
    window.show();

    const std::string kind = defaults.string("sheet");
    std::unique_ptr<ImportPlaylistBaseController> import;
    std::unique_ptr<RefreshPlaylistController> refresh;
    QWidget *shown = nullptr;
    std::function<bool()> ready = [] { return true; };
    if (kind == "import" || kind == "importScript") {
        if (kind == "import") {
            auto sheet =
                std::make_unique<ImportPlaylistController>(&window, defaults, ZUVProjectClient::create());
            sheet->importFiles({"/Playlists/Missing.csv"});
            import = std::move(sheet);
        } else {
            auto sheet = std::make_unique<ImportScriptPlaylistController>(&window, defaults, nullptr);
            sheet->playlistFile()->setText("/Playlists/show.txt");
            sheet->import();
            // The import runs on its thread: the shot shows its end.
            ready = [script = sheet.get()] { return !script->importing(); };
            import = std::move(sheet);
        }
        shown = import->sheet();
    } else {
        refresh = std::make_unique<RefreshPlaylistController>(&window, defaults, ZUVProjectClient::create());
        refresh->refreshSelected();
        shown = refresh->sheet();
        ready = [&] { return !refresh->refreshing(); };
    }
    // The status table never takes the focus here: a table that got it once
    // its first row was there would show that row as its current one,
    // depending on when the display activated the sheet.
    ZUVTableView *table = import ? import->warningsTable() : refresh->warningsTable();
    table->setFocusPolicy(Qt::NoFocus);
    table->setCurrentIndex(QModelIndex());
    shown->move(40, 40);
    const std::string screenshot = defaults.string("screenshot");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ready() || screenshot.empty()) return;
        poll.stop();
        zuv::gui::takeScreenshotWhenPainted(shown, screenshot);
    });
    poll.start(20);
    return app.exec();
}
