// The workbench of Astrel's main window as a real window on a virtual
// display, on the road's live channel: a folder of two clips shown as the
// grid, one of them double-clicked with the play action until Cendro plays
// it. The screen's picture of the window shows the on-air glow around the
// playing clip's tile and none around the other's.
#include "apps/Astrel/roadtests/AstrelRoad.h"

#include <gtest/gtest.h>

using astrelroad::AstrelRoad;
using astrelroad::runUntil;

TEST_F(AstrelRoad, TheWorkbenchGridOnTheScreenGlowsOnAirAroundThePlayingClipsTileOnly) {
    // A clip long enough to be still playing while the screen is looked at.
    QMainWindow *main = joinOnScreen({{"clip", "testsrc2", 30}});
    ASSERT_NE(main, nullptr);
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();

    // The clip dropped twice on a new folder: two items.
    const ZUVProjectNode::Ptr folder = makeLiveFolder(window, "Drops");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(dropFilesOnFolder(window, folder, {clips.front(), clips.front()}));
    ASSERT_TRUE(runUntil([&] { return folder->childNodeCount() == 2; }, kStartupSeconds))
        << "inserted " << folder->childNodeCount();
    const ZUVProjectNode::Ptr played = folder->childNodes()[0], other = folder->childNodes()[1];

    // The folder in focus, shown as the grid on the screen.
    ManagerWBInterfaceController *workbench = window->workbench();
    project->setInspectedNodes({});
    project->setFocusNode(folder);
    workbench->setMode(1, nullptr);
    ManagerWorkbenchGridView *grid = workbench->workbenchGridView();
    ASSERT_TRUE(runUntil([&] { return grid->isVisible() && grid->tiles().size() == 2; }, kStartupSeconds));
    const std::vector<ManagerWorkbenchGridGeometry::Tile> tiles = grid->tiles();
    // The thumbnails in the window's pixels, both inside the window.
    const auto onWindow = [&](const ManagerWorkbenchGridGeometry::Tile &tile) {
        const QRect thumb = thumbnailRect(tile);
        return QRect(grid->mapTo(main, thumb.topLeft()), thumb.size());
    };
    const QRect playedThumb = onWindow(tiles[0]), otherThumb = onWindow(tiles[1]);
    const QRect inside = QRect(QPoint(0, 0), main->size()).adjusted(12, 12, -12, -12);
    ASSERT_TRUE(inside.contains(playedThumb) && inside.contains(otherThumb))
        << "the tiles lie outside the window: " << playedThumb.x() << ", " << playedThumb.y();
    QImage picture;
    ASSERT_TRUE(runUntil(
        [&] {
            picture = grabScreen(main);
            return !picture.isNull() && !onAirGlowAround(picture, playedThumb);
        },
        kStartupSeconds / 4))
        << "a glow before the clip played";

    // The first tile double-clicked on the screen, beside its action icon, with the play action.
    const QPoint onTile = thumbnailRect(tiles[0]).topLeft() + QPoint(8, 8);
    ASSERT_TRUE(playByDoubleClick(window, played, [&] { QTest::mouseDClick(grid, Qt::LeftButton, {}, onTile); }));
    EXPECT_NE(project->realTimeContainer()->statusForNode(*other), ZUVLiveNodeStatusPlaying);

    // On the screen the playing clip's tile glows on air, the other's does not.
    const bool glows = runUntil(
        [&] {
            picture = grabScreen(main);
            return !picture.isNull() && onAirGlowAround(picture, playedThumb);
        },
        kStartupSeconds / 4);
    keepScreenshot(picture, "astrel-workbench-onair.png");
    EXPECT_TRUE(glows) << "no on-air glow around the playing clip's tile";
    EXPECT_FALSE(onAirGlowAround(picture, otherThumb));
    // Around the other tile the grid's background shows.
    const QColor background = ZUVGUIResources::sharedResources().colorWithName("Background2");
    EXPECT_EQ(picture.pixelColor(otherThumb.left() - 2, otherThumb.center().y()).rgb(), background.rgb());
}
