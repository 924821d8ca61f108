// Switching channels from the player window's strip, offscreen: the user logs
// in once on the connect panel, the strip's pop-up then logs in to another
// channel with the same user and password (kept in memory, never stored),
// and the window takes the new channel's client. A refused switch leaves the
// window on its channel.
#include "apps/Borvel/testsupport/BorvelAppTesting.h"
#include "network/tests/support/ChannelLoginTestServer.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "apps/Borvel/PlayerControlController.h"
#include "apps/Borvel/PlayerWindowController.h"
#include "shell/ZUVConnectPanel.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/ZUVPopUpButton.h"
#include "model/ZUVProjectEvent.h"
#include "network/ZUVStringDigest.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using zuv::test::ChannelLoginTestServer;
using zuv::test::runMainUntil;

class ChannelSwitchTest : public ::testing::Test {
  protected:
    ChannelSwitchTest() : defaults("Borvel", folder.file("Borvel.plist")) {
        ZUVProjectTimecode::fps25();
        AppController::initialize(zuv::UserDefaults::standard());
        first.users["operator"] = sha1Digest("secret");
    }
    ~ChannelSwitchTest() override {
        zuv::UserDefaults::standard().remove(ChannelConnectBrowser::kFixChannelsKey);
        if (CommonWindowController *window = CommonWindowController::sharedWindowController()) delete window;
        QCoreApplication::removePostedEvents(nullptr);
    }

    // Logs in to the first channel on the panel; the window that opens.
    PlayerWindowController *loggedIn(StandInAppController &controller) {
        EXPECT_TRUE(first.started() && second.started());
        const zuv::Value channels(zuv::Value::Array{
            ZUVConnectPanelChannel::create("First", "127.0.0.1", first.port(), true)->dictionaryRepresentation(),
            ZUVConnectPanelChannel::create("Second", "127.0.0.1", second.port(), true)->dictionaryRepresentation()});
        // The panel's preferences and the program's (which the strip reads) list the channels.
        defaults.set(ChannelConnectBrowser::kFixChannelsKey, channels);
        zuv::UserDefaults::standard().set(ChannelConnectBrowser::kFixChannelsKey, channels);
        controller.awakeFromNib();
        if (!controller.connectController()) return nullptr;
        ZUVConnectPanel &panel = controller.connectController()->connectPanel();
        panel.connectPopup()->selectItemAtIndex(0);
        panel.userField()->setText("operator");
        panel.passwordField()->setText("secret");
        QTest::mouseClick(panel.connectButton(), Qt::LeftButton);
        if (!runMainUntil([&] { return controller.shownMainWindow(); }, 20)) return nullptr;
        return PlayerWindowController::sharedPlayerWindowController();
    }
    // Chooses the channel in the strip's pop-up, as the user does.
    static void choose(PlayerWindowController &window, const QString &channel) {
        ZUVPopUpButton *popup = window.playerControlController()->channelNamePopup;
        popup->selectItemWithTitle(channel);
        popup->sendAction();
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    zuv::UserDefaults defaults;
    ChannelLoginTestServer first{true}, second{true};
};

} // namespace

TEST_F(ChannelSwitchTest, TheStripLogsInToTheChosenChannelWithTheKeptPasswordAndTheWindowTakesItsClient) {
    second.users["operator"] = sha1Digest("secret");
    StandInAppController controller(defaults, false);
    PlayerWindowController *window = loggedIn(controller);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->netClient(), nullptr);
    EXPECT_EQ(window->netClient()->port(), first.port());
    const std::vector<std::string> login{"user operator", "password " + sha1Digest("secret")};
    EXPECT_EQ(first.received, login);

    choose(*window, "Second");
    ASSERT_TRUE(runMainUntil([&] { return window->netClient() && window->netClient()->port() == second.port(); }, 20));
    EXPECT_EQ(second.received, login);
    // The channel's tracks arrive: the project client reports the channel by its client's name.
    ZUVProjectEvent::sendChannelConnectedEvent(window->netClient()->name());
    EXPECT_EQ(window->playerControlController()->channelNamePopup->titleOfSelectedItem(), QString("Second"));
    EXPECT_EQ(PlayerWindowController::sharedPlayerWindowController(), window);
    EXPECT_FALSE(controller.connectController()) << "no panel: the user logged in once";

    // The password is in memory only: nothing stored holds it or its digest.
    ASSERT_TRUE(defaults.synchronize());
    const std::string stored = zuv::test::readFile(defaults.filePath());
    EXPECT_NE(stored.find("operator"), std::string::npos);
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    EXPECT_EQ(stored.find(sha1Digest("secret")), std::string::npos);
}

TEST_F(ChannelSwitchTest, ARefusedSwitchSaysWhyAndLeavesTheWindowOnItsChannel) {
    // The second channel does not know the user.
    StandInAppController controller(defaults, false);
    PlayerWindowController *window = loggedIn(controller);
    ASSERT_NE(window, nullptr);
    ZUVNetworkClient *joined = window->netClient();
    ASSERT_NE(joined, nullptr);
    // The channel's tracks arrive: the project client reports the channel by its client's name.
    ZUVProjectEvent::sendChannelConnectedEvent(joined->name());
    ZUVPopUpButton *popup = window->playerControlController()->channelNamePopup;
    ASSERT_EQ(popup->titleOfSelectedItem(), QString("First"));

    choose(*window, "Second");
    ASSERT_TRUE(runMainUntil([] { return !zuv::guitest::shownWindowsWithLabel("Not Authorized").empty(); }, 20));
    EXPECT_TRUE(zuv::guitest::answerWindowWithLabel("Not Authorized", "Ok"));
    EXPECT_EQ(second.received.front(), "user operator");
    EXPECT_EQ(window->netClient(), joined);
    EXPECT_EQ(popup->titleOfSelectedItem(), QString("First"));
    EXPECT_EQ(window->playerControlController()->channelBrowser()->netClient(), nullptr);
}
