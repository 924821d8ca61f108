// The workbench's base offscreen: a small subclass lists playlists with their
// "v0" items and a gap row, over a project client joined to the loopback
// channel, which records the requests the drops send.
#include "views/WorkbenchController.h"

#include "preview/devices/tests/LiveShowTestSupport.h"

#include "platform/gui/ZUVFileViewer.h"
#include "platform/gui/testsupport/ZUVOpenedURLs.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QDBusConnection>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <map>
#include <mutex>

namespace {

using modeltest::TC;
using modeltest::at;
using modeltest::clip;

// A two-level outline: playlists at the top, and under each the items of its "v0" track, followed
// by a gap row when the playlist has one. An item carries either a node or a gap, and an item with
// neither stands for the root when passed in and for "no such row" when returned.
class TestWorkbench : public WorkbenchController {
  public:
    using WorkbenchController::WorkbenchController;
    std::vector<ZUVProjectContainer::Ptr> playlists;
    int alerts = 0;
    // Left unset, every row can be selected; a test sets it to refuse some.
    std::function<bool(const WorkbenchItem &)> selectable;

    void setValidateStartTime(bool validate) { validateStartTime_ = validate; }
    // The cast is unchecked, so the node must be a container. The two child methods test the
    // node's type before they come here.
    static ZUVProjectNode::Ptr videoOf(const ZUVProjectNode::Ptr &list) {
        return std::static_pointer_cast<ZUVProjectContainer>(list)->trackWithIdentifier("v0");
    }
    // Keeps one gap object per playlist, so repeated calls answer the same pointer.
    WorkbenchGap::Ptr gapFor(const ZUVProjectNode::Ptr &list) const {
        bool under = false;
        // Asked anew at each call: a playlist that has since been filled answers null here, even
        // if gaps_ still holds its earlier gap. Only the return value counts; the direction
        // written to under is not used.
        if (!std::static_pointer_cast<ZUVProjectContainer>(list)->gapIsUnder(&under)) return nullptr;
        // A reference into the map, so the assignment below also stores the new gap.
        WorkbenchGap::Ptr &gap = gaps_[list.get()];
        if (!gap) gap = WorkbenchGap::workbenchGapForContainer(list);
        return gap;
    }
    // Must agree with numberOfChildrenOfItem on which indexes exist. A negative index turns into a
    // huge size_t and so ends as an empty item, like one past the end.
    WorkbenchItem childOfItem(int index, const WorkbenchItem &item) const override {
        if (!item) return size_t(index) < playlists.size() ? WorkbenchItem{playlists[size_t(index)], nullptr} : WorkbenchItem{};
        if (!item.node || item.node->type() != ZUVProjectNodeTypeContainer) return {};
        const ZUVProjectNode::Ptr video = videoOf(item.node);
        if (size_t(index) < video->childNodeCount()) return {video->childNode(size_t(index)), nullptr};
        // The gap row sits directly behind the last item: with one clip, index 0 is the clip, 1
        // the gap, and 2 gives an empty item.
        return {nullptr, size_t(index) == video->childNodeCount() ? gapFor(item.node) : nullptr};
    }
    int numberOfChildrenOfItem(const WorkbenchItem &item) const override {
        if (!item) return int(playlists.size());
        if (!item.node || item.node->type() != ZUVProjectNodeTypeContainer) return 0;
        return int(videoOf(item.node)->childNodeCount()) + (gapFor(item.node) ? 1 : 0);
    }
    bool shouldSelectItem(const WorkbenchItem &item) const override { return !selectable || selectable(item); }
    // Only a playlist takes drops. Plays, gap rows and the root answer null.
    ZUVProjectNode::Ptr droppingContainerFromItem(const WorkbenchItem &item) const override {
        return item.node && item.node->type() == ZUVProjectNodeTypeContainer ? item.node : nullptr;
    }
    // Items go into the video track, not into the playlist node itself. A negative index leaves
    // before null, which means no item to insert in front of.
    void setParentInsertBefore(ZUVProjectNode::Ptr &parent, ZUVProjectNode::Ptr &before, const ZUVProjectNode::Ptr &,
                               const ZUVProjectNode::Ptr &container, int index, ZUVProjectAttributeReader *,
                               ZUVProjectClient::NodeList *) override {
        parent = videoOf(container);
        before = index < 0 ? nullptr : parent->childNode(size_t(index));
    }
    // Counts the alert, so a test can check that it was asked for without a dialog coming up.
    void showInsertPastAlert() override { ++alerts; }

