// The program's menus on the channel window's own menu bar, on Qt's
// offscreen platform over a real channel bundle: every menu opens by its Alt
// key and shows its items, the items that act on the selected channel follow
// the selection, the Debug menu shows only where asked for, and an item
// chosen by keyboard or its shortcut does its work.
#include "apps/Dravik/AutomatorAppController.h"
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/windowtests/ChannelWindowBundles.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "platform/gui/testsupport/ZUVOpenedURLs.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Menus = std::vector<std::pair<QString, QStringList>>;

// Checks the menus by driving the window as a user would and comparing what is shown with one
// table of titles and items. The fixture's open() writes a channel bundle, sets the Debug
// preference, then builds the automator, the window and its menus in that order. disabledItems()
// turns a menu into a list of its disabled items, so an empty list means that all of them can be
// used. The tests cover the menu bar with and without the Debug menu, the effect of the selection,
// and two items followed through to their result.
const Menus kMenus = {
    {"File", {"Save", "Save As…", "Import cendro Preferences…", "Quit Dravik"}},
    {"Edit", {"Preferences…"}},
    {"Debug",
     {"Save Schedule Query…", "Execute Request…", "Replay History", "Replay One History Item",
      "Replay Ten History Items"}},
    {"Help", {"About Dravik", "Dravik Help", "Advanced Setup", "System Profile…"}},
};

// Holds one automator and one window at a time, both on the bundle under roots. Members are
// destroyed in reverse order, so the window goes before the automator and the folders outlast
// both.
class ChannelWindowMenusTest : public ::testing::Test {
  protected:
    void open(bool showDebugMenu) {
        ASSERT_TRUE(dravikwindowtest::writeChannelBundle(roots, "Studio", dravikwindowtest::track("v0")));
        // Stored before addMenus() runs, so the menus are built with the preference already in
        // place. The value lives in the process-wide defaults, which is why TearDown() removes it
        // again.
        zuv::UserDefaults::standard().set("showDebugMenu", zuv::Value(showDebugMenu));
        automator = std::make_unique<ZUVAutomator>(dravikwindowtest::settingsFolder(roots));
        window = std::make_unique<AutomatorChannelWindowController>(*automator);
        controller.addMenus(*window);
        window->show();
        // A channel is expected to be selected as soon as the window is shown. The tests count on
        // this for items that need a selection.
        ASSERT_NE(window->selectedChannel(), nullptr);
    }
    void TearDown() override {
        zuv::guitest::closeMenus();
        zuv::UserDefaults::standard().remove("showDebugMenu");
        // The window was built on the automator, so it goes first, and the automator is cleaned up
        // before it is destroyed. The check for null lets this run before open() has built
        // anything.
        window.reset();
        if (automator) automator->cleanUp();
        automator.reset();
    }
    // The items of the menu, opened by its Alt key, that are disabled.
    QStringList disabledItems(const QString &title) {
        std::string why;
        QMenu *menu = zuv::guitest::openMenu(window.get(), title, &why);
        EXPECT_NE(menu, nullptr) << why;
        QStringList disabled;
        for (const QString &item : zuv::guitest::menuItemTitles(menu))
            if (!zuv::guitest::menuItem(menu, item)->isEnabled()) disabled << item;
        // Closed before returning, so that the caller can open the same menu or another one from a
        // clean state.
        zuv::guitest::closeMenus();
        return disabled;
    }

    zuv::test::TempRoots roots;
    AutomatorAppController controller;
    std::unique_ptr<ZUVAutomator> automator;
    std::unique_ptr<AutomatorChannelWindowController> window;
    zuv::guitest::ScreenshotsOnFailure screenshots;
};

} // namespace

