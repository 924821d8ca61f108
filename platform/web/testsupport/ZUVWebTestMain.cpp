// The test main of web views: the tests run in one zuv::gui::Application on a
// virtual display of their own (the engine draws through a window system),
// with only DejaVu fonts; without the display every test is skipped. Pages
// are laid out in the engine's own renderer processes, as in the programs,
// and the views are composed in software: the tests look at what pages do,
// and no OpenGL driver is loaded into this process.
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/web/ZUVWebView.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>


// Chromium inside Qt WebEngine frees some of its objects through a base type
// of another size, which the address sanitizer would stop at; that check is
// left to Chromium's own builds.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

int main(int argc, char **argv) {
    zuv::QuitSignals::block();
    zuv::test::TempFolder folder;
    zuv::guitest::prepareGUIEnvironment(folder.path());
    ::testing::InitGoogleTest(&argc, argv);
    zuv::guitest::VirtualDisplay display;
    if (!display.valid()) {
        std::fprintf(stderr, "no virtual display (%s): web tests skipped\n", display.error().c_str());
        ::testing::GTEST_FLAG(filter) = "-*";
        return RUN_ALL_TESTS();
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    zuv::gui::WebView::prepareEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    zuv::gui::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
