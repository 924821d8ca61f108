#include "platform/gui/ZUVGUIApplication.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/gui/ZUVRunLoopQtAdapter.h"

#include <QFont>
#include <QTimer>
#include <QToolTip>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace zuv::gui {

ApplicationDelegate::~ApplicationDelegate() = default;

namespace {
bool environmentSet(const char *name) {
    const char *value = std::getenv(name);
    return value && *value;
}

// The GL drivers the window system's GL library loaded for the display
// (Mesa's "<name>_dri.so") stay loaded once the display closes, as the
// process ends: their blocks made once (on some processors) stay reachable
// through their data to the leak check at exit, instead of looking lost when
// the driver's data goes with it.
void keepGLDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.size() > 7 && name.substr(name.size() - 7) == "_dri.so")
                static_cast<std::vector<std::string> *>(found)->emplace_back(name);
            return 0;
        },
        &drivers);
    // Never closed: the handle's reference is the driver's for the rest of the process.
    for (const std::string &driver : drivers) dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// A skin palette given before the Application existed.
std::optional<QPalette> &pendingSkinPalette() {
    static std::optional<QPalette> palette;
    return palette;
}

// The kits' starts; they register while their libraries load, before main.
std::vector<void (*)()> &skinStarts() {
    static std::vector<void (*)()> starts;
    return starts;
}

void runSkinStarts() {
    static bool ran = false;
    if (ran) return;
    ran = true;
    for (void (*start)() : skinStarts()) start();
}
} // namespace

void Application::applySkinPalette(const QPalette &palette) {
    // Qt's own widgets and their subclasses; the dialogs' children inherit from them.
    for (const char *name : {"QMenuBar", "QMenu", "QScrollBar", "QFileDialog", "QMessageBox", "QInputDialog",
                             "QColorDialog", "QFontDialog", "QProgressDialog"})
        QApplication::setPalette(palette, name);
    QToolTip::setPalette(palette);
}

void Application::setSkinPalette(const QPalette &palette) {
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) applySkinPalette(palette);
    else pendingSkinPalette() = palette;
}

void Application::addSkinStart(void (*start)()) {
    if (start) skinStarts().push_back(start);
}

bool Application::hasDisplay() { return environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY"); }

int &Application::prepare(int &argc) {
    // Without a display every window is drawn offscreen: the program still runs.
    if (!hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A point of the layouts is one device-independent pixel.
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    return argc;
}

Application::Application(int &argc, char **argv) : QApplication(prepare(argc), argv) {
    QFont font(UIFontFamily);
    font.setPixelSize(UIFontPixelSize);
    setFont(font);
    if (std::optional<QPalette> &skin = pendingSkinPalette()) {
        applySkinPalette(*skin);
        skin.reset();
    }
    adapter_ = std::make_unique<RunLoopQtAdapter>(RunLoop::main());
    quitSignals_ = std::make_unique<QuitSignals>(RunLoop::main(), [this](int) { terminate(); });
}

Application::~Application() {
    quitSignals_.reset();
    adapter_.reset();
    keepGLDriversLoaded();
}

Application *Application::shared() { return qobject_cast<Application *>(QCoreApplication::instance()); }

void Application::terminate() {
    if (delegate_) {
        auto answer = delegate_->applicationShouldTerminate(*this);
        if (answer && !*answer) return;
    }
    QCoreApplication::quit();
}

int Application::exec() {
    runSkinStarts();
    QTimer::singleShot(0, this, [this] {
        if (delegate_) delegate_->applicationDidFinishLaunching(*this);
    });
    const int result = QApplication::exec();
    if (delegate_) delegate_->applicationWillTerminate(*this);
    return result;
}

} // namespace zuv::gui
