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
#include "apps/ZUVDemoChannel/tests/GraphicRoad.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectPlay.h"
#include "views/testsupport/LibraryRows.h"

#include <csignal>

namespace {

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;
using borvelroad::runUntil;

class PlayerWindowRoad : public borvelroad::OnAirRoad {
  protected:
    static void SetUpTestSuite() { HostEnvironment("borvel player road test").SetUp(); }
    // The controller started and the user logged in on its panel: the player window once shown, or none.
    PlayerWindowController *logIn(StandInAppController &controller, const ChannelSetup &made) {
        controller.awakeFromNib();
        if (!controller.connectController()) return nullptr;
        ZUVConnectPanel &panel = controller.connectController()->connectPanel();
        panel.userField()->setText(QString::fromStdString(made.userName));
        controller.connectController()->connectConnectPanel(panel);
        if (!runUntil([&] { return controller.shownMainWindow(); }, kStartupSeconds)) return nullptr;
        return PlayerWindowController::sharedPlayerWindowController();
    }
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
    PlayerWindowController *window = logIn(controller, made);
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

// A designed package saved into the channel's graphic repository while Borvel
// runs: the library's Graphics tab lists it as one graphic (a package, not a
// folder to open), and it reads as a graphic of its own length for a graphics track.
TEST_F(PlayerWindowRoad, ADesignedPackageSavedIntoTheChannelsGraphicRepositoryIsInTheLibrarysGraphics) {
    const std::string graphics = folder.file("Graphics");
    std::filesystem::create_directories(graphics);
    const ChannelSetup made = startOnAir([&](ChannelSetup &setup) { setup.graphicRepository = graphics; });
    ASSERT_FALSE(HasFatalFailure());
    const std::unique_ptr<zuv::UserDefaults> defaults = preferencesNaming(made);
    AppController::initialize(zuv::UserDefaults::standard());
    StandInAppController controller(*defaults, false);
    PlayerWindowController *window = logIn(controller, made);
    ASSERT_NE(window, nullptr);
    LibraryController *library = window->libraryController();
    library->selectTab(LibraryController::GraphicTab);
    ASSERT_TRUE(runUntil([&] {
        const std::vector<std::string> listed = library->pathsForTabIndex(LibraryController::GraphicTab);
        return std::find(listed.begin(), listed.end(), graphics) != listed.end();
    })) << "the library lists the repository";

    std::string error;
    const std::string package = saveRedPicturePackage(graphics, "Red Picture", 4, &error);
    ASSERT_FALSE(package.empty()) << error;
    const auto packageRow = [&] { return libraryRowNamed(*library, "Red Picture.composition"); };
    ASSERT_TRUE(runUntil([&] { return packageRow().isValid(); })) << "rows " << library->rowCount();
    EXPECT_FALSE(library->hasChildren(packageRow())) << "the package lists as a graphic, not as a folder";
    const std::unique_ptr<ZUVProjectAttributeReader> reader = client->project()->readerForFile(package, nullptr);
    ASSERT_TRUE(reader);
    const std::shared_ptr<ZUVProjectPlay> play = ZUVProject::nodeWithReader(reader.get(), "g0");
    ASSERT_TRUE(play);
    EXPECT_EQ(play->resourceType(), ZUVProjectResourceComposition);
    EXPECT_EQ(play->duration()->framesSinceMidnight(), 4u * 25u);
}
