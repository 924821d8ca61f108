// The main run loop served inside Qt's event loop: timers, descriptors and
// blocks from other threads run during exec(); modes follow modal windows;
// a quit signal ends exec().
#include "platform/base/RunLoop.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVRunLoopQtAdapter.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/gui/ZUVGUIMain.h"

#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace zuv;
using gui::Application;

namespace {
// Ends exec() after the seconds given, so that a test that fails does not hang.
void quitAfter(double seconds) {
    // Seconds are cut to whole milliseconds, so 0.0005 would become 0. With qApp as the context
    // object, quit() runs on the main thread from inside the event loop.
    QTimer::singleShot(int(seconds * 1000), qApp, [] { QCoreApplication::quit(); });
}
} // namespace

TEST(RunLoopQtAdapter, TimerFdSourceAndBlocksFromAnotherThreadRunDuringExec) {
    auto loop = RunLoop::main();
    bool timerFired = false, fdRead = false, asyncRan = false, syncRan = false;
    // The fire date is an absolute time, 20 ms ahead. The other thread sleeps 100 ms before it
    // asks for the quit, which leaves the timer room to fire first.
    auto timer = RunLoopTimer::create(absoluteTimeNow() + 0.02, 0, [&](RunLoopTimer &) { timerFired = true; });
    loop->addTimer(timer, RunLoop::DefaultMode);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The callback takes the one byte out of the pipe, so the descriptor does not stay readable.
    // It checks both the count and the character, so an end of file or a stray byte leaves fdRead
    // false.
    auto source = RunLoopFdSource::create(pipeFds[0], RunLoopFdSource::Readable, [&](unsigned) {
        char c;
        fdRead = read(pipeFds[0], &c, 1) == 1 && c == 'x';
    });
    loop->addFdSource(source, RunLoop::CommonModes);
    std::thread other([&] {
        // Inside a lambda a failed ASSERT returns from the lambda alone, not from the test. The
        // quit below would then not be posted, and quitAfter(10) would end exec() instead.
        ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
        loop->performAsync([&] { asyncRan = RunLoop::isMainThread(); });
        EXPECT_TRUE(loop->performSync([&] { syncRan = RunLoop::isMainThread(); }));
        // Quit once the timer has had its time.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The quit travels through the loop as a block too, so exec() ends early only if blocks
        // from another thread are served.
        loop->performAsync([] { QCoreApplication::quit(); });
    });
    quitAfter(10);
    Application::shared()->exec();
    // The thread writes to locals by reference, so it has to end before the flags are read and
    // before the test returns.
    other.join();
    // Timer and source go before the descriptors are closed: the main loop outlives this test, and
    // both callbacks refer to its locals.
    timer->invalidate();
    source->invalidate();
    close(pipeFds[0]);
    close(pipeFds[1]);
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(fdRead);
    EXPECT_TRUE(asyncRan);
    EXPECT_TRUE(syncRan);
}

TEST(RunLoopQtAdapter, DefaultModeTimerWaitsWhileAModalDialogRunsAndAModalPanelOneFires) {
    auto loop = RunLoop::main();
    std::string modeDuringDialog;
    bool defaultFiredInDialog = false, panelFiredInDialog = false, inDialog = false, defaultFiredAfter = false;
    QDialog dialog;
    // Due at 50 ms, while the dialog is open until about 200 ms: the panel timer fires at 100 ms
    // and accepts the dialog 100 ms later. The default timer is therefore well overdue when the
    // dialog closes, and must fire then rather than be dropped. Its quit() is what normally ends
    // the outer exec().
    auto defaultTimer = RunLoopTimer::create(absoluteTimeNow() + 0.05, 0, [&](RunLoopTimer &) {
        if (inDialog) defaultFiredInDialog = true;
        else defaultFiredAfter = true;
        QCoreApplication::quit();
    });
    auto panelTimer = RunLoopTimer::create(absoluteTimeNow() + 0.1, 0, [&](RunLoopTimer &) {
        // Copies inDialog instead of setting true, so a firing outside the dialog does not pass
        // the check.
        panelFiredInDialog = inDialog;
        modeDuringDialog = loop->currentMode();
        // Stay in the dialog a little longer than the default timer's fire time.
        QTimer::singleShot(100, &dialog, &QDialog::accept);
    });
    loop->addTimer(defaultTimer, RunLoop::DefaultMode);
    loop->addTimer(panelTimer, RunLoop::ModalPanelMode);
    // The dialog is opened from a zero timer so that its event loop nests inside the application's
    // exec(). dialog.exec() blocks until accept(), so inDialog is true for exactly that span.
    QTimer::singleShot(0, qApp, [&] {
        inDialog = true;
        dialog.exec();
        inDialog = false;
    });
    quitAfter(10);
    Application::shared()->exec();
    defaultTimer->invalidate();
    panelTimer->invalidate();
    EXPECT_TRUE(panelFiredInDialog);
    EXPECT_EQ(modeDuringDialog, RunLoop::ModalPanelMode);
    EXPECT_FALSE(defaultFiredInDialog);
    EXPECT_TRUE(defaultFiredAfter);
}