TEST_F(ChannelWindowMenusTest, EveryMenuOpensByItsAltKeyWithItsItemsUsableWhileAChannelIsSelected) {
    for (const bool showDebugMenu : {false, true}) {
        SCOPED_TRACE(showDebugMenu ? "with the Debug menu" : "without the Debug menu");
        // Called by hand because both passes share one fixture: the second pass must drop the
        // first window and automator before open() builds new ones. In the first pass there is
        // nothing to drop yet. The framework calls it once more at the end.
        TearDown();
        open(showDebugMenu);
        QMenuBar *bar = zuv::guitest::menuBarOf(window.get());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->parentWidget(), window.get());
        // Compared with an empty list rather than tested for emptiness, so that a failure prints
        // the problems found.
        EXPECT_EQ(zuv::guitest::menuBarProblems(window.get()), QStringList());
        for (const auto &[title, items] : kMenus) {
            SCOPED_TRACE(title.toStdString());
            std::string why;
            QMenu *menu = zuv::guitest::openMenu(window.get(), title, &why);
            // Without the preference the menu must not open at all. The loop then moves on,
            // because the checks below need a menu.
            if (title == "Debug" && !showDebugMenu) {
                EXPECT_EQ(menu, nullptr);
                continue;
            }
            ASSERT_NE(menu, nullptr) << why;
            // Compares the order as well as the titles, so moving an item in a menu means moving
            // it in kMenus too.
            EXPECT_EQ(zuv::guitest::menuItemTitles(menu), items);
            zuv::guitest::closeMenus();
            // disabledItems() opens the menu a second time, hence the closing just before.
            EXPECT_EQ(disabledItems(title), QStringList());
        }
    }
}

TEST_F(ChannelWindowMenusTest, WhatActsOnTheSelectedChannelIsOffWhileNoneIsSelected) {
    open(true);
    window->selectChannel(nullptr, true);
    EXPECT_EQ(disabledItems("File"), QStringList({"Save", "Save As…", "Import cendro Preferences…"}));
    // Index 2 is the Debug entry of kMenus, and all five of its items must be off. An entry added
    // ahead of it would shift the index.
    EXPECT_EQ(disabledItems("Debug"), kMenus[2].second);
    EXPECT_EQ(disabledItems("Edit"), QStringList());
    EXPECT_EQ(disabledItems("Help"), QStringList());
    // The same window gets its channel back, which shows that the items are switched on again and
    // not just set once when the menus are built.
    window->selectChannel(automator->channels().front(), true);
    EXPECT_EQ(disabledItems("File"), QStringList());
    EXPECT_EQ(disabledItems("Debug"), QStringList());
}

TEST_F(ChannelWindowMenusTest, HelpChosenByKeyboardOrItsShortcutOpensTheManual) {
    zuv::guitest::OpenedURLs urls("https");
    open(false);
    std::string why;
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window.get(), {"Help", "Dravik Help"}, &why)) << why;
    // Stops the test on a wrong count, since front() below needs an entry.
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.front(), QUrl(AutomatorAppController::HelpURL));
    // The list still holds the address from the menu, so the shortcut must bring the count from 1
    // to 2.
    zuv::guitest::pressKeys(QKeySequence::HelpContents);
    EXPECT_EQ(urls.opened.size(), 2);
}

TEST_F(ChannelWindowMenusTest, PreferencesChosenFromTheEditMenuOpenWithTheirBoxUsable) {
    open(false);
    // Shows that the handler below ran. Without it the test would pass even if the preferences had
    // not appeared, because the checks inside would be skipped.
    bool answered = false;
    // Registered before the menu item is chosen, so that the handler is already waiting when the
    // preferences are shown.
    zuv::guitest::whenShown([](QWidget *w) { return w->objectName() == "AutomatorPreferences"; },
                            [&](QWidget *preferences) {
                                answered = true;
                                EXPECT_EQ(zuv::guitest::unusableButtons(preferences), QStringList());
                                EXPECT_TRUE(zuv::guitest::isActionable(
                                    zuv::guitest::findButton("Announce channels with Bonjour", preferences)));
                                // Dismisses the preferences from inside the handler. The last
                                // check of the test confirms that no modal window is left.
                                zuv::guitest::pressKey(Qt::Key_Escape);
                            });
    std::string why;
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window.get(), {"Edit", "Preferences…"}, &why)) << why;
    EXPECT_TRUE(answered);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
