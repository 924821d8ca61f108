// The operator's workbench offscreen against the loopback channel: the grid's
// geometry and clicks, the outline's rows and drops, the folder list and the
// panel's modes, sliders and state.
#include "apps/Astrel/ManagerWBInterfaceController.h"

#include "preview/devices/tests/LiveShowTestSupport.h"
#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProjectRTContainer.h"
#include "platform/base/ZUVPropertyList.h"
#include "guikit/ZUVSlider.h"
#include "platform/gui/testsupport/ZUVOpenedURLs.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "apps/Astrel/testsupport/SegmentClick.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "guikit/ZUVSegmentedControl.h"

#include <QApplication>
#include <QMimeData>
#include <QTest>

namespace {

// Takes the requests the workbench passes to its surroundings and records those the tests check.
// The other overrides do nothing or return an empty answer, so no request changes the project.
struct RecordingActions : ManagerWorkbenchActions {
    struct Containers {
        std::vector<std::string> paths;
        // A null `before` means the playlists go after the last child of `parent`.
        ZUVProjectNode::Ptr parent, before;
    };
    std::vector<Containers> containers;
    std::vector<ZUVProjectNode::Ptr> clicked, doubleClicked;
    // The answer clickedMultiSelectionNode gives its caller. The click is recorded whichever
    // answer is set.
    bool takeClicks = true;
    bool clickedMultiSelectionNode(const ZUVProjectNode::Ptr &node, Qt::KeyboardModifiers) override {
        clicked.push_back(node);
        return takeClicks;
    }
    void loadFolder(const ZUVProjectNode::Ptr &) override {}
    void doubleClickedNode(const ZUVProjectNode::Ptr &node) override { doubleClicked.push_back(node); }
    void addContainersFromArray(const std::vector<std::string> &paths, const ZUVProjectNode::Ptr &parent,
                                const ZUVProjectNode::Ptr &before) override {
        containers.push_back({paths, parent, before});
    }
    void addNodesFromArray(const std::vector<std::string> &, ZUVProjectClient::NodeList &) override {}
    std::optional<std::string> dropTrackIdentifier() override { return std::nullopt; }
    QMenu *contextMenuForPath(const std::string &, const ZUVProjectNode::Ptr &) override { return nullptr; }
    void showInsertPastAlert() override {}
    void newFolder() override { ++newFolders; }
    int newFolders = 0;
    void resizeComponents() override {}
};

// Fixture with five clips in the show's folder, where items[i] is the folder's child i until a
// test inserts more. The folder is not made the focus node here; tests that need it do so
// themselves. Grids and controllers keep a pointer to `actions`, so they must be destroyed before
// the fixture.
class Workbench : public devicestest::LiveShowTest {
  protected:
    Workbench() : LiveShowTest({"v0", "g0"}) {
        for (const char *name : {"a", "b", "c", "d", "e"}) {
            auto item = modeltest::clip(name, 10);
            item->makeUniqueIDWithSuffix(nullptr, false);
            folder->insertChildNode(item);
            items.push_back(item);
        }
        // Discards the commands sent while the clips were inserted, so a later call returns just
        // what the test itself caused.
        receivedSinceLastCall();
    }
    // Builds what a drag from the library carries: an XML property list holding an array of path
    // strings. The fixture keeps ownership, so the returned reference stays valid for the rest of
    // the test.
    const QMimeData &libraryDrag(const std::vector<std::string> &paths) {
        zuv::Value::Array list;
        for (const std::string &path : paths) list.push_back(zuv::Value(path));
        QMimeData &data = *drags.emplace_back(std::make_unique<QMimeData>());
        data.setData(WorkbenchController::LibraryContainerPasteboardType,
                     QByteArray::fromStdString(*zuv::writeXMLPropertyList(zuv::Value(list))));
        return data;
    }
    RecordingActions actions;
    std::vector<ZUVProjectNode::Ptr> items;
    // Held through unique_ptr, so growth of the vector moves the pointers and leaves earlier
    // QMimeData objects, and references to them, in place.
    std::vector<std::unique_ptr<QMimeData>> drags;
};

// ---- the grid --------------------------------------------------------------------------------------------

TEST(WorkbenchGridGeometry, ZoomSetsThumbnailAndTileSizes) {
    struct Case {
        double zoom, thumb, width, height;
    };
    // The thumbnail sizes fit 50 + 150 × zoom, cut to a whole number: 0.333 gives 99.95 and so 99.
    // A tile is 40 wider and 45 higher than its thumbnail.
    for (const Case &c : std::vector<Case>{{0, 50, 90, 95}, {1, 200, 240, 245}, {0.333, 99, 139, 144}}) {
        const auto g = ManagerWorkbenchGridGeometry::forZoom(c.zoom);
        EXPECT_EQ(g.thumbSize, c.thumb) << c.zoom;
        EXPECT_EQ(g.itemWidth, c.width) << c.zoom;
        EXPECT_EQ(g.itemHeight, c.height) << c.zoom;
    }
    // Zoom 0 gives tiles of 90 by 95, the numbers behind the positions below.
    const auto g = ManagerWorkbenchGridGeometry::forZoom(0);
    // narrower than one tile: still one tile a row
    const auto narrow = g.layout(3, 40);
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(narrow[1].item.x, 0);
    // Rows start 20 below the top and follow at the tile height, so a second row begins at 115.
    EXPECT_EQ(narrow[1].item.y, 20 + 95);
    EXPECT_EQ(g.itemsPerRow(40), 1);
    // a full last row ends the content there, not one row lower
    EXPECT_EQ(g.contentHeight(4, 180), 20 + 2 * 95);
    // Two tiles fit in 180, so three items need two rows just as four do: a part-filled row counts
    // in full.
    EXPECT_EQ(g.contentHeight(3, 180), 20 + 2 * 95);
    const auto wide = g.layout(3, 180);
    EXPECT_EQ(wide[1].item.x, 90);
    EXPECT_EQ(wide[2].item.y, 20 + 95);
    EXPECT_EQ(wide[0].thumbnail.x, 20);
    // The thumbnail runs from 20 to 70 with its middle at 45. A left edge of 30 therefore centres
    // an icon 30 wide.
    EXPECT_EQ(wide[0].actionIcon.x, 30); // centred on the 50-point thumbnail
}

TEST_F(Workbench, GridClicksKeysAndDrops) {
    ManagerWorkbenchGridView grid(project, &actions);
    // Room for three tiles of 139, the width at zoom 0.333, plus a strip of 10 that belongs to no
    // tile. Items 0 to 2 fill the first row, and 3 and 4 start the second.
    grid.resize(139 * 3 + 10, 400);
    project->setFocusNode(folder);
    const auto tiles = grid.tiles();
    ASSERT_EQ(tiles.size(), 5u);
    // The point is centred across the tile but lies just 5 below its top edge.
    auto centreOf = [](const astrel::Frame &f) { return QPoint(int(f.x + f.width / 2), int(f.y + 5)); };
    QTest::mouseClick(&grid, Qt::LeftButton, {}, centreOf(tiles[1].item));
    EXPECT_EQ(project->inspectedNodes(), ZUVProjectClient::NodeList{items[1]});
    // between tiles (right of the last full row) the selection is cleared
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(139 * 3 + 5, 40));
    EXPECT_TRUE(project->inspectedNodes().empty());
    // shift-click with an anchor outside the focus playlist starts at its first child
    project->setInspectedNodes({folder});
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ShiftModifier, centreOf(tiles[2].item));
    EXPECT_EQ(project->inspectedNodes(), (ZUVProjectClient::NodeList{items[0], items[1], items[2]}));
    // keys: left on the first item keeps it, down moves a row, right on the last keeps it
    struct Case {
        size_t from;
        int key;
        size_t to;
    };
    // With three tiles a row, up and down change the index by 3: 4 goes up to 1. Down from 3 would
    // be 6, past the last index 4, so the selection stays.
    for (const Case &c : std::vector<Case>{{0, Qt::Key_Left, 0}, {0, Qt::Key_Down, 3}, {4, Qt::Key_Right, 4},
                                           {4, Qt::Key_Up, 1}, {3, Qt::Key_Down, 3}}) {
        project->setInspectedNodes({items[c.from]});
        QTest::keyClick(&grid, Qt::Key(c.key));
        EXPECT_EQ(project->inspectedNodes(), ZUVProjectClient::NodeList{items[c.to]}) << c.from << " " << c.key;
    }
    // the action icon of a selected item goes to the key responder
    project->setInspectedNodes({items[0]});
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(int(tiles[0].actionIcon.x + 15), int(tiles[0].actionIcon.y + 15)));
    EXPECT_EQ(actions.clicked, std::vector<ZUVProjectNode::Ptr>{items[0]});
    // library playlists dropped on the grid go after the last item; a locked playlist takes no drop
    EXPECT_TRUE(grid.performDrop(libraryDrag({"/shows/a.xml"})));
    ASSERT_EQ(actions.containers.size(), 1u);
    EXPECT_EQ(actions.containers[0].parent, folder);
    EXPECT_EQ(actions.containers[0].before, nullptr);
    // The lock is set after a drop has succeeded on the same playlist, so the refusals below can
    // come from nothing else.
    folder->setAttribute(ZUVProjectAttribute::boolAttribute(true, 0), zuvNodeContainerLockedKey);
    EXPECT_FALSE(grid.canDrop());
    EXPECT_FALSE(grid.performDrop(libraryDrag({"/shows/b.xml"})));
    // Still the one entry from the first drop: a refused drop must not reach the actions at all.
    EXPECT_EQ(actions.containers.size(), 1u);
}

