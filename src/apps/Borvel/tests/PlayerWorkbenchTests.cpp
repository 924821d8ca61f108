// The player workbench offscreen on a project client that was told the
// channel's format and tracks and holds today's playlists locally: the rows of
// both modes with the gap row, the mode switch, the air-status colours, the
// format columns of movies made by FFmpeg, select all and a playlist dragged
// out as node XML.
#include "apps/Borvel/testsupport/BorvelScheduleTesting.h"
#include "apps/Borvel/PlayerWorkbenchController.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGK2Additions.h"
#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProjectDay.h"
#include "guikit/ZUVTableView.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMimeData>

using namespace modeltest;
using borveltest::today;
using borveltest::track;

namespace {

// Feeds a client with the channel's replies as plain strings and gives it one day, so the
// controller and its outline view work on a real node tree without a connection. The tests fill
// the day, mostly through schedule(), then call updateVisibleNodes() and address what shows by row
// number. In the mode that lists the day, a playlist with n clips takes n + 2 rows: its own, one
// per clip and a closing gap row. Rows, colours, selections, drag data and painted pixels are all
// compared on that numbering.
class PlayerWorkbenchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        project = ZUVProjectClient::create();
        // The replies go straight to the handler with a null network client. Of the two tracks
        // told next, v0 is the one the format test reads its movies onto.
        project->networkClientReceivedString(nullptr, "retRequestFormat SD PAL");
        project->networkClientReceivedString(nullptr, "<retRequestTracks>" + track("g0") + track("v0") + "</retRequestTracks>");
        day = ZUVProjectDay::dayForDate(*today("00:00:00:00"));
        project->insertChildNode(day);
        // The playout time early in the morning: the schedule time decides what has aired.
        project->playoutTime()->takeValues(*today("08:00:00:00"));
        // 09:00 lies before the 10:00 and 11:00 at which the tests' playlists start, so no clip
        // counts as aired until a test moves this time.
        project->setScheduleTime(*today("09:00:00:00"), false);
        controller = std::make_unique<PlayerWorkbenchController>(project, nullptr);
        outline = std::make_unique<PlayerWorkbenchOutlineView>(controller.get());
        outline->resize(900, 400);
        controller->awakeFromNib();
    }

    // Today's playlist at the start with clips placed at the offsets (seconds from its start) for their lengths.
    Playlist schedule(const char *start, uint32_t seconds,
                      std::initializer_list<std::pair<uint32_t, uint32_t>> clips) {
        // The 10:00 passed here does not last: the next line overwrites it with today's date at
        // the caller's time.
        Playlist list = playlist("10:00:00:00", seconds, false);
        list.list->startTime()->takeValues(*today(start));
        int i = 0;
        for (const auto &[offset, length] : clips) {
            // The string joins the hour and minute of the start with a running index, such as
            // "10:00/0" and "10:00/1", which keeps clips of playlists at different times apart.
            auto play = clip(std::string(start).substr(0, 5) + "/" + std::to_string(i++), length);
            list.video->insertChildNode(play);
            TC begin = *today(start);
            // Offsets count from the playlist's start and not from the previous clip, so clips may
            // leave holes or pass the end: {25, 10} in a playlist of 30 seconds runs from second
            // 25 to second 35.
            begin.addSeconds(offset);
            // Set after the insertion, so this value has the last word on where the clip lies.
            play->startTime()->takeValues(begin);
        }
        day->insertChildNode(list.list);
        return list;
    }
    // Calls the segmented control's handler as a click would, with null controls. Mode 1 lists the
    // day's playlists with their clips, mode 0 the clips of the focused playlist.
    void switchMode(uint64_t mode) { controller->zuvSegmentedControl(nullptr, nullptr, mode, true); }
    std::vector<WorkbenchItem> rows() { return controller->visibleItems(); }
    // Asks the model for the foreground of the row's cell in column "1". If the model answers with
    // no colour, value() gives an invalid QColor, which equals none of the skin colours compared
    // here.
    QColor nameColour(int row) {
        const QModelIndex index = outline->indexForRow(row);
        return controller->data(index.siblingAtColumn(controller->columnForIdentifier("1")), Qt::ForegroundRole)
            .value<QColor>();
    }

    ZUVProjectClient::Ptr project;
    ZUVProjectNode::Ptr day;
    std::unique_ptr<PlayerWorkbenchController> controller;
    // Declared after the controller because members are destroyed in reverse order: the view has
    // to go before the controller whose raw pointer it holds.
    std::unique_ptr<PlayerWorkbenchOutlineView> outline;
};

} // namespace

