// The library browser over real temporary folders on Qt's offscreen platform.
#include "LibraryController.h"

#include "ZUVProjectContainer.h"
#include "RunLoop.h"
#include "ZUVProjectTimecode.h"
#include "ZUVTestSupport.h"
#include "ZUVXMLDocument.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using zuv::FileSystemItem;
using zuv::FileSystemRootItem;

class Library : public ::testing::Test {
  protected:
    void SetUp() override { ZUVProjectTimecode::fps25(); }
    void TearDown() override { FileSystemRootItem::cleanUp(); }
    static void write(const zuv::test::TempFolder &folder, std::initializer_list<const char *> files) {
        for (const char *file : files)
            ASSERT_TRUE(zuv::test::writeFile(folder.file(file), "x"));
    }
    static QString text(const QModelIndex &index) { return index.data(Qt::DisplayRole).toString(); }
    // Gives the file a known frame rate, as the metadata server would.
    static void setRate(const std::string &path, double fps) {
        ZUVMovieAttributes a{};
        a.flags = ZUVMovieAttributesFPS | ZUVMovieAttributesDuration;
        a.setFps(fps);
        a.durationFrames = 250;
        FileSystemRootItem::updateItem(path, a);
    }
};

TEST_F(Library, OneFolderShowsItsContentsAndTwoFoldersShowTwoRows) {
    zuv::test::TempFolder one, two;
    write(one, {"a.mov", "b.mov", "Sub/c.mov"});
    write(two, {"d.mov"});
    LibraryController library;
    library.setPathsForTabIndex(LibraryController::VideoTab, {one.path()});
    ASSERT_EQ(library.rowCount(), 3);
    EXPECT_EQ(text(library.index(0, 0)), "a.mov");
    EXPECT_EQ(text(library.index(2, 0)), "Sub");
    const QModelIndex sub = library.index(2, 0);
    ASSERT_EQ(library.rowCount(sub), 1);
    EXPECT_EQ(text(library.index(0, 0, sub)), "c.mov");
    EXPECT_EQ(library.parent(library.index(0, 0, sub)), sub);
    EXPECT_FALSE(library.parent(sub).isValid());

    library.setPathsForTabIndex(LibraryController::VideoTab, {one.path(), two.path()});
    ASSERT_EQ(library.rowCount(), 2);
    EXPECT_EQ(text(library.index(0, 0)).toStdString(), std::filesystem::path(one.path()).filename().string());
    EXPECT_EQ(text(library.index(1, 0)).toStdString(), std::filesystem::path(two.path()).filename().string());
    EXPECT_EQ(library.rowCount(library.index(1, 0)), 1);
}

TEST_F(Library, AClipOfAnotherRateCannotBeSelectedOrDragged) {
    zuv::test::TempFolder folder;
    write(folder, {"good.mov", "other.mov", "wrong.mov", "Setup.plist"});
    LibraryController library;
    library.setPathsForTabIndex(LibraryController::VideoTab, {folder.path()});
    ASSERT_EQ(library.rowCount(), 4);
    setRate(folder.file("good.mov"), 25.0);
    setRate(folder.file("other.mov"), 25.0);
    setRate(folder.file("wrong.mov"), 29.97);
    const int length = 1; // the "length" column
    const QModelIndex good = library.index(0, 0), wrong = library.index(3, 0), setup = library.index(2, 0);
    EXPECT_EQ(text(wrong), "wrong.mov");
    EXPECT_EQ(text(setup), "Setup"); // ".plist" never shows its extension
    EXPECT_TRUE(library.flags(good) & Qt::ItemIsSelectable);
    EXPECT_FALSE(library.flags(wrong) & Qt::ItemIsSelectable);
    EXPECT_TRUE(library.flags(setup) & Qt::ItemIsSelectable);
    EXPECT_EQ(text(wrong.siblingAtColumn(length)), "--:--:--:--");
    EXPECT_EQ(text(good.siblingAtColumn(length)), "00:00:10:00");
    EXPECT_EQ(wrong.data(Qt::ForegroundRole).value<QColor>(), library.gapUnderTextColour());
    EXPECT_EQ(good.data(Qt::ForegroundRole).value<QColor>(), library.textColour());
    EXPECT_NE(library.gapUnderTextColour(), library.textColour());

    std::unique_ptr<QMimeData> drag(library.mimeData({good, library.index(1, 0), wrong}));
    ASSERT_NE(drag, nullptr);
    ASSERT_EQ(drag->urls().size(), 2);
    EXPECT_EQ(drag->urls()[0].toLocalFile().toStdString(), folder.file("good.mov"));
    EXPECT_EQ(drag->urls()[1].toLocalFile().toStdString(), folder.file("other.mov"));
    EXPECT_EQ(library.mimeData({wrong}), nullptr);

    // Outside the video tab every row is valid.
    library.setPathsForTabIndex(LibraryController::GraphicTab, {folder.path()});
    library.selectTab(LibraryController::GraphicTab);
    FileSystemItem *item = FileSystemRootItem::rootItemWithPath(folder.path())->childWithRelativePath("wrong.mov").get();
    EXPECT_TRUE(library.isValidFrameRate(*item));
}

