// Astrel's main window at 1280 × 800 as a real window on the virtual display,
// on the road's live channel, worked by clicks and keys: the workbench's
// "Grid" segment shows the live folder's clips as tiles, its "New" segment
// makes a folder on Dravik and "Folders" hides and shows the folder list;
// File ▸ Preferences… opens the preferences sheet whole on the window, and a
// setting changed there is kept with OK. The grid and the sheet are compared
// with their reference pictures.
#include "apps/Astrel/roadtests/AstrelRoad.h"
#include "guikit/ZUVCheckbox.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "apps/Astrel/testsupport/SegmentClick.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "ZUVTestPaths.h"
#include "guikit/ZUVSegmentedControl.h"
#include "guikit/ZUVTextLabel.h"

#include <QMenuBar>
#include <gtest/gtest.h>

using astrelroad::AstrelRoad;
using astrelroad::runUntil;

namespace {

// The screen's picture of the widget once it has stopped changing.
QImage settledPicture(QWidget *widget) {
    QImage last, picture;
    runUntil(
        [&] {
            last = picture;
            picture = widget->screen()->grabWindow(widget->window()->winId()).toImage().copy(
                QRect(widget->mapTo(widget->window(), QPoint()), widget->size()));
            return !last.isNull() && picture == last;
        },
        10);
    return picture;
}

std::string reference(const char *name) {
    return std::string(ZUV_TEST_SOURCE_DIR) + "/screenroadtests/reference/" + name;
}

} // namespace

TEST_F(AstrelRoad, At1280x800TheWorkbenchGridShowsTheLiveFolderAndThePreferencesSheetSavesWithOk) {
    // A fixed thumbnail folder: the sheet shows its path.
    astrelroad::StandardSetting thumbnails("thumbnailCachePath", zuv::Value("/srv/astrel/Poster Frames"));
    joinLiveChannelOf({{"clip", "testsrc2", 30}}, false);
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();
    QMainWindow *main = nullptr;
    {
        // The whole window, its menu bar too, 1280 × 800.
        QMainWindow *shown = window->window();
        const int bar = shown->menuBar()->sizeHint().height();
        main = showOnScreen(window, QSize(1280, 800 - bar));
    }
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    zuv::guitest::ScreenshotsOnFailure pictures;
    main->activateWindow();
    ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == main; }, 10));

    const ZUVProjectNode::Ptr folder = makeLiveFolder(window, "Drops");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(dropFilesOnFolder(window, folder, {clips.front(), clips.front()}));
    ASSERT_TRUE(runUntil([&] { return folder->childNodeCount() == 2; }, kStartupSeconds));
    project->setInspectedNodes({});
    project->setFocusNode(folder);

    // "Grid": the folder's two clips as tiles, inside the window.
    ManagerWBInterfaceController *workbench = window->workbench();
    ASSERT_TRUE(clickSegment(workbench->workbenchViewButtons(), "Grid"));
    EXPECT_EQ(workbench->mode(), 1u);
    ManagerWorkbenchGridView *grid = workbench->workbenchGridView();
    ASSERT_TRUE(runUntil([&] { return grid->isVisible() && grid->tiles().size() == 2; }, kStartupSeconds));
    const QRect onWindow(grid->mapTo(main, QPoint()), grid->size());
    EXPECT_TRUE(QRect(QPoint(), main->size()).contains(onWindow));
    const QImage gridPicture = settledPicture(grid->parentWidget());
    keepScreenshot(gridPicture, "astrel-workbench-grid-1280x800.png");
    keepScreenshot(grabScreen(main), "astrel-main-1280x800.png");
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(gridPicture, reference("workbench-grid-1280x800.png"), &message))
        << message;

    // "Folders" hides the folder list and shows it again; "New" makes a folder on Dravik.
    ZUVSegmentedControl *folders = workbench->workbenchFolderButtons();
    ASSERT_TRUE(clickSegment(folders, "Folders"));
    EXPECT_TRUE(workbench->folderOutlineView()->isHidden());
    ASSERT_TRUE(clickSegment(folders, "Folders"));
    EXPECT_FALSE(workbench->folderOutlineView()->isHidden());
    const ZUVProjectNode::Ptr contents = project->realTimeContainer()->contentsContainer();
    const size_t before = contents->childNodeCount();
    ASSERT_TRUE(clickSegment(folders, "New"));
    EXPECT_TRUE(runUntil([&] { return contents->childNodeCount() == before + 1; }, kStartupSeconds))
        << "folders on the channel: " << contents->childNodeCount();

    // File ▸ Preferences…: the sheet lies whole on the 1280 × 800 window.
    std::string why;
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(main, {"File", "Preferences…"}, &why)) << why;
    QWidget *sheet = zuv::guitest::waitForWindowTitled("Preferences");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(runUntil([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }, 10));
    const QRect sheetFrame = sheet->frameGeometry();
    EXPECT_TRUE(QRect(main->frameGeometry().topLeft(), QSize(1280, 800)).contains(sheetFrame))
        << "sheet at " << sheetFrame.x() << "," << sheetFrame.y() << " " << sheetFrame.width() << "×"
        << sheetFrame.height();
    const QImage sheetPicture = settledPicture(sheet);
    keepScreenshot(sheetPicture, "astrel-preferences-1280x800.png");
    EXPECT_TRUE(zuv::guitest::comparePixels(sheetPicture, reference("preferences-1280x800.png"), &message))
        << message;

    // "Live preview on the left" ticked, then OK: kept in the settings, the sheet gone.
    ZUVCheckbox *liveLeft = nullptr;
    for (ZUVTextLabel *caption : sheet->findChildren<ZUVTextLabel *>())
        if (caption->label() == QString("Live preview on the left"))
            liveLeft = dynamic_cast<ZUVCheckbox *>(caption->delegate());
    ASSERT_NE(liveLeft, nullptr);
    ASSERT_FALSE(zuv::UserDefaults::standard().boolean("livePreviewLeft"));
    zuv::guitest::click(liveLeft);
    ASSERT_TRUE(zuv::guitest::clickButton("OK", sheet, &why)) << why;
    EXPECT_TRUE(zuv::guitest::waitUntilGone([&](QWidget *shown) { return shown == sheet; }, 5));
    EXPECT_TRUE(zuv::UserDefaults::standard().boolean("livePreviewLeft"));
    zuv::UserDefaults::standard().remove("livePreviewLeft");
}