TEST_F(Workbench, GridSpaceShowsTheSelectionInThePreviewPanelAndControlRRevealsIt) {
    zuv::test::TempFolder files;
    // Each of the two items gets a picture in its own colour, so a single pixel tells which one
    // the panel is showing.
    for (size_t i : {1u, 3u}) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(i == 1 ? Qt::cyan : Qt::magenta);
        const std::string file = files.file(std::to_string(i) + ".png");
        ASSERT_TRUE(picture.save(QString::fromStdString(file)));
        // static_pointer_cast makes no check at run time. It relies on modeltest::clip creating
        // nodes that are ZUVProjectPlay objects.
        std::static_pointer_cast<ZUVProjectPlay>(items[i])->setResource(file, ZUVProjectResourceImage);
    }
    ManagerWorkbenchGridView grid(project, &actions);
    grid.resize(139 * 3 + 10, 400);
    grid.show();
    project->setFocusNode(folder);
    // One panel serves the whole process, so the test has to leave it closed and without a data
    // source, or it would still refer to this local grid.
    ZUVPreviewPanel *panel = ZUVPreviewPanel::sharedPreviewPanel();
    QTest::keyClick(&grid, Qt::Key_Space); // nothing selected: nothing shows
    EXPECT_FALSE(panel->isVisible());
    // Selected against the folder's order, so that magenta coming first proves the panel follows
    // the selection and not the tiles.
    project->setInspectedNodes({items[3], items[1]});
    QTest::keyClick(&grid, Qt::Key_Space);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentController(), &grid);
    // in selection order; the zoom starts from the last selected tile's thumbnail
    ASSERT_EQ(panel->numberOfItems(), 2);
    EXPECT_EQ(panel->currentPicture().pixel(0, 0), QColor(Qt::magenta).rgb());
    const astrel::Frame thumb = grid.tiles()[3].thumbnail;
    // The tile frame is in the grid's coordinates, while the panel works in screen coordinates,
    // hence mapToGlobal.
    EXPECT_EQ(panel->currentSourceFrame(),
              QRect(grid.mapToGlobal(QPoint(int(thumb.x), int(thumb.y))), QSize(int(thumb.width), int(thumb.height))));
    // This key goes to the panel itself and steps to the next selected item. The Space below goes
    // to the grid again and closes what the first one opened.
    QTest::keyClick(panel, Qt::Key_Right);
    EXPECT_EQ(panel->currentPicture().pixel(0, 0), QColor(Qt::cyan).rgb());
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->dataSource(), nullptr);

    // Ctrl-R with one selected play: its folder opens where no file manager answers
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    zuv::guitest::OpenedURLs urls;
    QTest::keyClick(&grid, Qt::Key_R, Qt::ControlModifier); // two selected: nothing
    EXPECT_TRUE(urls.opened.empty());
    project->setInspectedNodes({items[1]});
    QTest::keyClick(&grid, Qt::Key_R, Qt::ControlModifier);
    // The opened URL is the folder that holds the picture, not the picture file.
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(files.path()))});
}

