// Ivrent, the composition designer: an untitled document at the default
// mode, or the packages named as arguments. "-screenshot <file>" grabs the
// front document window once it is shown and ends (for the screenshot
// tests). "-slideshow <package> ..." previews the packages one after another.
#include "AppDelegate.h"
#include "ZUVGUIApplication.h"
#include "ZUVGallery.h"
#include "ZUVMovieMetadataServer.h"
#include "ZUVSystemLog.h"
#include "ZUVUserDefaults.h"

#include <QCoreApplication>

#include <string>
#include <vector>

int main(int argc, char **argv) {
    ZUVMovieMetadataServer::startTaskServer();
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    zuv::gui::Application application(argc, argv);
    AppDelegate::initialize(defaults);
    AppDelegate delegate(defaults);
    if (!delegate.awakeFromNib()) return 1;

    // The packages named on the command line (arguments that are no "-key value" pair).
    // "-slideshow" takes the package paths that follow it.
    std::vector<std::string> packages, slideshow;
    bool slideshowAsked = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-slideshow") {
            slideshowAsked = true;
            while (i + 1 < argc && argv[i + 1][0] != '-') slideshow.push_back(argv[++i]);
            continue;
        }
        if (argument.size() > 1 && argument[0] == '-') {
            ++i;
            continue;
        }
        packages.push_back(argument);
    }
    CompositionDocumentWindow *front = nullptr;
    for (const std::string &package : packages) {
        std::string error;
        if (CompositionDocumentWindow *window = delegate.documentsController().openDocument(package, &error))
            front = window;
        else
            zuv::systemlog::log(3, "Ivrent", "Could not open " + package + ": " + error);
    }
    if (!front) front = delegate.documentsController().openUntitledDocument();
    if (slideshowAsked) delegate.runSlideshow(slideshow);
    if (const std::string screenshot = defaults.string("screenshot"); !screenshot.empty() && front)
        zuv::gui::takeScreenshotWhenPainted(front, screenshot);
    return application.exec();
}
