// Quorvane Preferences: started with its bundle path as the first argument it
// opens on the system-profile tab. "-screenshot <file>" grabs the window once
// it is shown and ends (for the screenshot tests).
#include "platform/base/ZUVBundle.h"
#include "platform/gui/ZUVGallery.h"
#include "apps/QuorvanePreferences/ZUVPreferences.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const std::string bundlePath = bundle ? bundle->path() : std::string();
    const std::string restartScript = bundle ? bundle->pathForResource("restart", "sh") : std::string();
    return zuv::gui::galleryMain(argc, argv, {{"Quorvane Preferences", [&]() -> QWidget * {
                                                   return new ZUVPreferences(QCoreApplication::arguments(), bundlePath,
                                                                             restartScript);
                                               }}});
}
