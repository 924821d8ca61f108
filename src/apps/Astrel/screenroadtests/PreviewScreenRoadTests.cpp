// The local preview of Astrel's main window as a real window on a virtual
// display, on the road's live channel: a clip of colour bars dropped on a
// folder and clicked in the workbench's list shows in the Preview pane before
// it plays, as the poster frame the metadata child made of it.
#include "apps/Astrel/roadtests/AstrelRoad.h"

#include <QTest>

#include <gtest/gtest.h>

using astrelroad::AstrelRoad;
using astrelroad::runUntil;

namespace {

// How many pixels of the rectangle lie near the colour.
int pixelsNear(const QImage &picture, const QRect &rect, const QColor &colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor shown = picture.pixelColor(x, y);
            count += std::abs(shown.red() - colour.red()) + std::abs(shown.green() - colour.green()) +
                         std::abs(shown.blue() - colour.blue()) <
                     48;
        }
    return count;
}

} // namespace

TEST_F(AstrelRoad, ThePreviewOnTheScreenShowsThePosterFrameOfTheClipClickedInTheWorkbench) {
    // Thumbnails on, as the program registers them (the road's defaults are not the standard ones).
    astrelroad::StandardSetting thumbnails("enableThumbnails", zuv::Value(true));
    joinLiveChannelOf({{"bars", "smptebars", 2}}, false);
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();
    QMainWindow *main = showOnScreen(window);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    const ZUVProjectNode::Ptr folder = makeLiveFolder(window, "Bars");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(dropFilesOnFolder(window, folder, {clips.front()}));
    ASSERT_TRUE(runUntil([&] { return folder->childNodeCount() == 1; }, kStartupSeconds));
    const ZUVProjectNode::Ptr clip = folder->childNodes()[0];

    // The folder in the workbench's list; its clip's row clicked.
    project->setInspectedNodes({});
    project->setFocusNode(folder);
    ManagerWBInterfaceController *workbench = window->workbench();
    workbench->setMode(0, nullptr);
    WorkbenchOutlineView *list = workbench->workbenchOutlineView();
    int row = -1;
    ASSERT_TRUE(runUntil(
        [&] {
            for (int r = 0; r < 4 && row < 0; ++r)
                if (list->controller()->itemForIndex(list->indexForRow(r)).node == clip) row = r;
            return row >= 0 && list->isVisible();
        },
        kStartupSeconds));
    // On the clip's name.
    const int name = list->controller()->columnForIdentifier("1");
    ASSERT_GE(name, 0);
    const QPoint onRow = list->visualRect(list->indexForRow(row).siblingAtColumn(name)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow);
    ASSERT_EQ(project->inspectedNodes(), ZUVProjectClient::NodeList{clip});
    PlayoutPreviewView *preview = window->playoutPreview();
    EXPECT_EQ(preview->node(), clip);

    // On the screen the Preview pane shows the bars (yellow and cyan at 75 %) while nothing plays.
    const QRect pane(preview->mapTo(main, QPoint(0, 0)), preview->size());
    QImage picture;
    const int enough = pane.width() * pane.height() / 30;
    const bool shown = runUntil(
        [&] {
            picture = grabScreen(main);
            return !picture.isNull() && pixelsNear(picture, pane, QColor(191, 191, 0)) > enough &&
                   pixelsNear(picture, pane, QColor(0, 191, 191)) > enough;
        },
        kStartupSeconds / 2);
    keepScreenshot(picture, "astrel-preview-posterframe.png");
    keepScreenshot(picture.copy(pane), "astrel-preview-posterframe-pane.png");
    EXPECT_TRUE(shown) << "no poster frame of the bars in the Preview pane";
    EXPECT_FALSE(preview->previewing()) << "the picture is the poster frame, not the playing movie";
}