// ---- the outline and the folder list ----------------------------------------------------------------------

TEST_F(Workbench, OutlineShowsTheFocusPlaylistAndExpandsLiveContainersOnly) {
    ManagerWorkbenchController controller(project, &actions);
    WorkbenchOutlineView outline(&controller);
    controller.awakeFromNib();
    EXPECT_EQ(controller.rowCount(), 0); // no focus node
    auto nested = ZUVProjectRTContainer::realTimeFolder();
    nested->setName("nested");
    nested->insertChildNode(modeltest::clip("inner", 5));
    folder->insertChildNode(nested);
    // This container has a child too but is not a real-time folder. It shows that the kind of
    // container, not its content, decides whether a row can expand.
    auto plain = ZUVProjectContainer::create();
    plain->insertChildNode(modeltest::clip("hidden", 5));
    folder->insertChildNode(plain);
    project->setFocusNode(folder);
    // Top-level rows: the five clips, `nested` and `plain`.
    EXPECT_EQ(controller.rowCount(), 7);
    EXPECT_TRUE(controller.hasChildren(controller.indexForNode(nested.get())));
    EXPECT_FALSE(controller.hasChildren(controller.indexForNode(plain.get())));
    // The seven top-level rows and "inner". The clip called "hidden" is not counted, because its
    // container does not expand.
    EXPECT_EQ(controller.visibleItems().size(), 8u); // the nested item is shown expanded
    EXPECT_EQ(controller.statusText(), "8 items");
}

