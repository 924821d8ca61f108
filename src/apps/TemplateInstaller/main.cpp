// TemplateInstaller: installs the template package into the user's Pictures
// folder at launch and quits.
#include "apps/TemplateInstaller/ZUVAppDelegate.h"
#include "platform/base/ZUVQuitSignals.h"

int main(int argc, char **argv) {
    zuv::QuitSignals::block();
    zuv::gui::Application app(argc, argv);
    ZUVAppDelegate delegate;
    app.setDelegate(&delegate);
    const int result = app.exec();
    app.setDelegate(nullptr);
    return result;
}
