// The start of every program with windows: one Application (a QApplication)
// that serves the main run loop inside Qt's event loop, ends exec() on a quit
// signal, picks Qt's offscreen platform when there is no display, and sets the
// kits' UI font and the skin's colours of Qt's own widgets.
//
// main: zuv::QuitSignals::block(); (zuvCSTaskServer_init() where the program
// starts child processes); registered defaults; Application app(argc, argv);
// plug-in host set-up; controllers; app.exec().
#pragma once

#include "platform/base/zuv_export.h"

#include <QApplication>

#include <memory>
#include <optional>

namespace zuv {
class QuitSignals;
}

namespace zuv::gui {

class Application;
class RunLoopQtAdapter;

// What a program does at the ends of exec(). The delegate is not owned.
class ZUV_EXPORT ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate();
    // Once the event loop runs, before any event is handled.
    virtual void applicationDidFinishLaunching(Application &) {}
    // Whether a quit request (quit signal) may end exec(); nullopt (the default) lets it.
    virtual std::optional<bool> applicationShouldTerminate(Application &) { return std::nullopt; }
    // After the event loop ended, before exec() returns.
    virtual void applicationWillTerminate(Application &) {}
};

class ZUV_EXPORT Application : public QApplication {
    Q_OBJECT
  public:
    // The kits' UI font family and its size in device-independent pixels.
    static constexpr const char *UIFontFamily = "DejaVu Sans";
    static constexpr int UIFontPixelSize = 13;

    Application(int &argc, char **argv);
    ~Application() override;

    // The one Application of the process, or nullptr.
    static Application *shared();
    // Whether the program shows its windows on a display (DISPLAY or WAYLAND_DISPLAY set);
    // false means Qt's offscreen platform.
    static bool hasDisplay();

    void setDelegate(ApplicationDelegate *delegate) { delegate_ = delegate; }
    ApplicationDelegate *delegate() const { return delegate_; }
    RunLoopQtAdapter &runLoopAdapter() { return *adapter_; }

    // Runs the event loop until quit() or a quit signal the delegate lets through.
    int exec();
    // Asks the delegate, then ends exec().
    void terminate();

    // Qt's own widgets in the skin's colours. The kits draw their controls
    // themselves; what Qt draws for them (the menu bar and every menu, scroll
    // bars, tool tips and Qt's dialogs, the file panel among them) takes this
    // palette in every window, whichever window hosts it. Roles a window or
    // view sets itself still pass down to its Qt widgets. Given before the
    // Application exists, it takes effect when the Application starts.
    static void setSkinPalette(const QPalette &palette);
    // A kit's start, which decides its skin (and gives Qt's widgets its
    // palette). The starts run once, as exec() begins, so that a program's
    // windows show the skin whichever kit class they use first; the windows
    // made before exec() have not been drawn yet.
    static void addSkinStart(void (*start)());

  private:
    static int &prepare(int &argc);
    static void applySkinPalette(const QPalette &palette);
    ApplicationDelegate *delegate_ = nullptr;
    std::unique_ptr<RunLoopQtAdapter> adapter_;
    std::unique_ptr<QuitSignals> quitSignals_;
};

} // namespace zuv::gui
