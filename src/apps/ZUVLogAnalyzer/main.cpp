// ZUV Log Analyzer. Paths given as arguments open one document each; without
// any, an untitled document opens, which loads the local logs when the
// program was started with "-localLogs" (as Cendro starts it).
// "-screenshot <file>" grabs the first window from the display once its load
// has finished and ends the program (for the screenshot tests).
#include "platform/base/ZUVBundle.h"
#include "apps/ZUVLogAnalyzer/ZUVDocument.h"
#include "apps/ZUVLogAnalyzer/ZUVDocumentController.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVGallery.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/base/ZUVUserDefaults.h"

#include <filesystem>

int main(int argc, char **argv) {
    zuv::QuitSignals::block();
    auto &defaults = zuv::UserDefaults::standard();
    defaults.registerDefaults({{"screenshot", ""}});
    ZUVDocument::initialize();
    zuv::gui::Application app(argc, argv);
    QApplication::setApplicationName("ZUV Log Analyzer");

    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const std::string profiles = bundle ? bundle->pathForResource("ZUVLogProfiles", "plist") : std::string();
    const std::string resources = std::filesystem::path(profiles).parent_path().string();

    std::vector<std::string> arguments(argv, argv + argc), files;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "-localLogs") continue;
        if (arguments[i].starts_with("-")) {
            ++i; // a setting and its value
            continue;
        }
        files.push_back(arguments[i]);
    }
    if (files.empty()) files.emplace_back();

    ZUVDocumentController controller;
    ZUVDocument *first = nullptr;
    for (const std::string &file : files) {
        auto *document = new ZUVDocument(&controller, resources, file, arguments);
        document->setAttribute(Qt::WA_DeleteOnClose);
        document->show();
        if (!first) first = document;
    }
    if (const std::string screenshot = defaults.string("screenshot"); !screenshot.empty()) {
        auto take = [first, screenshot] { zuv::gui::takeScreenshotWhenPainted(first, screenshot); };
        if (first->isLoading())
            first->onFinishedLoading = take;
        else
            take();
    }
    return app.exec();
}