// Takes one playlist through both modes. Its clips fill 30 of its 60 seconds, and the rows are
// read again after each change of focus or mode without another updateVisibleNodes().
TEST_F(PlayerWorkbenchTest, TodaysPlaylistsEndInAGapRowThatTheFocusedPlaylistsModeLeavesOut) {
    const Playlist list = schedule("10:00:00:00", 60, {{0, 10}, {10, 10}, {20, 10}});
    controller->updateVisibleNodes();
    std::vector<WorkbenchItem> shown = rows();
    // One playlist, three clips and one gap row. The assertion stops the test here because the
    // lines below index up to row 4.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].node, list.list);
    for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(shown[i].node, list.video->childNode(i - 1)) << i;
    ASSERT_TRUE(shown[4].gap);
    EXPECT_EQ(shown[4].gap->container(), list.list);
    // The gap row stands for no node, so selection has to end at the last clip in row 3. Select
    // all depends on the same flag to leave gap rows out.
    EXPECT_FALSE(controller->flags(outline->indexForRow(4)) & Qt::ItemIsSelectable);
    EXPECT_TRUE(controller->flags(outline->indexForRow(3)) & Qt::ItemIsSelectable);
    // The gap row stays one object while the rows are asked again.
    EXPECT_EQ(controller->playNodeOfParent(list.list, 3).gap, shown[4].gap);
    // The result is 1 while a playlist's children end in a gap row and 0 in the mode that leaves
    // it out, so a drop position can be corrected for the extra row.
    EXPECT_EQ(controller->adjustChildrenForDragAndDrop(), 1);

    // The focused playlist supplies the rows in mode 0 and has no row itself, so the five rows
    // lose the playlist and the gap and the clips move up to start at row 0.
    project->setFocusNode(list.list);
    switchMode(0);
    shown = rows();
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(shown[i].node, list.video->childNode(i)) << i;
    EXPECT_EQ(controller->adjustChildrenForDragAndDrop(), 0);
    // Without a focused playlist nothing shows.
    project->setFocusNode(nullptr);
    EXPECT_TRUE(rows().empty());

    switchMode(1);
    // Mode 1 does not depend on the focus, which is still null here.
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_EQ(controller->adjustChildrenForDragAndDrop(), 1);
}

