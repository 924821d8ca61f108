// Cendro's menus offscreen, worked from the keyboard as a person works them:
// every top-level menu opens by its own Alt key and holds its items; the
// output windows' items wait for the engine's options; Preferences… opens
// the preferences window locked; every window it asks with offers each
// button whose action can run.
#include "apps/Cendro/CendroPreferencesWindowController.h"
#include "apps/Cendro/CendroWindows.h"
#include "shell/ConflictCheckerController.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "platform/gui/testsupport/ZUVOpenedURLs.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace zuv::guitest;

namespace {

struct MenuItems {
    QString menu;
    QStringList items;
};

// Every menu as the bar shows it with the debug and legacy menus asked for.
const std::vector<MenuItems> kMenus = {
    {"File", {"Preferences…", "Close Window", "Quit cendro"}},
    {"Output", {"Diagnostics", "Preview", "Streaming Diagnostics"}},
    {"Preview",
     {"Save Image As…", "Enter Full Screen", "Show Timecode", "Show Pipeline Status", "Show Audio Levels",
      "Remaining Timecode", "Elapsed Timecode", "Master Timecode"}},
    {"Debug", {"Load Schedule…", "Load Schedule (Replace)…", "Disable Schedule Updates"}},
    {"View", {"Enter Full Screen"}},
    {"Window", {"Minimize"}},
    {"Help", {"cendro Help", "Show Current Logs", "System Profiler", "Log Analyzer", "About cendro"}},
};

class CendroMenus : public ::testing::Test {
  protected:
    // The windows made with these settings as the program's arguments.
    void make(const std::vector<std::string> &arguments = {}) {
        zuv::UserDefaults::standard().setArguments(arguments);
        windows = std::make_unique<CendroWindows>(controller);
        controller.setWindows(windows.get());
        ASSERT_TRUE(runEventsUntil([&] { return windows->mainWindow()->isVisible(); }, 5));
    }
    void TearDown() override {
        { ScreenshotsOnFailure pictures; } // of the windows as the failure left them
        closeMenus();
        controller.setWindows(nullptr);
        if (windows) windows->engineWillEnd();
        windows.reset();
        zuv::UserDefaults::standard().setArguments({});
    }
    QWidget *main() const { return windows->mainWindow(); }
    // The shown top-level titles of the menu bar, as one line.
    std::string barTitles() const {
        QStringList titles;
        for (QAction *item : windows->mainWindow()->menuBar()->actions())
            if (item->isVisible()) titles << readableTitle(item->text());
        return titles.join(", ").toStdString();
    }
    // Whether each of the menu's items is enabled, opened by its Alt key.
    std::vector<bool> enabledItems(const QString &title, const QStringList &items) {
        std::vector<bool> enabled;
        std::string why;
        QMenu *menu = openMenu(main(), title, &why);
        EXPECT_TRUE(menu) << why;
        for (const QString &item : items) {
            QAction *action = menuItem(menu, item);
            EXPECT_TRUE(action) << item.toStdString();
            enabled.push_back(action && action->isEnabled());
        }
        closeMenus();
        return enabled;
    }

    AppController controller{[] {}};
    std::unique_ptr<CendroWindows> windows;
};

} // namespace

TEST_F(CendroMenus, EveryMenuOpensByItsOwnAltKeyAndHoldsItsItems) {
    make({"-showDebugMenu", "YES", "-showLegacyMenu", "YES"});
    QStringList titles;
    for (const MenuItems &menu : kMenus) titles << menu.menu;
    EXPECT_EQ(barTitles(), titles.join(", ").toStdString());
    // every title in sight, none behind the bar's overflow button
    QMenuBar *bar = windows->mainWindow()->menuBar();
    for (QAction *item : bar->actions())
        EXPECT_TRUE(bar->rect().contains(bar->actionGeometry(item))) << item->text().toStdString();
    // no two titles share their Alt key
    std::set<QString> keys;
    for (QAction *item : windows->mainWindow()->menuBar()->actions()) keys.insert(QKeySequence::mnemonic(item->text()).toString());
    EXPECT_EQ(keys.size(), kMenus.size());
    for (const MenuItems &menu : kMenus) {
        std::string why;
        QMenu *opened = openMenu(main(), menu.menu, &why);
        ASSERT_TRUE(opened) << menu.menu.toStdString() << ": " << why;
        EXPECT_EQ(menuItemTitles(opened).join(", ").toStdString(), menu.items.join(", ").toStdString())
            << menu.menu.toStdString();
        closeMenus();
    }
}

