#include "ZUVGUIApplication.h"

#include "RunLoop.h"
#include "ZUVQuitSignals.h"
#include "ZUVRunLoopQtAdapter.h"

#include <QFont>
#include <QTimer>

#include <cstdlib>

namespace zuv::gui {

ApplicationDelegate::~ApplicationDelegate() = default;

namespace {
bool environmentSet(const char *name) {
    const char *value = std::getenv(name);
    return value && *value;
}
} // namespace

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
    adapter_ = std::make_unique<RunLoopQtAdapter>(RunLoop::main());
    quitSignals_ = std::make_unique<QuitSignals>(RunLoop::main(), [this](int) { terminate(); });
}

Application::~Application() {
    quitSignals_.reset();
    adapter_.reset();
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
    QTimer::singleShot(0, this, [this] {
        if (delegate_) delegate_->applicationDidFinishLaunching(*this);
    });
    const int result = QApplication::exec();
    if (delegate_) delegate_->applicationWillTerminate(*this);
    return result;
}

} // namespace zuv::gui