// Colours follow from a clip's times against the playlist's end at 10:00:30 and against the state
// time. The schedule time of 09:00 keeps airing out of the first half of the test.
TEST_F(PlayerWorkbenchTest, ItemsAreColouredByWhereTheyLieAgainstThePlaylistsEnd) {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    const QColor under = skin.colorWithName("GapUnderText"), over = skin.colorWithName("GapOverText"),
                 aired = skin.colorWithName("AiredText");
    // If these skin colours were equal, the comparisons below would pass without telling the
    // states apart.
    ASSERT_NE(under, over);
    ASSERT_NE(aired, skin.colorWithName("OnAirText"));
    // 30 seconds: a clip inside, one running over the end, one starting after it.
    schedule("10:00:00:00", 30, {{0, 10}, {25, 10}, {40, 10}});
    controller->updateVisibleNodes();
    ASSERT_EQ(rows().size(), 5u);
    // This clip runs from 10:00:00 to 10:00:10, wholly inside the playlist and still ahead of the
    // schedule time, so it keeps the ordinary text colour.
    EXPECT_EQ(nameColour(1), skin.colorWithName("Text1"));
    // The second clip starts at second 25 and ends at 35, across the end at 30. The third starts
    // at 40, past the end, and so gets the other mark.
    EXPECT_EQ(nameColour(2), over);
    EXPECT_EQ(nameColour(3), under);
    // The gap row is written in the under-run colour.
    const QModelIndex gap = outline->indexForRow(4);
    EXPECT_EQ(controller->data(gap.siblingAtColumn(controller->columnForIdentifier("4")), Qt::ForegroundRole)
                  .value<QColor>(),
              under);
    // Once the schedule time has passed the first clip it is shown as aired, the others keep their marks.
    project->setScheduleTime(*today("10:00:12:00"), false);
    // The aired colour is judged by the state time, which has to follow the schedule time here
    // although the playout time still says 08:00.
    ASSERT_TRUE(project->stateTime()->isSameTimecode(*today("10:00:12:00")));
    // The clip ended at 10:00:10, two seconds before the state time.
    EXPECT_EQ(nameColour(1), aired);
    EXPECT_EQ(nameColour(2), over);
    // A blocked time before the state time judges against one tick before it.
    project->setBlockTimecode(today("10:00:05:00"));
    // Just before 10:00:05 is inside the first clip, which runs to 10:00:10, so it is on air again
    // although the state time has passed it.
    EXPECT_EQ(nameColour(1), skin.colorWithName("OnAirText"));
    project->setBlockTimecode(nullptr);
}

// Select all widens what is already selected: a clip brings in the clips of its own playlist, a
// playlist brings in the other playlists. Gap rows never join.
TEST_F(PlayerWorkbenchTest, SelectAllExtendsToTheSiblingsOrToEveryPlaylist) {
    schedule("10:00:00:00", 30, {{0, 10}, {10, 10}});
    schedule("11:00:00:00", 30, {{0, 10}, {10, 10}, {20, 10}});
    controller->updateVisibleNodes();
    // 0 playlist, 1-2 items, 3 gap, 4 playlist, 5-7 items, 8 gap
    ASSERT_EQ(rows().size(), 9u);
    // Row 6 is the middle clip of the second playlist, so the first playlist's clips stay
    // unselected.
    outline->selectRows({6});
    outline->selectAll();
    EXPECT_EQ(outline->selectedRows(), (std::vector<int>{5, 6, 7}));
    // With a clip chosen in both playlists, each group is widened separately. Rows 3 and 4 between
    // them, a gap and a playlist, stay out.
    outline->selectRows({1, 7});
    outline->selectAll();
    EXPECT_EQ(outline->selectedRows(), (std::vector<int>{1, 2, 5, 6, 7}));
    // A selected playlist leads to playlists alone; their clips are not taken along.
    outline->selectRows({4});
    outline->selectAll();
    EXPECT_EQ(outline->selectedRows(), (std::vector<int>{0, 4}));
    // With nothing selected there is no kind of row to extend, so the selection stays empty.
    outline->clearSelection();
    outline->selectAll();
    EXPECT_TRUE(outline->selectedRows().empty());
}

TEST_F(PlayerWorkbenchTest, APlaylistDragsOutAloneAsItsNodeXML) {
    const Playlist list = schedule("10:00:00:00", 30, {{0, 10}});
    controller->updateVisibleNodes();
    const QModelIndex playlistRow = outline->indexForRow(0), itemRow = outline->indexForRow(1);
    // A view passes one index per selected cell, so two columns of row 0 must count as one
    // playlist and not as two dragged things. The caller owns the returned data.
    std::unique_ptr<QMimeData> data(controller->mimeData({playlistRow, playlistRow.siblingAtColumn(3)}));
    ASSERT_TRUE(data);
    // The playlist's format has to be the only one offered, so that no target takes the drag for
    // ordinary workbench rows.
    EXPECT_EQ(data->formats(), QStringList{PlayerWorkbenchController::ScheduleContainerPasteboardType});
    const std::string xml = data->data(PlayerWorkbenchController::ScheduleContainerPasteboardType).toStdString();
    EXPECT_NE(xml.find(list.list->uid()), std::string::npos);
    // The clip's id shows that the XML holds the whole subtree and not just the playlist's own
    // node.
    EXPECT_NE(xml.find(list.video->childNode(0)->uid()), std::string::npos);
    // With anything else the drag is refused; items alone travel as the workbench's rows.
    EXPECT_EQ(controller->mimeData({playlistRow, itemRow}), nullptr);
    std::unique_ptr<QMimeData> item(controller->mimeData({itemRow}));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->hasFormat(WorkbenchController::PasteboardType));
}

