// Astrel's journey: the program's controller started in this process as its
// main starts it, its windows real windows on a virtual display, its event
// loop running, and a live channel of Dravik and Cendro on loopback. Only
// keys and clicks drive it: the user name typed into the connect panel and
// Connect clicked; the main window's File menu opened by Alt+F and Log Out
// chosen, which brings the panel back with "User logged out"; a second login,
// the application's Edit menu opened beside File, the preferences sheet
// opened from File and closed by its OK button; and the end through the
// File menu's Quit, then, started again, through Ctrl+Q.
#include "AppController.h"
#include "ChannelConnectBrowser.h"
#include "OperatorRoadTest.h"
#include "ZUVConnectPanelChannel.h"
#include "ZUVGUITestSupport.h"
#include "ZUVInputDriver.h"

#include <QMainWindow>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using zuv::demo::test::OperatorRoadTest;

// Astrel's controller with the plug-in host left as this test program set it
// up at its start (the program sets up its own at the same step).
class JourneyAppController : public AppController {
  public:
    using AppController::AppController;

  protected:
    void initPlugInHost() override {}
};

// The main window as the user tells it from the connect panel: the window with the menu bar.
bool isMainWindow(QWidget *window) {
    const auto *main = qobject_cast<QMainWindow *>(window);
    return main && main->menuWidget() && !main->menuWidget()->isHidden();
}

class AstrelJourney : public OperatorRoadTest {
  protected:
    static void SetUpTestSuite() { zuv::demo::test::HostEnvironment("astrel journey").SetUp(); }
    void releaseDevices() override {
        endProgram();
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        for (const char *key : {ChannelConnectBrowser::kFixChannelsKey, "disableSystemChecker", "windowState"})
            defaults.remove(key);
    }

    // The program's start: the channel in its preferences, the controller as main makes it.
    void startProgram() {
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        const auto channel = ZUVConnectPanelChannel::create("Demo", "127.0.0.1", channelPort, true);
        defaults.set(ChannelConnectBrowser::kFixChannelsKey,
                     zuv::Value(zuv::Value::Array{channel->dictionaryRepresentation()}));
        // The suite's support files are not installed in the test's folders.
        defaults.set("disableSystemChecker", zuv::Value(true));
        AppController::initialize(defaults);
        controller = std::make_unique<JourneyAppController>(defaults, std::vector<std::string>{});
        controller->awakeFromNib();
        ASSERT_FALSE(controller->terminated());
    }
    // What a quit leaves (a window that closed but was not taken down) goes before the next start.
    void endProgram() {
        zuv::guitest::closeMenus();
        if (CommonWindowController *window = CommonWindowController::sharedWindowController())
            window->closeAndReconnect("program ended");
        controller.reset();
        zuv::guitest::runEventsUntil([] { return false; }, 0.1);
    }
    // Runs the program's event loop with the steps as its first event, as
    // long as the program runs: the loop's result, or -1 when the steps left
    // the program running or it did not end within the time.
    int runProgram(const std::function<void()> &steps) {
        zuv::gui::Application *application = zuv::gui::Application::shared();
        QTimer::singleShot(0, application, [&] {
            steps();
            if (!controller->terminated()) QCoreApplication::exit(-1);
        });
        bool timedOut = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(-1);
        });
        watchdog.start(int(kStartupSeconds * 4 * 1000));
        const int result = application->exec();
        return timedOut ? -1 : result;
    }

    // The connect panel as the user sees it, or null.
    QWidget *shownPanel() const {
        ChannelConnectController *connect = controller->connectController();
        QWidget *panel = connect ? connect->connectPanel().window() : nullptr;
        return panel && panel->isVisible() ? panel : nullptr;
    }
    // The user name typed into the panel and Connect clicked: the main window once it shows.
    QMainWindow *logIn() {
        QWidget *panel = nullptr;
        zuv::guitest::runEventsUntil([&] { return (panel = shownPanel()) != nullptr; }, 10);
        EXPECT_NE(panel, nullptr) << "no connect panel";
        if (!panel) return nullptr;
        QWidget *user = zuv::guitest::waitForWidget("userField", panel);
        EXPECT_NE(user, nullptr) << "no user field in the panel";
        if (!user) return nullptr;
        zuv::guitest::typeInto(user, "demo");
        std::string why;
        EXPECT_TRUE(zuv::guitest::clickButton(zuv::guitest::findWidget("connectButton", panel), &why)) << why;
        auto *main = static_cast<QMainWindow *>(zuv::guitest::waitForWindow(isMainWindow, kStartupSeconds));
        EXPECT_NE(main, nullptr) << "no main window after Connect; the panel says \""
                                 << (controller->connectController()
                                         ? controller->connectController()->connectPanel().status()
                                         : std::string())
                                 << "\"";
        return main;
    }

    std::unique_ptr<JourneyAppController> controller;
};

} // namespace

