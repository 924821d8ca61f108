/*
 * Takes pictures of the channel window once it is on the display and ends the program with a code
 * that tells the outcome. takeScreenshotShowing selects the view, whenReady polls through timers
 * until it is exposed, and a grab function writes the PNG. The waiting is done by the event loop,
 * so the functions return before the picture exists and the window has to outlive them.
 */
#include "apps/Dravik/AutomatorScreenshots.h"

#include "apps/Dravik/AutomatorChannelWindowClients.h"
#include "apps/Dravik/AutomatorChannelWindowController.h"

#include "core/cs/ZUVCSLog.h"
#include "server/ZUVAutomatorEngine.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace dravik::screenshots {

// The condition is tested at once, then again after each 50 ms timer with one try fewer; 400 tries
// make the 20 seconds. The timers belong to the context, so destroying it drops the wait without
// calling anything.
void whenReady(QObject *context, std::function<bool()> ready, std::function<void()> then, int tries) {
    if (ready()) {
        // Let the painted picture reach the display first.
        QTimer::singleShot(300, context, std::move(then));
        return;
    }
    if (tries == 0) {
        ZUVCSLogLevel(kZUVLogError, "The window never settled for its screenshot");
        QCoreApplication::exit(3);
        return;
    }
    // The lambda is mutable because it moves both functions on to the next round; a const capture
    // would be copied instead.
    QTimer::singleShot(50, context, [context, ready = std::move(ready), then = std::move(then), tries]() mutable {
        whenReady(context, std::move(ready), std::move(then), tries - 1);
    });
}

namespace {

// A failed grab gives a null picture, which is reported like a failed write.
bool save(const QPixmap &picture, const std::string &file) {
    const bool written = !picture.isNull() && picture.save(QString::fromStdString(file), "PNG");
    if (!written) ZUVCSLogLevel(kZUVLogError, "The screenshot could not be written to %s", file.c_str());
    return written;
}

// A widget has no window handle until its native window is created, so that is tested first.
bool exposed(const QWidget &widget) { return widget.windowHandle() && widget.windowHandle()->isExposed(); }

} // namespace

bool grabScreenUnder(QWidget &window, const std::string &file) {
    // Window id 0 stands for the screen itself, so whatever covers this area is in the picture
    // too.
    return save(window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height()), file);
}

bool grabWholeScreen(QWidget &window, const std::string &file) { return save(window.screen()->grabWindow(0), file); }

// Exit codes: 0 for a written picture, 1 for a failed write, 2 when there is nothing to show and 3
// from whenReady's timeout. Call it with the event loop running, since exit has no effect before
// that.
void takeScreenshotShowing(AutomatorChannelWindowController &window, const std::string &what, const std::string &file) {
    AutomatorChannelWindowController *shown = &window;
    if (what == "users") {
        for (const AutomatorChannelWindowController::TabView &tab : window.tabViews())
            if (tab.identifier == "users") window.settingsTabs().setCurrentWidget(tab.page);
        whenReady(&window, [shown] { return exposed(*shown); },
                  [shown, file] { QCoreApplication::exit(grabScreenUnder(*shown, file) ? 0 : 1); });
        return;
    }
    if (what != "engineSheet") {
        ZUVCSLogLevel(kZUVLogError, "No view \"%s\" to show for a screenshot", what.c_str());
        QCoreApplication::exit(2);
        return;
    }
    // Two waits in a row: the sheet can be opened only after the window is up with a channel
    // selected, and then needs its own wait to be exposed.
    whenReady(&window, [shown] { return exposed(*shown) && shown->selectedChannel(); }, [shown, file] {
        const std::vector<ZUVAutomatorEngine::Ptr> engines = shown->selectedChannel()->engines();
        if (engines.empty()) {
            ZUVCSLogLevel(kZUVLogError, "The selected channel has no engine for its sheet");
            QCoreApplication::exit(2);
            return;
        }
        shown->clientsTab().configureClient(engines.front());
        QDialog *sheet = shown->clientsTab().clientConfigurationPanel().engine;
        whenReady(shown, [sheet] { return exposed(*sheet); },
                  [sheet, file] { QCoreApplication::exit(grabWholeScreen(*sheet, file) ? 0 : 1); });
    });
}

} // namespace dravik::screenshots
