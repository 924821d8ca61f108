// A designed graphic's road to air, walked through Astrel's windows by the
// display's keys and mouse alone, against a live channel of Dravik and Cendro
// whose graphic repository holds a package saved as the designer saves it,
// on the tracks a new channel gets (graphics layers over the video track).
// The operator logs in, makes a folder, drags a clip from the library's
// Videos tab and the package from its Graphics tab onto it, loads the clip
// onto the video track with Ctrl+F1 and plays it with F1, then loads the
// graphic onto the first graphics track with Ctrl+F2 and plays it with F2
// while the clip runs. The card shows the picture over the clip for the
// graphic's own length, and the clip plays on after it.
#include "apps/Astrel/journey/AstrelJourney.h"

#include "apps/ZUVDemoChannel/tests/GraphicRoad.h"
#include "model/ZUVProjectRTNode.h"

#include <filesystem>

namespace {

using astreljourney::AstrelJourney;

// The test program's clients log through the plug-in host, set up once before its first journey.
const auto *const kHost =
    ::testing::AddGlobalTestEnvironment(new zuv::demo::test::HostEnvironment("designed graphic journey"));

// The designed graphic's length: the card shows it that long.
constexpr int kGraphicSeconds = 4;

class DesignedGraphicJourney : public AstrelJourney {
  protected:
    zuv::demo::test::RedPictureSamples samples; // outlives the counter that fills it
};

} // namespace

TEST_F(DesignedGraphicJourney, ADesignedGraphicFromTheLibraryAirsOverTheRunningClipForItsOwnLength) {
    if (!zuv::demo::test::kCardShowsPicturesInRealTime) GTEST_SKIP() << "the card's pictures are compared";
    zuv::guitest::ScreenshotsOnFailure screenshots;
    graphicRepository = folder.file("Graphics");
    std::filesystem::create_directories(graphicRepository);
    std::string error;
    ASSERT_FALSE(zuv::demo::test::saveRedPicturePackage(graphicRepository, "Red Picture", kGraphicSeconds, &error).empty())
        << error;
    templateTracks = true;
    cardInspector = samples.inspector();
    startLiveChannel({{"grey", "color", 60, "drawbox=w=iw:h=ih:color=0x404040:t=fill"}});
    ASSERT_FALSE(HasFatalFailure());
    startOnTheDesktop();
    ASSERT_FALSE(HasFatalFailure());

    const int ended = runProgram([&] {
        QMainWindow *main = logIn(true);
        if (!main) return;
        ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
        ASSERT_NE(window, nullptr);
        const ZUVProjectClient::Ptr project = window->projectClient();
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return project->realTimeContainer() != nullptr; }, kStartupSeconds));
        const auto live = [&] { return project->realTimeContainer(); };

        // ---- the clip from the Videos tab and the graphic from the Graphics tab, dragged onto a new folder ----
        LibraryController *library = window->library();
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return library->rowCount() == 2; }, kStartupSeconds))
            << "library folders: " << library->rowCount();
        const QModelIndex videos = library->index(1, 0);
        ASSERT_TRUE(openLibraryFolder(*window, videos));
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return libraryRow(*library, videos, "grey.mov").isValid(); },
                                                 kStartupSeconds))
            << "the channel's video repository shows no clip";
        const ZUVProjectNode::Ptr folder = makeFolder(*window);
        ASSERT_TRUE(folder);
        const ZUVProjectNode::Ptr clip = dragOntoFolder(*window, libraryRow(*library, videos, "grey.mov"), folder);
        ASSERT_TRUE(clip) << "the clip dragged onto the folder did not land in it";

        ASSERT_TRUE(clickLibraryTab(*window, "Graphics", LibraryController::GraphicTab))
            << "a click on the library's Graphics tab does not show the graphics";
        // The channel's one graphic repository lists its graphics at the top.
        const std::vector<std::string> roots = library->pathsForTabIndex(LibraryController::GraphicTab);
        ASSERT_EQ(roots, std::vector<std::string>{graphicRepository})
            << "the Graphics tab does not list the channel's graphic repository alone";
        QModelIndex package;
        ASSERT_TRUE(zuv::guitest::runEventsUntil(
            [&] { return (package = libraryRow(*library, QModelIndex(), "Red Picture.composition")).isValid(); },
            kStartupSeconds))
            << "the Graphics tab shows no package";
        EXPECT_FALSE(library->hasChildren(package)) << "the package lists as a graphic, not as a folder";
        const ZUVProjectNode::Ptr graphic = dragOntoFolder(*window, package, folder);
        ASSERT_TRUE(graphic) << "the package dragged onto the folder did not land in it";

        // The item clicked in the workbench, loaded onto its track with Ctrl and the track's key, and
        // played with the key: whether Cendro started it.
        const auto loadAndPlay = [&](const ZUVProjectNode::Ptr &item, Qt::Key key, const std::string &track) {
            const std::string name = item->name().value_or("");
            if (!clickInList(*window, item)) return ADD_FAILURE() << "a click on " << name << " did not select it", false;
            hand->pressKey(key, Qt::ControlModifier);
            if (!zuv::guitest::runEventsUntil([&] { return live()->scheduledNodeForNode(*item) != nullptr; },
                                              kStartupSeconds))
                return ADD_FAILURE() << "Ctrl and the track's key did not load " << name, false;
            EXPECT_EQ(live()->scheduledNodeForNode(*item)->trackIdentifier(), track);
            return pressUntilStarted(key, live(), *item, name);
        };
        // ---- the clip loaded onto v0 with Ctrl+F1 and played with F1 ----
        ASSERT_TRUE(loadAndPlay(clip, Qt::Key_F1, "v0")) << "F1 did not play the clip";
        // ---- the graphic loaded onto g0 with Ctrl+F2 and played with F2 over the running clip ----
        ASSERT_TRUE(loadAndPlay(graphic, Qt::Key_F2, "g0")) << "F2 did not play the graphic";
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return samples.shown(); }, kStartupSeconds / 4))
            << "the card does not show the graphic";
        // The On Air pane shows the engine's pictures a moment after the card.
        zuv::guitest::runEventsUntil([] { return false; }, 1);
        hand->saveScreenshot("DesignedGraphicJourney-1920x1200-on-air");

        // ---- the graphic plays out for its own length; the clip plays on ----
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return live()->scheduledNodeForNode(*graphic) == nullptr; },
                                                 kStartupSeconds / 2))
            << "the aired graphic stays on the timeline";
        EXPECT_EQ(live()->statusForNode(*clip), ZUVLiveNodeStatusPlaying) << "the clip stopped with the graphic";
        samples.expectAiredOverTheClip(kGraphicSeconds);

        std::string why;
        ASSERT_TRUE(chooseByClicks(main, "File", "Quit", &why)) << why;
        zuv::guitest::runEventsUntil([&] { return controller->terminated(); }, 5);
    });
    EXPECT_EQ(ended, 0) << "the program did not end by the File menu's Quit";
    EXPECT_TRUE(controller->terminated());
}
