// Borvel's application controller against a channel on the air: Dravik and
// Cendro as child processes on loopback, the login through the connect
// panel's browser, the player window's now/next strip, Next acting on the
// channel as a second client's mirror shows, and the panel coming back with
// the reason when Dravik ends.
#include "apps/Borvel/testsupport/BorvelAppTesting.h"
#include "apps/Borvel/roadtests/BorvelRoadTesting.h"
#include "apps/Borvel/PlayerControlController.h"
#include "apps/Borvel/PlayerWindowController.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "shell/ZUVConnectPanel.h"
#include "guikit/ZUVTextField.h"
#include "model/ZUVProjectContainer.h"
#include "guikit/ZUVTextLabel.h"

#include <csignal>

namespace {

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;
using borvelroad::runUntil;

class PlayerWindowRoad : public borvelroad::OnAirRoad {
  protected:
    static void SetUpTestSuite() { HostEnvironment("borvel player road test").SetUp(); }
};

std::string labelText(const ZUVTextLabel *label) {
    return label->label().value_or(QString()).toStdString();
}

} // namespace

TEST_F(PlayerWindowRoad, TheStripNamesWhatPlaysNextSkipsOnTheChannelAndALostChannelBringsBackThePanel) {
    const std::vector<std::string> clips{makeClip("First", 25 * 30), makeClip("Second", 25 * 30)};
    const ChannelSetup made = startOnAir();
    ASSERT_FALSE(HasFatalFailure());
    const ZUVProjectContainer::Ptr playlist = insert(clips, 4);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), 2u);

    // Borvel's preferences name the channel; the user logs in on the panel.
    const std::unique_ptr<zuv::UserDefaults> defaults = preferencesNaming(made);
    AppController::initialize(zuv::UserDefaults::standard());
    StandInAppController controller(*defaults, false);
    controller.awakeFromNib();
    ASSERT_NE(controller.connectController(), nullptr);
    ZUVConnectPanel &panel = controller.connectController()->connectPanel();
    panel.userField()->setText(QString::fromStdString(made.userName));
    controller.connectController()->connectConnectPanel(panel);
    ASSERT_TRUE(runUntil([&] { return controller.shownMainWindow(); }, kStartupSeconds));
    PlayerWindowController *window = PlayerWindowController::sharedPlayerWindowController();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->window()->isVisible());
    PlayerControlController *strip = window->playerControlController();

    // The first clip on the air: the strip names it and the one after it.
    ASSERT_TRUE(runUntil([&] { return reported("playingNode", ids[0]); }, kStartupSeconds));
    const auto nameOf = [&](const std::string &id) {
        const ZUVProjectNode::Ptr node = client->project()->findNodeWithId(id);
        return node ? node->name().value_or("") : std::string();
    };
    ASSERT_TRUE(runUntil([&] { return labelText(strip->playingNameLabel) == nameOf(ids[0]); }))
        << labelText(strip->playingNameLabel);
    EXPECT_EQ(labelText(strip->nextNameLabel), nameOf(ids[1]));
    EXPECT_FALSE(reported("playingNode", ids[1]));

    // Next: the channel plays the second clip long before its time.
    const double pressed = TC::now()->secondsSinceMidnight();
    strip->next();
    ASSERT_TRUE(runUntil([&] { return reported("playingNode", ids[1]); }, 20));
    EXPECT_LT(TC::now()->secondsSinceMidnight() - pressed, 20.0);

    // Dravik ends: the window goes and the panel says why.
    ASSERT_EQ(::kill(dravik.pid(), SIGTERM), 0);
    ASSERT_TRUE(runUntil(
        [&] {
            return PlayerWindowController::sharedPlayerWindowController() == nullptr && controller.connectController() &&
                   controller.connectController()->connectPanel().status() == "Connection to dravik lost, please re-try";
        },
        60));
    client.reset();
}