  private:
    // Mutable because the const child methods fill it through gapFor. The keys are plain addresses
    // and keep nothing alive; the playlists vector holds the nodes.
    mutable std::map<const ZUVProjectNode *, WorkbenchGap::Ptr> gaps_;
};

// Two playlists of 60 seconds with one clip each, shown by a controller and an outline. With both
// gap rows this gives the row numbers the tests use: 0 list, 1 early, 2 gap, 3 list, 4 late, 5
// gap.
class Workbench : public devicestest::LiveShowTest {
  protected:
    Workbench() : LiveShowTest({"v0", "g0"}) {
        // A playlist whose clip ends 10 seconds early, one whose clip runs 10 seconds over.
        for (uint32_t clipLength : {50u, 70u}) {
            // Both clips miss the length by the same amount, 60 - 50 and 70 - 60, so the two gaps
            // differ only in their direction.
            modeltest::Playlist list = modeltest::playlist("1.3.2030 10:00:00:00", 60, false);
            // Requests name nodes by their uid, as beforeId does in the move test, so the list and
            // its clip each get one.
            list.list->makeUniqueIDWithSuffix(nullptr, true);
            auto item = clip(clipLength == 50 ? "early" : "late", clipLength);
            item->makeUniqueIDWithSuffix(nullptr, false);
            list.video->insertChildNode(item, nullptr, true);
            lists.push_back(list);
            controller.playlists.push_back(list.list);
        }
        controller.awakeFromNib();
        // Emptied here so that a test's first call answers only what the test itself caused.
        receivedSinceLastCall(); // what the join sent
    }
    std::vector<modeltest::Playlist> lists;
    // The order of these members matters: the outline points to the controller, so it is built
    // after it and destroyed before it.
    TestWorkbench controller{project};
    WorkbenchOutlineView outline{&controller};
};

TEST_F(Workbench, GapRowsShowGapAndOverrunAndAreNotCounted) {
    QLabel label;
    controller.setItemsLabel(&label);
    controller.updateVisibleNodes();
    const std::vector<WorkbenchItem> rows = controller.visibleItems();
    ASSERT_EQ(rows.size(), 6u); // playlist, clip, gap twice
    for (size_t list = 0; list < 2; ++list) {
        // Three rows per playlist put the gaps at rows 2 and 5.
        const WorkbenchItem &gap = rows[list * 3 + 2];
        ASSERT_TRUE(gap.gap);
        // The same text for the gap and the overrun: the column shows the bare length, and only
        // gapUnder tells the two apart.
        EXPECT_EQ(controller.stringValue("4", gap), "00:00:10:00");
        EXPECT_EQ(controller.stringValue("1", gap), "");
        EXPECT_EQ(gap.gap->gapUnder(), list == 0);
    }
    // Six rows less the two gap rows.
    EXPECT_EQ(controller.statusText(), "4 items");
    EXPECT_EQ(label.text(), "4 items");
    // a playlist is expandable, a gap row is not
    EXPECT_TRUE(controller.hasChildren(controller.indexForNode(lists[0].list.get())));
}

// The cases run in order on the same two nodes, and an attribute once set stays set. A case
// without a key therefore reads what earlier ones left, so the "?" cases for a missing attribute
// must come before those that set it.
TEST_F(Workbench, TechnicalColumnsOfMoviesAndStills) {
    const ZUVProjectNode::Ptr movie = lists[0].video->firstChildNode();
    auto still = clip("still", 5, ZUVProjectResourceImage);
    // The attributes typed as the movie reader stores them: the format marks as indexes, the codec as an integer.
    using A = ZUVProjectAttribute;
    // Builds the index attributes for the frame rate and the aspect ratio. The table pairs index 2
    // with "25" as a frame rate but with "16:9" as an aspect ratio, and 9 and 0 are indexes that
    // show as "?".
    const auto index = [](uint32_t value) { return A::indexAttribute(value, 0xFFFFFFFFu, std::nullopt, 0); };
    struct Case {
        ZUVProjectNode::Ptr node;
        const char *key;
        A::Ptr value;
        const char *column, *shown;
    };
    const std::vector<Case> cases = {
        {movie, nullptr, nullptr, "I", "?"},
        {movie, zuvNodeFrameRateKey, index(9), "I", "?"},
        {movie, zuvNodeFrameRateKey, index(3), "I", "29.97"},
        {movie, zuvNodeFrameRateKey, index(2), "I", "25"},
        {movie, nullptr, nullptr, "G", "?"},
        {movie, zuvNodeCodecKey, A::integerAttribute(int32_t(0x61766331), 0), "G", "avc1"},
        {movie, nullptr, nullptr, "H", "?"},
        {movie, zuvNodeAspectRatioKey, index(1), "H", "4:3"},
        {movie, zuvNodeAspectRatioKey, index(2), "H", "16:9"},
        {movie, zuvNodeAspectRatioKey, index(0), "H", "?"},
        {movie, nullptr, nullptr, "J", "?"},
        {still, zuvNodeFrameRateKey, index(2), "I", ""},
        {still, nullptr, nullptr, "G", ""},
        {movie, nullptr, nullptr, "7", "Movie"},
        {still, nullptr, nullptr, "7", "Image"},
        {still, nullptr, nullptr, "K", "-"},
    };
    for (const Case &c : cases) {
        if (c.key) c.node->setAttribute(c.value, c.key);
        EXPECT_EQ(controller.stringValue(c.column, {c.node, nullptr}), c.shown)
            << c.column << " " << (c.value ? c.value->description() : "none");
    }
}

TEST_F(Workbench, MovingRowsBeforeOneOfThemselvesSendsNothing) {
    // a third and fourth item in the first playlist
    const ZUVProjectNode::Ptr video = lists[0].video;
    // Two clips of 5 seconds bring the 50 of "early" to exactly 60, so the first playlist loses
    // its gap row and c takes row 3.
    for (const char *name : {"b", "c"}) {
        auto item = clip(name, 5);
        item->makeUniqueIDWithSuffix(nullptr, false);
        video->insertChildNode(item, nullptr, true);
    }
    // The pasteboard carries row numbers, so the visible rows must be brought up to date before
    // they are dragged.
    controller.updateVisibleNodes();
    const WorkbenchItem list{lists[0].list, nullptr};
    // rows: 0 playlist, 1 early, 2 b, 3 c
    QMimeData rows;
    rows.setData(WorkbenchController::PasteboardType, WorkbenchController::rowsPasteboardData({2, 3}));
    // Child index 1 is b, one of the dragged rows. The drop counts as accepted although nothing
    // has to move, hence true together with no request.
    EXPECT_TRUE(controller.acceptDrop(rows, list, 1)); // before b: onto itself
    EXPECT_TRUE(receivedSinceLastCall().empty());
    EXPECT_TRUE(controller.acceptDrop(rows, list, 0)); // before early
    const std::vector<std::string> sent = receivedSinceLastCall();
    // Two rows travel in one request, placed before "early", the item at child index 0.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("<requestInsert"), std::string::npos);
    EXPECT_NE(sent[0].find("beforeId=\"" + video->firstChildNode()->uid() + "\""), std::string::npos);
    EXPECT_EQ(controller.alerts, 0);
    // a drop past the playlist's end, or onto a play, is refused by validation
    int index = 7;
    // The playlist has three children, so 7 lies beyond the last place to insert.
    EXPECT_EQ(controller.validateDrop(rows, list, index), Qt::IgnoreAction);
    // -1 means a drop on the playlist itself. validateDrop takes the index by reference and
    // replaces it with the place it chose.
    index = -1;
    EXPECT_EQ(controller.validateDrop(rows, list, index), Qt::MoveAction);
    EXPECT_EQ(index, 3); // retargeted to the end: the three items fill the playlist, no gap row
    // A play is no dropping container: droppingContainerFromItem answers null for it.
    EXPECT_EQ(controller.validateDrop(rows, {video->firstChildNode(), nullptr}, index), Qt::IgnoreAction);
}

TEST_F(Workbench, RefusedInsertShowsTheAlertAndFailsTheDrop) {
    controller.setValidateStartTime(true);
    project->setFlags(project->flags() | ZUVProjectClientFlagLive);
    // The first playlist covers 10:00:00 to 10:01:00 of that day, so with the playout at noon an
    // insert before its first clip lies in the past.
    project->playoutTime()->takeValues(*at("1.3.2030 12:00:00:00"));
    QMimeData rows;
    // Row 4 is "late" from the second playlist, so this is a move between playlists.
    rows.setData(WorkbenchController::PasteboardType, WorkbenchController::rowsPasteboardData({4}));
    EXPECT_FALSE(controller.acceptDrop(rows, {lists[0].list, nullptr}, 0));
    EXPECT_EQ(controller.alerts, 1);
    EXPECT_TRUE(receivedSinceLastCall().empty());
}

TEST_F(Workbench, SelectionMovesSkipRowsTheControllerRefuses) {
    // Gap rows are refused, so a move from 1 down passes 2 and lands on 3. From 4 down only the
    // gap at 5 is left, and the selection stays where it is.
    controller.selectable = [](const WorkbenchItem &item) { return !item.gap; };
    struct Case {
        int from;
        bool down;
        int to;
    };
    // rows: 0 list, 1 early, 2 gap, 3 list, 4 late, 5 gap
    for (const Case &c : std::vector<Case>{{1, true, 3}, {4, true, 4}, {3, false, 1}, {0, false, 0}}) {
        outline.selectRows({c.from});
        c.down ? outline.selectDown() : outline.selectUp();
        EXPECT_EQ(outline.selectedRows(), std::vector<int>{c.to}) << c.from;
    }
    // the user's selection becomes the inspected nodes, keeping to the first node type
    outline.selectRows({0, 1});
    // Row 0 is a playlist and row 1 a play. The first row sets the type, so the play is left out.
    ASSERT_EQ(project->inspectedNodes().size(), 1u);
    EXPECT_EQ(project->inspectedNodes()[0], lists[0].list);
}

TEST_F(Workbench, SearchInspectsMatchingPlays) {
    // Matches "late" by a part of its name and without regard to case; clearing the search also
    // clears what it inspected.
    controller.setSearch("LAT");
    ASSERT_EQ(project->inspectedNodes().size(), 1u);
    EXPECT_EQ(project->inspectedNodes()[0]->name(), "late");
    controller.setSearch("");
    EXPECT_TRUE(project->inspectedNodes().empty());
}

TEST_F(Workbench, SpaceGivesTheSelectedPlaysToThePreviewPanelAndTakesItAway) {
    zuv::test::TempFolder folder;
    QImage picture(32, 32, QImage::Format_RGB32);
    // One plain colour, so a single pixel read back from the panel proves that this file was
    // loaded.
    picture.fill(Qt::yellow);
    const std::string file = folder.file("early.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    std::static_pointer_cast<ZUVProjectPlay>(lists[0].video->firstChildNode())->setResource(file, ZUVProjectResourceImage);
    ZUVPreviewPanel *panel = ZUVPreviewPanel::sharedPreviewPanel();
    outline.resize(400, 300);
    outline.show();
    // nothing selected: nothing to show
    QTest::keyClick(&outline, Qt::Key_Space);
    EXPECT_FALSE(panel->isVisible());
    // rows: 0 list, 1 early, 2 gap, 3 list, 4 late: only plays with files count
    outline.selectRows({0, 1, 4});
    QTest::keyClick(&outline, Qt::Key_Space);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentController(), &outline);
    // Of the three selected rows the playlist does not count, which leaves "early" and "late",
    // with "early" shown first.
    ASSERT_EQ(panel->numberOfItems(), 2);
    EXPECT_EQ(panel->currentPreviewItem(), QUrl::fromLocalFile(QString::fromStdString(file)));
    EXPECT_EQ(panel->currentPicture().pixel(0, 0), QColor(Qt::yellow).rgb());
    // the zoom starts from the first play's thumbnail cell
    const int thumbnails = controller.columnForIdentifier("0");
    ASSERT_GE(thumbnails, 0);
    // visualRect answers in the viewport's coordinates, while the panel's source frame is in
    // screen coordinates, hence the mapping below.
    const QRect cell = outline.visualRect(controller.indexForNode(lists[0].video->firstChildNode().get(), thumbnails));
    EXPECT_EQ(panel->currentSourceFrame(), QRect(outline.viewport()->mapToGlobal(cell.topLeft()), cell.size()));
    QTest::keyClick(&outline, Qt::Key_Space);
    EXPECT_FALSE(panel->isVisible());
    // The panel is shared and can outlive this outline, so closing must also drop its pointer to
    // it.
    EXPECT_EQ(panel->dataSource(), nullptr);
    EXPECT_TRUE(outline.selectedRows() == (std::vector<int>{0, 1, 4}));
}

TEST_F(Workbench, TheDragImageAlwaysHoldsTheThumbnailColumn) {
    outline.resize(600, 300);
    outline.show();
    const int thumbnails = controller.columnForIdentifier("0");
    ASSERT_GE(thumbnails, 0);
    const int rowHeight = outline.visualRect(outline.indexForRow(1)).height();
    // Rows 1 and 4 are not neighbours, yet the image is two rows high: the rows between them leave
    // no space.
    const QImage shown = outline.dragImageForRows({1, 4});
    EXPECT_EQ(shown.height(), 2 * rowHeight);
    outline.setColumnHidden(thumbnails, true);
    const QImage hidden = outline.dragImageForRows({1, 4});
    EXPECT_EQ(hidden.height(), 2 * rowHeight);
    EXPECT_EQ(hidden.width(), std::min(outline.viewport()->width(), outline.header()->length()) + outline.columnWidth(thumbnails));
}

// The desktop's file manager on a private session bus: it answers ShowItems
// on a thread of its own and records what it was asked.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
  public:
    // Guards shown, which the slot fills on the manager's thread while the test reads it from its
    // own.
    std::mutex lock;
    QStringList shown;
  public slots:
    // The slot's name and parameters form the D-Bus method: a list of URIs and a startup id, which
    // is ignored here. Renaming it or changing its types would stop calls from reaching it.
    void ShowItems(const QStringList &uris, const QString &) {
        std::lock_guard guard(lock);
        shown += uris;
    }
};