// Saves and restores column visibility through the menu: a column takes part in the state only if
// an item with its tag exists.
TEST_F(PlayerWorkbenchTest, TheColumnsStateListsTheVisibleColumnsThatHaveAMenuItem) {
    // Digits stand for themselves and letters go on from ten, so "A" is 10, "B" is 11 and "K" is
    // 20. A menu tag is this number plus 2000.
    EXPECT_EQ(PlayerWorkbenchController::columnNumber("3"), 3);
    EXPECT_EQ(PlayerWorkbenchController::columnNumber("B"), 11);
    EXPECT_EQ(PlayerWorkbenchController::columnIdentifierForTag(2003), "3");
    EXPECT_EQ(PlayerWorkbenchController::columnIdentifierForTag(2011), "B");
    QMenu menu;
    // Every standard column but 'K' has an item.
    for (const char *id : {"6", "B", "0", "1", "2", "3", "4", "5", "7", "8", "9", "A", "G", "H", "I", "J"}) {
        QAction *item = menu.addAction(id);
        zuv::gk2::setTag(*item, PlayerWorkbenchController::kColumnTagBase + PlayerWorkbenchController::columnNumber(id));
        // An action must be checkable before its checked state counts.
        item->setCheckable(true);
        item->setChecked(true);
    }
    zuv::gk2::setTag(*menu.addAction("Metadata"), PlayerWorkbenchController::kMetadataTag);
    controller->setColumnsMenu(&menu);
    // Takes a new state on each call and keeps it in a local while the loop walks the array inside
    // it.
    const auto listed = [&] {
        std::vector<int64_t> numbers;
        const zuv::Value::Dictionary state = controller->saveState();
        for (const zuv::Value &n : *state.at("columns").array()) numbers.push_back(n.toInteger());
        return numbers;
    };
    const std::vector<int64_t> all = listed();
    EXPECT_NE(std::find(all.begin(), all.end(), 3), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), 11), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), 20), all.end()); // 'K' has no item
    controller->setWorkbenchColumn(*zuv::gk2::itemAtAnyLevelWithTag(menu, 2003), false);
    controller->setWorkbenchColumn(*zuv::gk2::itemAtAnyLevelWithTag(menu, 2011), false);
    const std::vector<int64_t> fewer = listed();
    // Exactly two fewer: hiding these columns must not disturb another one.
    EXPECT_EQ(fewer.size(), all.size() - 2);
    EXPECT_EQ(std::find(fewer.begin(), fewer.end(), 3), fewer.end());
    EXPECT_EQ(std::find(fewer.begin(), fewer.end(), 11), fewer.end());
    EXPECT_FALSE(zuv::gk2::itemAtAnyLevelWithTag(menu, 2003)->isChecked());

    zuv::Value::Dictionary state;
    // An empty list means that no listed column shows; it is not read as a missing setting.
    state["columns"] = zuv::Value(zuv::Value::Array{});
    state["metadata"] = zuv::Value(false);
    controller->restoreState(state);
    EXPECT_TRUE(listed().empty());
    for (const char *id : {"1", "6", "J"}) EXPECT_FALSE(controller->isColumnVisible(id)) << id;
    // "K" cannot appear in the list because it has no item, so an empty list must not hide it: no
    // item could bring it back.
    EXPECT_TRUE(controller->isColumnVisible("K"));

    state["columns"] = zuv::Value(zuv::Value::Array{zuv::Value(int64_t(1)), zuv::Value(int64_t(11))});
    controller->restoreState(state);
    // Restored as 1, 11 but reported as 11, 1: the saved order follows the controller's columns
    // and not the list it was given.
    EXPECT_EQ(listed(), (std::vector<int64_t>{11, 1}));
    EXPECT_TRUE(zuv::gk2::itemAtAnyLevelWithTag(menu, 2011)->isChecked());
}