TEST(RunLoopQtAdapter, ModeInForceFollowsPopUpMenus) {
    EXPECT_EQ(gui::RunLoopQtAdapter::modeInForce(), RunLoop::DefaultMode);
    QMenu menu;
    menu.addAction("One");
    // popup() returns at once, unlike QMenu::exec(), so the mode can be read while the menu is
    // open. No event loop runs in this test; the mode has to follow the menu's state directly.
    menu.popup(QPoint(10, 10));
    EXPECT_EQ(gui::RunLoopQtAdapter::modeInForce(), RunLoop::EventTrackingMode);
    menu.hide();
    EXPECT_EQ(gui::RunLoopQtAdapter::modeInForce(), RunLoop::DefaultMode);
}

TEST(Application, QuitSignalEndsExec) {
    bool delegateAsked = false;
    struct Delegate : gui::ApplicationDelegate {
        bool *asked;
        // Answers neither yes nor no. The test expects exec() to end after this answer, and asked
        // records that the delegate was consulted on the way.
        std::optional<bool> applicationShouldTerminate(Application &) override {
            *asked = true;
            return std::nullopt;
        }
    } delegate;
    // Set before the delegate is installed, as the override writes through this pointer without a
    // check.
    delegate.asked = &delegateAsked;
    Application::shared()->setDelegate(&delegate);
    bool timedOut = false;
    // Sent from a zero timer, so exec() is already running when the signal arrives.
    QTimer::singleShot(0, qApp, [] { kill(getpid(), SIGTERM); });
    QTimer::singleShot(10000, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    Application::shared()->exec();
    // The delegate is a local of this test while the application is shared, so it is taken out
    // before the scope ends.
    Application::shared()->setDelegate(nullptr);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(delegateAsked);
}

TEST(Application, WithoutDisplayRunsOffscreenWithTheKitsFont) {
    EXPECT_FALSE(Application::hasDisplay());
    // Qt picks its platform plugin when the application object is constructed, so this reflects
    // the environment at start-up, not at the time of the test.
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_EQ(QApplication::font().family(), Application::UIFontFamily);
    EXPECT_EQ(QApplication::font().pixelSize(), Application::UIFontPixelSize);
}

TEST(Application, WindowModeNeedsADisplayAndNoHeadlessSetting) {
    struct Case {
        const char *display;
        std::vector<std::string> arguments;
        bool wanted;
    };
    // A display is necessary but not sufficient: -headless YES overrides it, while -headless NO
    // does not make up for a missing one.
    const Case cases[] = {
        {nullptr, {}, false},
        {":7", {}, true},
        {":7", {"-headless", "YES"}, false},
        {":7", {"-headless", "NO"}, true},
        {nullptr, {"-headless", "NO"}, false},
    };
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    for (const Case &c : cases) {
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        // Arguments are set anew for each case, also when empty, so that a -headless from the case
        // before does not carry over.
        defaults.setArguments(c.arguments);
        EXPECT_EQ(gui::windowModeWanted(), c.wanted) << (c.display ? c.display : "no display") << " " << c.arguments.size();
    }
    // Environment and standard defaults belong to the whole process. Both are cleared so that
    // tests run later see no display and no arguments.
    unsetenv("DISPLAY");
    defaults.setArguments({});
}
