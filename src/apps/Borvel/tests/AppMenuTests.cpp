// Borvel's menus in its player window, joined to a recording channel on
// loopback: every top-level menu opens by its Alt key and offers the
// application's items (one File menu with the window's items, the playlist
// imports and Quit, no Log Out; Edit; Help), all usable. No menu bar is left
// without a window.
#include "BorvelAppTesting.h"
#include "LiveShowTestSupport.h"
#include "LoopbackChannelClient.h"
#include "OperatorMenuTesting.h"
#include "PlayerWindowController.h"
#include "ZUVTestSupport.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <gtest/gtest.h>

TEST(BorvelMenus, EveryMenuOpensByItsAltKeyWithTheApplicationsItemsUsable) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    zuv::UserDefaults defaults("Borvel", folder.file("Borvel.plist"));
    AppController::initialize(zuv::UserDefaults::standard());
    devicestest::RecordingChannel channel;
    ASSERT_TRUE(channel.started());
    {
        StandInAppController controller(defaults, false);
        zuv::guitest::ScreenshotsOnFailure screenshots;
        controller.awakeFromNib();
        EXPECT_EQ(operatortest::parentlessMenuBars(), 0) << "after the start-up";
        ASSERT_NE(controller.connectController(), nullptr);
        const ZUVNetworkClient::Ptr net = zuv::test::loopbackChannelClient(channel, "channel", nullptr);
        controller.channelConnectBrowserConnectToNetClient(*controller.connectController(), net);
        PlayerWindowController *player = PlayerWindowController::sharedPlayerWindowController();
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

        zuv::guitest::closeMenus();
        player->closeAndReconnect("test over");
        zuv::test::runMainFor(0.05);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