TEST_F(Workbench, ControlRRevealsTheFileInTheFileManagerElseOpensItsFolder) {
#if defined(__SANITIZE_THREAD__)
    // The private bus daemon is started from this process, which has threads
    // by now; ThreadSanitizer ends such a child as soon as it starts one.
    GTEST_SKIP() << "a bus daemon started from a threaded process cannot run under ThreadSanitizer";
#endif
    QProcess bus;
    // --nofork keeps the daemon as the direct child, so that kill at the end reaches it.
    // --print-address=1 writes the bus address to standard output, where it is read below.
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Applies to the whole process, so the test sets it back to empty at its end.
    zuv::gui::setFileViewerBusAddress(address.toStdString());
    zuv::guitest::OpenedURLs urls;

    zuv::test::TempFolder folder;
    // The space in the name matters: the file manager must receive it as %20, which the fully
    // encoded URL below checks.
    const std::string file = folder.file("late clip.mov");
    std::static_pointer_cast<ZUVProjectPlay>(lists[1].video->firstChildNode())->setResource(file, ZUVProjectResourceMovie);
    outline.selectRows({4});
    // no file manager on the bus: the folder opens
    QTest::keyClick(&outline, Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened[0], QUrl::fromLocalFile(QString::fromStdString(folder.path())));

    QThread managerThread;
    FileManagerStandIn manager;
    // Qt runs an exported slot in the thread its object lives in. On the test's thread the call
    // could not be answered while the key press is still being handled there.
    manager.moveToThread(&managerThread);
    managerThread.start();
    QDBusConnection desktop = QDBusConnection::connectToBus(address, "desktop");
    // From here on the name has an owner on the bus, so the same key now reaches the manager
    // instead of the fallback.
    ASSERT_TRUE(desktop.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(desktop.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    QTest::keyClick(&outline, Qt::Key_R, Qt::ControlModifier);
    {
        std::lock_guard guard(manager.lock);
        EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded)});
    }
    // Still the one URL from the first key press: a successful reveal does not open the folder as
    // well.
    EXPECT_EQ(urls.opened.size(), 1);
    // a row that is no play reveals nothing
    outline.selectRows({3});
    QTest::keyClick(&outline, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(manager.shown.size(), 1);
    EXPECT_EQ(urls.opened.size(), 1);

    // The object leaves the bus first, so no new call is passed to it. The thread must then have
    // finished before the locals go, since destroying a running QThread ends the program.
    desktop.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("desktop");
    managerThread.quit();
    managerThread.wait();
    zuv::gui::setFileViewerBusAddress("");
    bus.kill();
    // Waits for the killed daemon to end before its QProcess is destroyed.
    bus.waitForFinished();
}

} // namespace

#include "WorkbenchControllerTests.moc"