TEST_F(Library, TheOutlineShowsTheTabsColumnsOnly) {
    zuv::test::TempFolder folder;
    write(folder, {"a.xml"});
    LibraryController library;
    LibraryOutlineView outline(&library);
    library.setPathsForTabIndex(LibraryController::PlaylistsTab, {folder.path()});
    EXPECT_FALSE(outline.isColumnHidden(1));
    library.selectTab(LibraryController::PlaylistsTab);
    for (int c = 1; c < library.columnCount(); ++c)
        EXPECT_TRUE(outline.isColumnHidden(c)) << c;
    EXPECT_EQ(text(library.index(0, 0)), "a"); // no extension on the playlists tab
}

TEST_F(Library, ADoubleClickedRowRunsTheActionOnTheSelectedRowsAndAFolderOpens) {
    zuv::test::TempFolder folder;
    write(folder, {"a.mov", "b.mov", "Sub/c.mov"});
    LibraryController library;
    LibraryOutlineView outline(&library);
    outline.resize(600, 300);
    outline.show();
    library.setPathsForTabIndex(LibraryController::VideoTab, {folder.path()});
    setRate(folder.file("a.mov"), 25.0);
    setRate(folder.file("b.mov"), 25.0);
    std::vector<std::vector<std::string>> runs;
    library.setDoubleAction([&] { runs.push_back(outline.selectedPaths()); });
    const auto doubleClick = [&](const QModelIndex &index) {
        QTest::mouseDClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(index).center());
    };

    doubleClick(library.index(1, 0));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::vector<std::string>{folder.file("b.mov")});

    // Both files selected bottom first: the action gets them top to bottom.
    outline.selectionModel()->select(library.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outline.selectionModel()->select(library.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(outline.selectedPaths(), (std::vector<std::string>{folder.file("a.mov"), folder.file("b.mov")}));
    // The metadata server's last answer leaves the selection alone.
    library.loadedMetadata();
    EXPECT_EQ(outline.selectedPaths().size(), 2u);

    const QModelIndex sub = library.index(2, 0);
    doubleClick(sub);
    EXPECT_TRUE(outline.isExpanded(sub));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], std::vector<std::string>{folder.file("Sub")});
    // A reload (a change on disk) opens the folder again.
    library.reload();
    EXPECT_TRUE(outline.isExpanded(library.index(2, 0)));

    // Outside the rows nothing runs.
    QTest::mouseDClick(outline.viewport(), Qt::LeftButton, {}, QPoint(5, outline.viewport()->height() - 2));
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(Library, AFileAddedOnDiskKeepsTheSelectedRowsSelected) {
    zuv::test::TempFolder folder;
    write(folder, {"a.png", "c.png", "Sub/d.png"});
    LibraryController library;
    LibraryOutlineView outline(&library);
    library.setPathsForTabIndex(LibraryController::GraphicTab, {folder.path()});
    library.selectTab(LibraryController::GraphicTab);
    ASSERT_EQ(library.rowCount(), 3);
    const QModelIndex sub = library.index(2, 0);
    outline.expand(sub);
    outline.selectionModel()->select(library.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outline.selectionModel()->select(library.index(0, 0, sub), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    write(folder, {"b.png"});
    // The tree's watch reports the new file; the outline follows it.
    ASSERT_TRUE(zuv::test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.05);
            return library.rowCount() == 4;
        },
        std::chrono::seconds(10)));
    QCoreApplication::processEvents();
    EXPECT_EQ(text(library.index(1, 0)), "b.png");
    EXPECT_EQ(outline.selectedPaths(), (std::vector<std::string>{folder.file("c.png"), folder.file("Sub/d.png")}));
}

TEST_F(Library, ATabButtonChoosesTheTabByItsTag) {
    zuv::test::TempFolder video, playlists;
    write(video, {"a.mov", "b.mov"});
    write(playlists, {"Evening.xml"});
    LibraryController library;
    library.setPathsForTabIndex(LibraryController::VideoTab, {video.path()});
    library.setPathsForTabIndex(LibraryController::PlaylistsTab, {playlists.path()});
    auto button = ZUVTabButton::create();
    button->setTag(LibraryController::PlaylistsTab);
    library.tabView(nullptr, button.get());
    EXPECT_EQ(library.currentTab(), LibraryController::PlaylistsTab);
    ASSERT_EQ(library.rowCount(), 1);
    EXPECT_EQ(text(library.index(0, 0)), "Evening");
    button->setTag(LibraryController::VideoTab);
    library.tabView(nullptr, button.get());
    EXPECT_EQ(library.rowCount(), 2);
}

TEST_F(Library, ADroppedScheduleContainerProposesItsNameAndStart) {
    auto list = ZUVProjectContainer::create();
    list->setName("Evening");
    list->setStartTime(ZUVProjectTimecode::timecodeWithString("7.3.2014 18:00:00:00"));
    const std::string xml = list->encodeToXML()->XMLString();
    EXPECT_EQ(LibraryController::proposedPlaylistName(xml), "Evening 07.03.2014 18.00.00");
    EXPECT_EQ(LibraryController::proposedPlaylistName("not xml"), std::nullopt);
}

} // namespace