TEST_F(Workbench, LibraryPlaylistsDropBeforeTheChildAtTheIndex) {
    ManagerWorkbenchController controller(project, &actions);
    controller.awakeFromNib();
    project->setFocusNode(folder);
    struct Case {
        int index;
        ZUVProjectNode::Ptr before;
    };
    // An empty parent index stands for the focus playlist. Index 2 places the drop before
    // items[2], and -1 names no position, so it goes to the end with a null `before`.
    for (const Case &c : std::vector<Case>{{2, items[2]}, {-1, nullptr}}) {
        // Cleared each round, so the count of one below belongs to this case.
        actions.containers.clear();
        EXPECT_TRUE(controller.acceptDrop(libraryDrag({"/shows/x.xml"}), {}, c.index));
        ASSERT_EQ(actions.containers.size(), 1u);
        EXPECT_EQ(actions.containers[0].parent, folder);
        EXPECT_EQ(actions.containers[0].before, c.before) << c.index;
        EXPECT_EQ(actions.containers[0].paths, std::vector<std::string>{"/shows/x.xml"});
    }
    // onto a play, or into a locked playlist: refused
    actions.containers.clear();
    EXPECT_FALSE(controller.acceptDrop(libraryDrag({"/shows/x.xml"}), {items[0], nullptr}, -1));
    folder->setAttribute(ZUVProjectAttribute::boolAttribute(true, 0), zuvNodeContainerLockedKey);
    EXPECT_FALSE(controller.acceptDrop(libraryDrag({"/shows/x.xml"}), {}, 0));
    EXPECT_TRUE(actions.containers.empty());
}