TEST_F(CendroMenus, TheDebugAndLegacyMenusStayHiddenUnlessAskedFor) {
    make();
    EXPECT_EQ(barTitles(), "File, Output, Preview, Help");
    for (const char *hidden : {"Debug", "View", "Window"}) {
        std::string why;
        EXPECT_FALSE(openMenu(main(), hidden, &why)) << hidden;
        EXPECT_NE(why.find("no menu"), std::string::npos) << why;
    }
}

TEST_F(CendroMenus, HelpOpensTheMakersHelpPageInTheBrowser) {
    make();
    OpenedURLs browser("https");
    std::string why;
    ASSERT_TRUE(chooseMenuItem(main(), {"Help", "cendro Help"}, &why)) << why;
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(CendroWindows::kHelpURL)});
}

TEST_F(CendroMenus, TheOutputWindowsOpenFromTheirMenuOnceTheEngineHasItsOptions) {
    make();
    const QStringList outputs{"Diagnostics", "Preview", "Streaming Diagnostics"};
    EXPECT_EQ(enabledItems("Output", outputs), (std::vector<bool>{false, false, false}));
    std::string why;
    EXPECT_FALSE(chooseMenuItem(main(), {"Output", "Preview"}, &why));
    EXPECT_NE(why.find("disabled"), std::string::npos) << why;
    EXPECT_FALSE(windows->previewView()->isVisible());

    // what the application does when the channel server has configured the engine
    ZUVVantor engine(&controller);
    windows->startEngine(engine);
    EXPECT_EQ(enabledItems("Output", outputs), (std::vector<bool>{true, true, false}));
    ASSERT_TRUE(chooseMenuItem(main(), {"Output", "Preview"}, &why)) << why;
    EXPECT_TRUE(runEventsUntil([&] { return windows->previewView()->isVisible(); }, 5));
    EXPECT_TRUE(windows->previewMenuItem()->isChecked());
    ASSERT_TRUE(chooseMenuItem(main(), {"Output", "Diagnostics"}, &why)) << why;
    EXPECT_TRUE(runEventsUntil([&] { return windows->diagnostics().diagnosticsPanel()->isVisible(); }, 5));
    EXPECT_TRUE(windows->diagnosticsMenuItem()->isChecked());

    // Close Window's key, in the panel that is active, closes it and unchecks its item.
    QWidget *panel = windows->diagnostics().diagnosticsPanel();
    panel->activateWindow();
    ASSERT_TRUE(runEventsUntil([&] { return QApplication::activeWindow() == panel; }, 5));
    pressKeys(QKeySequence(QKeySequence::Close));
    EXPECT_TRUE(runEventsUntil([&] { return !panel->isVisible(); }, 5));
    EXPECT_FALSE(windows->diagnosticsMenuItem()->isChecked());
    EXPECT_TRUE(windows->previewView()->isVisible());

    windows->streamingOutputStarted();
    EXPECT_EQ(enabledItems("Output", outputs), (std::vector<bool>{true, true, true}));
    windows->engineWillEnd();
}