// Renders the viewport into an image and samples single pixels at row and column positions, which
// share the viewport's coordinates.
TEST_F(PlayerWorkbenchTest, EachPlaylistIsDrawnBehindItsRowsAndSelectedRowsAreFilled) {
    const QColor red(200, 30, 30), blue(30, 60, 200);
    const Playlist first = schedule("10:00:00:00", 30, {{0, 10}, {10, 10}});
    const Playlist second = schedule("11:00:00:00", 30, {{0, 10}});
    first.list->setAttribute(A::colorAttribute(zuv::gui::toColor(red), 0), zuvNodeColorKey);
    second.list->setAttribute(A::colorAttribute(zuv::gui::toColor(blue), 0), zuvNodeColorKey);
    // Equal names keep the title text from making the two headers differ where their pixels are
    // compared.
    for (const auto &list : {first.list, second.list}) list->setName("P");
    controller->updateVisibleNodes();
    // 0 first, 1-2 its items, 3 its gap, 4 second, 5 its item, 6 its gap
    ASSERT_EQ(rows().size(), 7u);
    outline->show();
    const auto picture = [&] {
        QImage image(outline->viewport()->size(), QImage::Format_RGB32);
        // A known ground makes unpainted pixels the same in every picture.
        image.fill(Qt::black);
        outline->viewport()->render(&image);
        return image;
    };
    const int name = controller->columnForIdentifier("1");
    const int x = outline->columnViewportPosition(name) + outline->columnWidth(name) / 2;
    const auto rowY = [&](int row) { return outline->visualRect(outline->indexForRow(row)).center().y(); };
    // Sums the differences of the three channels. The two playlist colours are 170 + 30 + 170 =
    // 370 apart, so no pixel can be within 90 of both.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 90;
    };
    QImage image = picture();
    // Each playlist's block starts with its header on the playlist's row; an inspected playlist's in its colour.
    const QColor header = image.pixelColor(x, rowY(0));
    // Equal headers for a red and a blue playlist: a playlist's own colour stays hidden until it
    // is inspected.
    EXPECT_EQ(image.pixelColor(x, rowY(4)), header);
    EXPECT_NE(image.pixelColor(x, rowY(1)), header);
    EXPECT_FALSE(near(header, red));
    project->setInspectedNodes({second.list});
    image = picture();
    EXPECT_TRUE(near(image.pixelColor(x, rowY(4)), blue)) << image.pixelColor(x, rowY(4)).name().toStdString();
    EXPECT_EQ(image.pixelColor(x, rowY(0)), header);
    project->setInspectedNodes({});
    // A selected item's row is filled with the selection colour across the columns the block leaves free.
    const int start = controller->columnForIdentifier("3");
    const int free = outline->columnViewportPosition(start) + outline->columnWidth(start) - 3;
    // Still read from the picture with the second playlist inspected. Row 2 belongs to the first,
    // so this is its plain, unselected colour.
    const QColor before = image.pixelColor(free, rowY(2));
    outline->selectRows({2});
    image = picture();
    EXPECT_EQ(image.pixelColor(free, rowY(2)), zuvRowSelectedColor());
    EXPECT_NE(before, zuvRowSelectedColor());
    // The clip above keeps the unselected colour, so the fill stays within its own row.
    EXPECT_EQ(image.pixelColor(free, rowY(1)), before);
}

TEST_F(PlayerWorkbenchTest, ADoubleClickedItemMovesTheScheduleTimeToItsStart) {
    const Playlist list = schedule("10:00:00:00", 30, {{0, 10}, {12, 10}});
    controller->updateVisibleNodes();
    // The second clip lies 12 seconds into the playlist, so the schedule time has to jump from
    // 09:00 to 10:00:12.
    controller->doubleClickedNode(list.video->childNode(1));
    EXPECT_TRUE(project->scheduleTime()->isSameTimecode(*today("10:00:12:00")))
        << project->scheduleTime()->description();
}