TEST_F(Workbench, LockedItemShowsTheLockedIconInText3) {
    ManagerWorkbenchController controller(project, &actions);
    controller.awakeFromNib();
    project->setFocusNode(folder);
    const QColor text3 = ZUVGUIResources::sharedResources().colorWithName("Text3");
    const QColor text1 = ZUVGUIResources::sharedResources().colorWithName("Text1");
    const int status = controller.columnForIdentifier("6"), name = controller.columnForIdentifier("1");
    const QModelIndex row = controller.indexForNode(items[1].get());
    // unscheduled and not selected: no icon, plain text
    EXPECT_FALSE(controller.data(row.siblingAtColumn(status), Qt::DecorationRole).isValid());
    EXPECT_EQ(controller.data(row.siblingAtColumn(name), Qt::ForegroundRole).value<QColor>(), text1);
    // The bit is added to the flags already present, so the lock is the one thing that changes
    // between the two readings.
    items[1]->setFlags(items[1]->flags() | ZUVProjectNodeFlagLocked);
    const QImage locked = controller.data(row.siblingAtColumn(status), Qt::DecorationRole).value<QImage>();
    ASSERT_FALSE(locked.isNull());
    // QImage equality compares content, so the two need not share data.
    EXPECT_EQ(locked, controller.statusIcon(items[1], false));
    EXPECT_NE(locked, controller.statusIcon(items[0], true)); // the load icon differs
    EXPECT_EQ(controller.data(row.siblingAtColumn(name), Qt::ForegroundRole).value<QColor>(), text3);
    // a click on the status column goes to the key responder, others select as usual
    EXPECT_TRUE(controller.mouseDownOnColumn("6", {items[1], nullptr}, {}));
    EXPECT_FALSE(controller.mouseDownOnColumn("1", {items[1], nullptr}, {}));
}

