// Borvel's menus in its player window, joined to a recording channel on
// loopback: every top-level menu opens by its Alt key and offers the
// application's items (one File menu with the window's items, the playlist
// imports and Quit, no Log Out; Edit; Help), all usable, each command from
// its item and its shortcut. No menu bar is left without a window.
#include "apps/Borvel/testsupport/BorvelAppTesting.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "shell/testsupport/OperatorMenuTesting.h"
#include "apps/Borvel/PlayerWindowController.h"
#include "platform/gui/testsupport/ZUVOpenedURLs.h"
#include "platform/base/ZUVPasteboard.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <gtest/gtest.h>

#include <algorithm>

using TC = ZUVProjectTimecode;

namespace {

class BorvelMenus : public ::testing::Test {
  protected:
    BorvelMenus() : defaults("Borvel", folder.file("Borvel.plist")) {
        AppController::initialize(zuv::UserDefaults::standard());
    }
    ~BorvelMenus() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The controller started and joined to the recording channel: its player window, or null.
    PlayerWindowController *startAndJoin(StandInAppController &controller) {
        EXPECT_TRUE(channel.started());
        controller.awakeFromNib();
        EXPECT_EQ(operatortest::parentlessMenuBars(), 0) << "after the start-up";
        if (!controller.connectController()) return nullptr;
        net = zuv::test::loopbackChannelClient(channel, "channel", nullptr);
        controller.channelConnectBrowserConnectToNetClient(*controller.connectController(), net);
        return PlayerWindowController::sharedPlayerWindowController();
    }
    static void close(PlayerWindowController &player) {
        zuv::guitest::closeMenus();
        player.closeAndReconnect("test over");
        zuv::test::runMainFor(0.05);
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    zuv::UserDefaults defaults;
    devicestest::RecordingChannel channel;
    ZUVNetworkClient::Ptr net;
    zuv::guitest::ScreenshotsOnFailure screenshots;
};

} // namespace

TEST_F(BorvelMenus, EveryMenuOpensByItsAltKeyWithTheApplicationsItemsUsable) {
    {
        StandInAppController controller(defaults, false);
        PlayerWindowController *player = startAndJoin(controller);
        ASSERT_NE(player, nullptr);
        QMainWindow *window = player->window();
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(operatortest::parentlessMenuBars(), 0) << "with the player window";

        EXPECT_EQ(operatortest::menuTitles(*window), (QStringList{"File", "Edit", "Window", "Workbench", "Help"}));
        const auto shown = operatortest::expectMenusOpenFromTheKeyboard(
            *window, {{"File", {"Save Playlist As…", "Preferences…", "Import Playlist…", "Import Playlist With Script…",
                                "Import Final Cut Pro XML…", "Refresh Playlists…", "Quit"}},
                      {"Edit", {"Cut", "Copy", "Paste", "Delete"}},
                      {"Help", {"Borvel Help", "About Borvel"}}});
        ASSERT_TRUE(shown.count("File"));
        EXPECT_EQ(shown.at("File").count("Save Playlist As…"), 1) << "the window's item serves";
        EXPECT_FALSE(shown.at("File").contains("Log Out"));
        EXPECT_EQ(shown.at("File").back(), "Quit");
        EXPECT_EQ(controller.logOutMenuItem(), nullptr);
        close(*player);
    }
}

// Each command of the menus as a scheduler gives it: chosen from its menu by
// the keyboard, and again by its shortcut in the player window. The sheets
// open on the window and close by their own button; the open panel of the
// Final Cut Pro import and the About panel show; Help opens the product's
// page; the Edit items reach the channel; Quit ends the program.
TEST_F(BorvelMenus, EveryCommandRunsFromItsMenuItemAndFromItsShortcut) {
    StandInAppController controller(defaults, false);
    PlayerWindowController *player = startAndJoin(controller);
    ASSERT_NE(player, nullptr);
    QMainWindow *window = player->window();
    const auto activate = [&] {
        ASSERT_TRUE(zuv::guitest::activate(window));
        ASSERT_TRUE(zuv::test::runMainUntil([&] { return zuv::guitest::keyWindow() == window; }));
    };
    activate();
    std::string why;

    struct Sheet {
        QStringList item;
        QKeySequence shortcut;
        const char *title, *closer;
    };
    const Sheet sheets[] = {
        {{"File", "Import Playlist…"}, QKeySequence("Ctrl+I"), "Import Playlist", "Cancel"},
        {{"File", "Import Playlist With Script…"}, QKeySequence("Ctrl+Shift+I"), "Import Playlist with Script", "Cancel"},
        {{"File", "Refresh Playlists…"}, QKeySequence("Ctrl+R"), "Refresh Playlists", "Done"},
    };
    for (const Sheet &sheet : sheets) {
        for (bool byShortcut : {false, true}) {
            SCOPED_TRACE(std::string(sheet.title) + (byShortcut ? " by its shortcut" : " from its menu"));
            activate();
            if (byShortcut) zuv::guitest::pressKeys(sheet.shortcut);
            else ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, sheet.item, &why)) << why;
            QWidget *shown = zuv::guitest::waitForWindowTitled(sheet.title, 5);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->parentWidget(), window) << "a sheet on the player window";
            ASSERT_TRUE(zuv::guitest::clickButton(sheet.closer, shown, &why)) << why;
            EXPECT_TRUE(zuv::guitest::waitUntilGone([&](QWidget *w) { return w == shown; }, 5));
        }
    }

    // The open panels and the About panel run modally: each is closed as it shows.
    const auto closedWhenShown = [](const QString &title, int &count) {
        zuv::guitest::whenShown([title](QWidget *w) { return w->windowTitle().startsWith(title); },
                                [&count](QWidget *panel) { ++count, panel->close(); });
    };
    int openPanels = 0, abouts = 0;
    activate();
    closedWhenShown("Import Final Cut Pro XML", openPanels);
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"File", "Import Final Cut Pro XML…"}, &why)) << why;
    activate();
    closedWhenShown("Import Final Cut Pro XML", openPanels);
    zuv::guitest::pressKeys(QKeySequence("Ctrl+Shift+F"));
    EXPECT_EQ(openPanels, 2);
    activate();
    closedWhenShown("About ", abouts);
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"Help", "About Borvel"}, &why)) << why;
    EXPECT_EQ(abouts, 1);

    {
        zuv::guitest::OpenedURLs browser("https");
        activate();
        ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"Help", "Borvel Help"}, &why)) << why;
        activate();
        zuv::guitest::pressKey(Qt::Key_Question, Qt::ControlModifier);
        EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(AppController::kHelpPage), QUrl(AppController::kHelpPage)}));
    }

    // Edit: the selected playlist copied and pasted into itself, then deleted, each from the menu and the key.
    net->connect();
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel.stream && !channel.received.empty(); }));
    const ZUVProjectClient::Ptr project = player->projectClient();
    ASSERT_NE(project, nullptr);
    TC start = *TC::now();
    start.addSeconds(3600);
    const auto playlist = project->containerAtTime(start, *TC::timecodeWithSeconds(60), zuv::Color{0.2, 0.4, 0.8, 1});
    project->setInspectedNodes({playlist});
    project->setFocusNode(playlist);
    const auto sent = [&](const std::string &text) {
        return zuv::test::runMainUntil([&] {
            return std::any_of(channel.received.begin(), channel.received.end(),
                               [&](const std::string &line) { return line.find(text) != std::string::npos; });
        });
    };
    const struct {
        QStringList item;
        QKeySequence shortcut;
        std::string request;
    } edits[] = {
        {{"Edit", "Copy"}, QKeySequence::Copy, ""},
        {{"Edit", "Paste"}, QKeySequence::Paste, "<requestPaste"},
        {{"Edit", "Delete"}, QKeySequence::Delete, "<requestDelete><id>" + playlist->uid() + "</id>"},
    };
    for (const auto &edit : edits) {
        for (bool byShortcut : {false, true}) {
            SCOPED_TRACE(edit.item.join(" ").toStdString() + (byShortcut ? " by its shortcut" : " from its menu"));
            zuv::Pasteboard::general().declareTypes({}, nullptr);
            channel.received.clear();
            if (edit.request.empty()) { // Copy: paste it once to see what the pasteboard holds
                activate();
                if (byShortcut) zuv::guitest::pressKeys(edit.shortcut);
                else ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, edit.item, &why)) << why;
                project->pasteFocusNodes();
                EXPECT_TRUE(sent("<requestPaste"));
                continue;
            }
            if (edit.request == "<requestPaste") project->copyFocusNodes();
            activate();
            if (byShortcut) zuv::guitest::pressKeys(edit.shortcut);
            else ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, edit.item, &why)) << why;
            EXPECT_TRUE(sent(edit.request));
        }
    }

    // Quit: Ctrl+Q in the player window, and the item.
    activate();
    zuv::guitest::pressKey(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(controller.terminations, 1) << "Ctrl+Q in the player window";
    activate();
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"File", "Quit"}, &why)) << why;
    EXPECT_EQ(controller.terminations, 2) << "File ▸ Quit";
    close(*player);
}