// Movies of several formats read as the scheduling reads them, their playlist
// stored as node XML and read back: each row shows its own clip's aspect ratio
// and frame rate, and only the rate that differs from the channel's (PAL) is marked.
TEST_F(PlayerWorkbenchTest, TheFormatColumnsShowEachClipsOwnAspectAndRate) {
    // The expected texts follow from the sizes and rates: 64 by 48 is 4:3, 64 by 36 is 16:9, and
    // the square 48 by 48 fits neither and shows "?". 30000/1001 is shown rounded as 29.97.
    const struct {
        const char *name;
        int width, height, numerator, denominator;
        const char *aspect, *rate;
        bool rateMarked;
    } cases[] = {
        {"pal", 64, 48, 25, 1, "4:3", "25", false},
        {"ntsc", 64, 36, 30000, 1001, "16:9", "29.97", true},
        {"square", 48, 48, 24, 1, "?", "24", true},
    };
    zuv::test::TempFolder folder;
    Playlist list = playlist("10:00:00:00", 60, false);
    list.list->startTime()->takeValues(*today("10:00:00:00"));
    TC start = *today("10:00:00:00");
    for (const auto &each : cases) {
        zuv::media::test::MovieSpec spec;
        spec.width = each.width, spec.height = each.height;
        spec.rateNumerator = each.numerator, spec.rateDenominator = each.denominator;
        // 25 frames last about a second at these rates, so clips set ten seconds apart neither
        // overlap nor reach the end of the 60 seconds.
        spec.frames = 25;
        const std::string path = folder.file(std::string(each.name) + ".mov");
        std::string error;
        ASSERT_TRUE(zuv::media::test::makeMovie(path, spec, &error)) << error;
        ZUVProjectPlay::Ptr play =
            ZUVProject::nodeWithReader(project->readerForFile(path, nullptr).get(), std::string("v0"));
        ASSERT_TRUE(play) << path;
        list.video->insertChildNode(play);
        play->startTime()->takeValues(start);
        start.addSeconds(10);
    }
    std::string error;
    // The day receives the node rebuilt from this XML and not the original list, so a format value
    // lost in storing would show in the columns.
    const zuv::XMLNodePtr stored = zuv::parseXML(zuv::XMLDocumentString(*list.list->encodeToXML()), &error);
    ASSERT_TRUE(stored) << error;
    day->insertChildNode(ZUVProjectNode::nodeFromXML(*stored));
    controller->updateVisibleNodes();
    ASSERT_EQ(rows().size(), std::size(cases) + 2); // the playlist, its clips and the gap row

    // The same colour marks clips beyond a playlist's end. All clips here lie inside it, so in the
    // rate column it can only come from the rate.
    const QColor under = ZUVGUIResources::sharedResources().colorWithName("GapUnderText");
    const int aspectColumn = controller->columnForIdentifier("H"), rateColumn = controller->columnForIdentifier("I");
    // A negative column would give an invalid index with empty data, and the comparisons below
    // would fail for a misleading reason.
    ASSERT_GE(aspectColumn, 0);
    ASSERT_GE(rateColumn, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QModelIndex row = outline->indexForRow(int(i) + 1);
        // Makes sure that the row is the clip of this case before its columns are judged; row 0 is
        // the playlist, hence the offset of one.
        ASSERT_EQ(rows()[i + 1].node->name(), cases[i].name);
        EXPECT_EQ(row.siblingAtColumn(aspectColumn).data().toString().toStdString(), cases[i].aspect) << cases[i].name;
        EXPECT_EQ(row.siblingAtColumn(rateColumn).data().toString().toStdString(), cases[i].rate) << cases[i].name;
        // Compares two truth values, so a marked PAL rate fails just as an unmarked foreign one
        // does.
        EXPECT_EQ(row.siblingAtColumn(rateColumn).data(Qt::ForegroundRole).value<QColor>() == under,
                  cases[i].rateMarked)
            << cases[i].name;
    }
}