TEST_F(CendroMenus, PreferencesInTheFileMenuOpensThePreferencesWindowLocked) {
    make();
    // The window runs modally: a timer looks at it from inside its own loop and cancels it with Escape.
    bool sawLocked = false;
    QString title;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *preferences = qobject_cast<CendroPreferencesWindowController *>(QApplication::activeModalWidget());
        if (!preferences || !preferences->isVisible()) return;
        poll.stop();
        title = preferences->windowTitle();
        EnginePreferencesGUI &gui = preferences->preferencesGUI();
        sawLocked = !gui.authorized() && !gui.tcpPort()->isEnabled() && !gui.referenceTimecodeButton()->isEnabled() &&
                    gui.lockButton()->isEnabled();
        pressKey(Qt::Key_Escape);
    });
    poll.start(20);
    std::string why;
    ASSERT_TRUE(chooseMenuItem(main(), {"File", "Preferences…"}, &why)) << why;
    EXPECT_EQ(title, "cendro preferences");
    EXPECT_TRUE(sawLocked);
    EXPECT_TRUE(waitUntilGone([](QWidget *window) { return window->windowTitle() == "cendro preferences"; }, 5));
}

// The application's loop runs as the program's does; every question is
// answered with Return (its default, OK) from a timer inside its own loop,
// and a program that goes on asking is ended after the time.
class CendroQuit : public CendroMenus {
  protected:
    // Runs the application's loop from the start: its exit code.
    int runApplication(std::function<void()> start) {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget *question = QApplication::activeModalWidget();
            if (!question || !question->isVisible() || question->property("answered").toBool()) return;
            question->setProperty("answered", true);
            ++questions;
            pressKey(Qt::Key_Return);
        });
        answer.start(20);
        QTimer::singleShot(0, std::move(start));
        QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
        return QApplication::exec();
    }
    int questions = 0;
};

TEST_F(CendroQuit, QuitCendroAnsweredOKEndsTheProgramAfterOneQuestion) {
    make();
    EXPECT_EQ(runApplication([&] {
                  std::string why;
                  EXPECT_TRUE(chooseMenuItem(main(), {"File", "Quit cendro"}, &why)) << why;
              }),
              0);
    EXPECT_EQ(questions, 1);
}

// as on a quit signal, or when the engine quits or restarts itself
TEST_F(CendroQuit, AQuitWithoutAskingEndsTheProgramWithoutAQuestion) {
    make();
    EXPECT_EQ(runApplication([&] {
                  controller.setSilentQuit(true);
                  QCoreApplication::quit();
              }),
              0);
    EXPECT_EQ(questions, 0);
}