TEST_F(AstrelJourney, LogInLogOutByTheFileMenuLogInAgainAndQuitByTheMenuAndByCtrlQ) {
    zuv::guitest::ScreenshotsOnFailure screenshots;
    startLiveChannel({{"clip", "testsrc2", 2}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    startProgram();
    ASSERT_FALSE(HasFatalFailure());

    const int ended = runProgram([&] {
        QMainWindow *main = logIn();
        if (!main) return;
        EXPECT_TRUE(controller->shownMainWindow());

        std::string why;
        ASSERT_TRUE(zuv::guitest::chooseMenuItem(main, {"File", "Log Out"}, &why)) << why;
        EXPECT_TRUE(zuv::guitest::waitUntilGone(isMainWindow)) << "the main window stays after Log Out";
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return shownPanel() != nullptr; }, 10))
            << "no connect panel after Log Out";
        EXPECT_EQ(controller->connectController()->connectPanel().status(), "User logged out");
        EXPECT_FALSE(controller->shownMainWindow());

        main = logIn();
        if (!main) return;
        // The File menu open on the screen, kept as a picture of the journey.
        QMenu *file = zuv::guitest::openMenu(main, "File", &why);
        ASSERT_NE(file, nullptr) << why;
        zuv::guitest::runEventsUntil([] { return false; }, 0.5);
        EXPECT_FALSE(zuv::guitest::saveScreenshots("AstrelJourney-FileMenu").isEmpty());
        const QRect fileShown = file->geometry();
        zuv::guitest::closeMenus();
        // The application's own Edit menu drops down from the bar as the window's File menu does, beside it.
        QMenu *edit = zuv::guitest::openMenu(main, "Edit", &why);
        ASSERT_NE(edit, nullptr) << why;
        EXPECT_EQ(edit->geometry().top(), fileShown.top());
        EXPECT_GT(edit->geometry().left(), fileShown.left());
        zuv::guitest::closeMenus();

        // The preferences sheet from the File menu, closed by its OK button.
        ASSERT_TRUE(zuv::guitest::chooseMenuItem(main, {"File", "Preferences…"}, &why)) << why;
        const auto isPreferences = [](QWidget *window) {
            return window->inherits("QDialog") && zuv::guitest::findButton("Reset Dialog Warnings", window);
        };
        QWidget *preferences = zuv::guitest::waitForWindow(isPreferences);
        ASSERT_NE(preferences, nullptr) << "File ▸ Preferences… opened no sheet";
        EXPECT_EQ(zuv::guitest::unusableButtons(preferences), QStringList());
        ASSERT_TRUE(zuv::guitest::clickButton("OK", preferences, &why)) << why;
        EXPECT_TRUE(zuv::guitest::waitUntilGone(isPreferences)) << "the preferences sheet stays after OK";

        ASSERT_TRUE(zuv::guitest::chooseMenuItem(main, {"File", "Quit"}, &why)) << why;
        zuv::guitest::runEventsUntil([&] { return controller->terminated(); }, 5);
    });
    EXPECT_EQ(ended, 0) << "the program did not end by the File menu's Quit";
    EXPECT_TRUE(controller->terminated());
    // The quit kept the main window's state.
    EXPECT_TRUE(zuv::UserDefaults::standard().object("windowState"));
    ASSERT_FALSE(HasFatalFailure());

    // Started again: logged in, and Ctrl+Q ends it.
    endProgram();
    startProgram();
    ASSERT_FALSE(HasFatalFailure());
    const int endedByKey = runProgram([&] {
        QMainWindow *main = logIn();
        if (!main) return;
        // The shown main window takes the keys.
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return QApplication::activeWindow() == main; }, 5));
        zuv::guitest::pressKeys(QKeySequence::Quit);
        zuv::guitest::runEventsUntil([&] { return controller->terminated(); }, 5);
    });
    EXPECT_EQ(endedByKey, 0) << "the program did not end by Ctrl+Q";
    EXPECT_TRUE(controller->terminated());
}