TEST_F(Workbench, SelectingTwoFoldersClearsFocusAndSelection) {
    auto second = ZUVProjectRTContainer::realTimeFolder();
    second->setName("second");
    // Placed beside the fixture's folder, which gives the list two rows: `folder` at 0 and
    // `second` at 1.
    live->contentsContainer()->insertChildNode(second);
    ManagerFolderController folders(project, &actions);
    ZUVOutlineView view;
    folders.setOutlineView(&view);
    folders.reload();
    ASSERT_EQ(folders.rowCount(), 2);
    view.selectionModel()->select(folders.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(project->focusNode(), second);
    EXPECT_EQ(project->inspectedNodes(), ZUVProjectClient::NodeList{second});
    // Select without Clear adds to the selection, leaving both rows selected. There is one focus
    // node at most, so with two folders chosen the controller sets none.
    view.selectionModel()->select(folders.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(project->focusNode(), nullptr);
    EXPECT_TRUE(project->inspectedNodes().empty());
    // drops go onto folders, never between them
    EXPECT_FALSE(folders.canDropMimeData(nullptr, Qt::CopyAction, 1, 0, {}));
    EXPECT_TRUE(folders.canDropMimeData(nullptr, Qt::CopyAction, -1, 0, folders.index(0, 0)));
}

// ---- the panel -----------------------------------------------------------------------------------------------

class WorkbenchPanel : public Workbench {
  protected:
    // Both members are built before this body runs, so the size and the show reach a window that
    // already holds the panel. The content has to be shown for the focus and visibility checks to
    // mean anything.
    WorkbenchPanel() {
        content.resize(900, 400);
        content.show();
    }
    // The body of a destructor runs before the members are destroyed, so the panel goes while
    // `content`, `project` and `actions` still exist.
    ~WorkbenchPanel() override { panel.reset(); }
    QWidget content;
    // The initialiser passes the address of `content`, so this member has to stay declared after
    // it: members are built in order of declaration.
    std::unique_ptr<ManagerWBInterfaceController> panel =
        std::make_unique<ManagerWBInterfaceController>(project, &actions, &content);
};

TEST_F(WorkbenchPanel, SwitchingToTheGridMovesTheFocusAndStoresTheMode) {
    project->setFocusNode(folder);
    // A widget reports focus only in the active window. The window is therefore activated and the
    // pending events processed before the test relies on the outline having focus.
    content.activateWindow();
    panel->workbenchOutlineView()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(panel->workbenchOutlineView()->hasFocus());
    // Calls the control's callback directly with segment 1, the grid, without a mouse click.
    panel->zuvSegmentedControl(panel->workbenchViewButtons(), nullptr, 1, true);
    EXPECT_EQ(panel->mode(), 1u);
    // The outline had the focus and is now hidden. The focus has to move along, or key presses
    // would not reach the view on screen.
    EXPECT_TRUE(panel->workbenchGridView()->hasFocus());
    // isHidden tells whether the widget itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(panel->workbenchOutlineView()->isHidden());
    EXPECT_FALSE(panel->workbenchGridViewParent()->isHidden());
    const std::vector<std::string> sent = receivedSinceLastCall();
    // One command in all: giving the folder the focus sent nothing, and the switch stored the mode
    // once.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(zuvNodeInterfaceMode), std::string::npos);
    // a playlist stored in list mode switches the panel back when it becomes the focus
    auto other = ZUVProjectRTContainer::realTimeFolder();
    other->setAttribute(ZUVProjectAttribute::integerAttribute(0, 9), zuvNodeInterfaceMode);
    // The node is handed over directly without becoming the focus node, so the stored value alone
    // drives the switch. The second call, with mode 1, checks the other direction.
    panel->verifyFocusNodeMode(other);
    EXPECT_EQ(panel->mode(), 0u);
    other->setAttribute(ZUVProjectAttribute::integerAttribute(1, 9), zuvNodeInterfaceMode);
    panel->verifyFocusNodeMode(other);
    EXPECT_EQ(panel->mode(), 1u);
}

// The bar's segments clicked as a person clicks them: "Grid" and "List"
// switch the view, "Folders" hides and shows the folder list, "New" asks for
// a new folder.
TEST_F(WorkbenchPanel, ClicksOnTheBarsSegmentsSwitchTheViewAndWorkTheFolders) {
    zuv::guitest::ScreenshotsOnFailure pictures;
    project->setFocusNode(folder);
    ZUVSegmentedControl *view = panel->workbenchViewButtons(), *folders = panel->workbenchFolderButtons();
    ASSERT_TRUE(view->isVisible());
    // The panel starts as a list, so the click on "Grid" has something to change.
    ASSERT_EQ(panel->mode(), 0u);
    ASSERT_TRUE(clickSegment(view, "Grid"));
    EXPECT_EQ(panel->mode(), 1u);
    EXPECT_TRUE(panel->workbenchOutlineView()->isHidden());
    EXPECT_FALSE(panel->workbenchGridViewParent()->isHidden());
    ASSERT_TRUE(clickSegment(view, "List"));
    EXPECT_EQ(panel->mode(), 0u);
    EXPECT_FALSE(panel->workbenchOutlineView()->isHidden());

    ASSERT_FALSE(panel->folderOutlineView()->isHidden());
    ASSERT_TRUE(clickSegment(folders, "Folders"));
    EXPECT_TRUE(panel->folderOutlineView()->isHidden());
    // The same segment works as a toggle, so the second click must bring the list back.
    ASSERT_TRUE(clickSegment(folders, "Folders"));
    EXPECT_FALSE(panel->folderOutlineView()->isHidden());
    ASSERT_TRUE(clickSegment(folders, "New"));
    // Exactly one request, so none of the clicks on the other segments asked for a folder.
    EXPECT_EQ(actions.newFolders, 1);
}

TEST_F(WorkbenchPanel, SlidersFollowEachOtherAndZoomTheGrid) {
    // The ends of the slider's range make the grid's size easy to check: 1 gives thumbnails of 200
    // and 0 gives 50. Each slider is written once and read once, which covers the coupling in both
    // directions.
    panel->externalWorkbenchSlider()->setDoubleValue(1.0);
    EXPECT_EQ(panel->workbenchSlider()->doubleValue(), 1.0);
    EXPECT_EQ(panel->workbenchGridView()->geometry().thumbSize, 200);
    panel->workbenchSlider()->setDoubleValue(0.0);
    EXPECT_EQ(panel->externalWorkbenchSlider()->doubleValue(), 0.0);
    EXPECT_EQ(panel->workbenchGridView()->geometry().thumbSize, 50);
}

TEST_F(WorkbenchPanel, StateSavedDockedHasNoExternalFrame) {
    const int name = panel->workbenchController()->columnForIdentifier("1");
    const int codec = panel->workbenchController()->columnForIdentifier("G");
    // One column is hidden before the state is saved, so the restore has to reproduce a mixed
    // pattern and not merely show every column.
    panel->setWorkbenchColumn(panel->itemWithTag(ManagerWBInterfaceController::tagForIdentifier('G')), false);
    zuv::Value::Dictionary state = panel->saveState();
    EXPECT_EQ(state.count("externalFrame"), 0u);
    EXPECT_TRUE(state.at("docked").toBool());
    const zuv::Value::Array &columns = *state.at("columns").array();
    // Columns are saved as numbers. The digit '1' is stored as 1, and letters go on from 'A' as
    // 10, which makes 'G' 16.
    auto has = [&](int number) {
        return std::find(columns.begin(), columns.end(), zuv::Value(int64_t(number))) != columns.end();
    };
    EXPECT_TRUE(has(1));
    EXPECT_FALSE(has(16)); // 'G'
    // hide all, then restore: the saved columns come back
    panel->toggleWorkbenchColumn(panel->itemWithTag(ManagerWBInterfaceController::kHideAllColumnsTag));
    EXPECT_TRUE(panel->workbenchOutlineView()->isColumnHidden(name));
    panel->restoreState(state);
    EXPECT_FALSE(panel->workbenchOutlineView()->isColumnHidden(name));
    // The codec column was hidden when the state was saved, so a restore that simply showed all
    // columns would fail here.
    EXPECT_TRUE(panel->workbenchOutlineView()->isColumnHidden(codec));
    EXPECT_TRUE(panel->docked());
    // floating, the state keeps the window's frame
    panel->setDocked(false);
    EXPECT_FALSE(panel->docked());
    // Undocking moves the same view to another parent window, and docking moves it back into
    // `content`.
    EXPECT_EQ(panel->parentView()->parentWidget(), panel->externalWorkbench());
    EXPECT_EQ(panel->saveState().count("externalFrame"), 1u);
    panel->setDocked(true);
    EXPECT_EQ(panel->parentView()->parentWidget(), &content);
    // closing the workbench window by any means docks the panel
    panel->setDocked(false);
    // Confirms that the panel has really left `content`. Otherwise the wait below could succeed at
    // once without the close doing anything.
    ASSERT_EQ(panel->parentView()->parentWidget(), panel->externalWorkbench());
    panel->externalWorkbench()->close();
    // The view may return only after the event loop has run, so the test runs the loop until the
    // parent has changed and does not check straight after close().
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return panel->parentView()->parentWidget() == &content; }));
    // The menu action must follow as well, although the docking came from closing the window and
    // not from the action.
    EXPECT_TRUE(panel->dockAction()->isChecked());
}

} // namespace