// Every window the program asks with, opened as a person opens it (its menu
// item, else the control that opens it): no button is disabled while its
// action can run. The preferences window's lock keeps, by its rule, the port,
// the as-run folder, the reference and the MIDI controls out of use until it
// is opened (checked both ways); a panel's own button waits for a file name
// (checked both ways). Each window closes by its own button.
TEST_F(CendroMenus, EverySheetOffersEachButtonWhoseActionCanRun) {
    make({"-showDebugMenu", "YES"});
    ZUVVantor engine(&controller);
    windows->startEngine(engine);
    windows->streamingOutputStarted();
    zuv::test::TempFolder folder;
    const std::string schedule = folder.file("Schedule.xml");
    ASSERT_TRUE(zuv::test::writeFile(schedule, "<schedule/>"));
    const auto fileDialog = [](QWidget *shown) { return qobject_cast<QFileDialog *>(shown) != nullptr; };
    const auto messageBox = [](QWidget *shown) { return qobject_cast<QMessageBox *>(shown) != nullptr; };
    const auto choose = [this](const QStringList &path) {
        std::string why;
        EXPECT_TRUE(chooseMenuItem(main(), path, &why)) << path.join(" > ").toStdString() << ": " << why;
    };
    // A panel's button that waits for a file name, checked both ways.
    const auto waitsForName = [&schedule](const QString &button) {
        return [button, schedule](QWidget *panel) {
            std::string why;
            EXPECT_TRUE(buttonWaitsForName(panel, button, QString::fromStdString(schedule), &why)) << why;
        };
    };
    struct Case {
        const char *name;
        SheetWalk walk;
    };
    const Case cases[] = {
        {"preferences", [&] { choose({"File", "Preferences…"}); },
         [](QWidget *shown) { return qobject_cast<CendroPreferencesWindowController *>(shown) != nullptr; },
         {},
         [](QWidget *shown) {
             EnginePreferencesGUI &gui = static_cast<CendroPreferencesWindowController *>(shown)->preferencesGUI();
             gui.willClose(); // the MIDI devices are in
             // What the lock keeps out of use, locked and opened.
             const auto inUse = [&gui] {
                 return std::vector<bool>{gui.tcpPort()->isEnabled(), gui.runLogPathControl()->isEnabled(),
                                          gui.referenceTimecodeButton()->isEnabled(),
                                          gui.broadcastMIDIButton()->isEnabled(), gui.broadcastMIDIDevice()->isEnabled()};
             };
             EXPECT_EQ(inUse(), std::vector<bool>(5, false)) << "locked";
             // The system grants the right (its prompt is not this program's).
             gui.authorize = [] { return true; };
             std::string why;
             ASSERT_TRUE(clickButton(gui.lockButton(), &why)) << why;
             const bool device = gui.broadcastMIDIDevice()->currentIndex() >= 0;
             const bool mode = gui.broadcastMIDIButton()->currentIndex() != 0;
             EXPECT_EQ(inUse(), (std::vector<bool>{true, true, true, device, mode})) << "opened";
             EXPECT_EQ(unusableButtons(shown), QStringList());
             ASSERT_TRUE(clickButton(gui.lockButton(), &why)) << why;
             EXPECT_EQ(inUse(), std::vector<bool>(5, false)) << "locked again";
         },
         "Cancel"},
        {"quit question", [&] { choose({"File", "Quit cendro"}); }, messageBox, {}, nullptr, "Cancel"},
        {"save image", [&] { choose({"Preview", "Save Image As…"}); }, fileDialog, {}, waitsForName("Save"), "Cancel"},
        {"load schedule", [&] { choose({"Debug", "Load Schedule…"}); }, fileDialog, {"Load"}, waitsForName("Load"),
         "Cancel"},
        {"load schedule replacing", [&] { choose({"Debug", "Load Schedule (Replace)…"}); }, fileDialog, {"Load"},
         nullptr, "Cancel"},
        {"diagnostics", [&] { choose({"Output", "Diagnostics"}); },
         [&](QWidget *shown) { return shown == windows->diagnostics().diagnosticsPanel(); }, {}, nullptr, {}},
        {"streaming diagnostics", [&] { choose({"Output", "Streaming Diagnostics"}); },
         [&](QWidget *shown) { return shown == windows->diagnostics().streamingDiagnosticsPanel(); }, {}, nullptr, {}},
        {"diagnostics save",
         [&] {
             choose({"Output", "Diagnostics"});
             std::string why;
             EXPECT_TRUE(clickButton("Save…", windows->diagnostics().diagnosticsPanel(), &why)) << why;
         },
         fileDialog, {}, waitsForName("Save"), "Cancel"},
        // What the engine tells goes to the windows as an alert.
        {"alert", [&] { windows->showAlert("Output", "The output card is gone.", true, nullptr); }, messageBox, {},
         nullptr, "Ok"},
        // The start-up shows other parties' composition plug-ins that may conflict.
        {"plug-in conflicts", [&] { windows->showQuartzConflicts({"/usr/lib/compositions/Other.plugin"}); },
         [](QWidget *shown) { return qobject_cast<ConflictCheckerController *>(shown) != nullptr; }, {}, nullptr,
         "OK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        walkSheet(c.walk);
    }
    // Cancel quit nothing.
    EXPECT_TRUE(main()->isVisible());
    windows->engineWillEnd();
}
