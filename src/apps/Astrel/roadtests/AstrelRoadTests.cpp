/*
 * Takes the controller through operator steps on a live channel and checks what comes back: the
 * window's project mirror, the states the engine reports and the pictures in the panes. A test
 * joins the channel first, in one call or in separate steps when a setting has to go in between,
 * and then asks HasFatalFailure, because an ASSERT inside a helper leaves just that helper. It
 * acts through the window, its views or the project client and polls with runUntil, since answers
 * arrive while Qt's events and the main run loop turn. Uids link the stages: a queued clip has a
 * schedule entry with a uid of its own, and the engine reports that uid as playing. Where a
 * request must go out once, a later change serves as the marker that all earlier answers are in.
 */
#include "apps/Astrel/roadtests/AstrelRoad.h"
#include "apps/Astrel/ImportEdgeController.h"
#include "apps/Astrel/testsupport/ImportEdgeTesting.h"
#include "views/InspectorController.h"
#include "apps/Astrel/ManagerWBInterfaceController.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "apps/Astrel/TemplateChooserController.h"
#include "apps/ZUVDemoChannel/tests/GraphicRoad.h"
#include "views/testsupport/LibraryRows.h"
#include "views/PlayoutPreviewView.h"
#include "guikit/ZUVButton.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "model/ZUVProjectRTNode.h"
#include "model/ZUVProjectResource.h"
#include "preview/ZUVScriptGraphic.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using astrelroad::AstrelRoad;
using astrelroad::StandardSetting;
using astrelroad::runUntil;

TEST_F(AstrelRoad, JoinsTheLiveChannelAndReturnsToThePanelWithTheReason) {
    joinLiveChannel();
    ASSERT_FALSE(HasFatalFailure());
    // The checks after logOut have no runUntil, so the main window must be gone and the panel
    // back, with its reason, by the time the call returns.
    controller->logOut();
    EXPECT_FALSE(controller->shownMainWindow());
    EXPECT_EQ(CommonWindowController::sharedWindowController(), nullptr);
    ASSERT_NE(controller->connectController(), nullptr);
    EXPECT_TRUE(controller->connectController()->connectPanel().window()->isVisible());
    EXPECT_EQ(panelStatus(), "User logged out");

    // The second login goes through the same controller and panel, which shows that a logout
    // leaves both usable. It also gives the next step a live session to lose.
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    // Nothing tells the controller that the server has ended; it has to notice the lost connection
    // itself. That takes time, so this return to the panel is waited for, unlike the one after
    // logOut.
    dravik.end();
    ASSERT_TRUE(runUntil([&] { return !controller->shownMainWindow(); }, kStartupSeconds));
    EXPECT_EQ(panelStatus(), "Connection to dravik lost, please re-try");
    EXPECT_TRUE(controller->connectController()->connectPanel().window()->isVisible());
}

TEST_F(AstrelRoad, AShowSavedNewAndOpenedAgainOnTheLiveChannel) {
    joinLiveChannel();
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    // logIn waits for the project client's format, not for the live container. The lambda below
    // dereferences the container, so it has to be there first.
    ASSERT_TRUE(runUntil([&] { return window->projectClient()->realTimeContainer() != nullptr; }, kStartupSeconds));
    // The window's mirror changes only with the channel's answers: it shows what Dravik's live folder holds.
    auto folderOf = [&](const std::string &name) -> std::string {
        // The first folder of the name wins, and an empty string means that there is none, so the
        // waits can use emptiness as "not there yet".
        for (const auto &node : window->projectClient()->realTimeContainer()->contentsContainer()->childNodes())
            if (node->name() == name) return node->uid();
        return std::string();
    };

    auto folder = ZUVProjectRTContainer::realTimeFolder();
    folder->setName("Morning Block");
    window->projectClient()->requestInsertNode(
        folder, window->projectClient()->realTimeContainer()->contentsContainer(), nullptr, false, false);
    // The uid is read from the mirror's node once the channel has answered, not from the local
    // folder that was sent with the request.
    ASSERT_TRUE(runUntil([&] { return !folderOf("Morning Block").empty(); }, kStartupSeconds));
    const std::string uid = folderOf("Morning Block");
    // Compares the uid and not just the name. After newDocument the lookup gives an empty string,
    // which differs from uid; after the reopening it matches only if the saved file kept the
    // folder's identity.
    auto onChannel = [&](const std::string &id) { return folderOf("Morning Block") == id; };

    // The local variable folder hides the fixture's temporary folder, hence the explicit this.
    const std::string path = this->folder.file("Morning.xml");
    window->setDocumentPath(path);
    // The path is set beforehand, so the save knows its file. The file is looked for straight
    // after the call, which means that saving must be finished when saveDocument returns.
    window->saveDocument();
    ASSERT_TRUE(std::filesystem::exists(path));

    // The answer is arranged before the call that raises the question: a modal question holds up
    // its caller, so a press arranged afterwards would come too late.
    pressInNextModal("Ok");
    window->newDocument();
    EXPECT_TRUE(runUntil([&] { return !onChannel(uid); }, kStartupSeconds));
    EXPECT_EQ(window->documentPath(), std::nullopt);

    pressInNextModal("Ok");
    // The return value covers the opening of the file; the folder's return is a separate matter
    // that depends on the channel, so it gets its own wait.
    EXPECT_TRUE(window->openDocumentWithPath(path));
    EXPECT_TRUE(runUntil([&] { return onChannel(uid); }, kStartupSeconds));
    EXPECT_EQ(window->documentPath(), path);
}

TEST_F(AstrelRoad, ALibraryClipDoubleClickedIntoTheFocusedFolderPlaysOnTheEngine) {
    joinLiveChannel();
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();
    ASSERT_TRUE(runUntil([&] { return project->realTimeContainer() != nullptr; }, kStartupSeconds));
    // The container is fetched again at each use, so the checks read what the mirror holds at that
    // moment and not a pointer taken earlier.
    auto live = [&] { return project->realTimeContainer(); };
    auto folderNamed = [&](const std::string &name) -> ZUVProjectNode::Ptr {
        for (const auto &node : live()->contentsContainer()->childNodes())
            if (node->name() == name) return node;
        return nullptr;
    };
    auto folder = ZUVProjectRTContainer::realTimeFolder();
    folder->setName("Clips");
    project->requestInsertNode(folder, live()->contentsContainer(), nullptr, false, false);
    ASSERT_TRUE(runUntil([&] { return folderNamed("Clips") != nullptr; }, kStartupSeconds));

    // The clip, double-clicked in the library, lands in the focused folder on Dravik.
    project->setFocusNode(folderNamed("Clips"));
    window->doubleClickedLibraryItem({clips.front()});
    // folderNamed can return null, but the wait above has already seen the folder, so its result
    // is dereferenced here without a check.
    ASSERT_TRUE(runUntil([&] { return folderNamed("Clips")->childNodeCount() == 1; }, kStartupSeconds))
        << "the clip was not inserted";
    const ZUVProjectNode::Ptr item = folderNamed("Clips")->firstChildNode();
    // The node's name leaves out the file's extension: the library lists the same clip as
    // clip.mov.
    EXPECT_EQ(item->name(), "clip");

    // Double-clicked in the workbench with the load action: next on v0; then played until Cendro plays it.
    zuv::UserDefaults::standard().set("workbenchDoubleClickAction", zuv::Value(1));
    // The workbench's action comes from the standard defaults, so the setting has to be in place
    // before the double click.
    window->doubleClickedNode(item);
    ASSERT_TRUE(runUntil([&] { return live()->statusForNode(*item) == ZUVLiveNodeStatusNext; }, kStartupSeconds))
        << "the clip was not loaded";
    // The engine reports the uid of the schedule entry, not that of the clip's node in the folder.
    // The entry can be dereferenced because the wait above saw the clip as next.
    const std::string entry = live()->scheduledNodeForNode(*item)->uid();
    // The press is handed over as a function because it may have to be repeated: one that reaches
    // the engine before the loaded entry does is dropped.
    EXPECT_TRUE(playUntilPlaying(window, *item, entry, [&] { window->keysResponder()->playTrack("v0"); }))
        << "the engine did not report the clip's entry playing";
    zuv::UserDefaults::standard().remove("workbenchDoubleClickAction");
}

TEST_F(AstrelRoad, AClipDroppedOnAWorkbenchFolderIsInsertedPreviewedAndPlayedByItsDoubleClick) {
    joinLiveChannel();
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();
    const ZUVProjectNode::Ptr folder = makeLiveFolder(window, "Drops");
    // makeLiveFolder returns the mirror's own node, so its child count below grows when the
    // channel answers the drop.
    ASSERT_NE(folder, nullptr);
    ManagerWBInterfaceController *workbench = window->workbench();

    // The clip's file dragged onto the folder's row.
    ASSERT_TRUE(dropFilesOnFolder(window, folder, {clips.front()}));
    ASSERT_TRUE(runUntil([&] { return folder->childNodeCount() == 1; }, kStartupSeconds)) << "the clip was not inserted";
    const ZUVProjectNode::Ptr item = folder->firstChildNode();

    // The folder in focus, shown as the grid: the clip's tile has no glow yet.
    project->setInspectedNodes({});
    project->setFocusNode(folder);
    workbench->setMode(1, nullptr);
    ManagerWorkbenchGridView *grid = workbench->workbenchGridView();
    // The tiles are counted right after the mode change, so the grid must lay them out within
    // setMode.
    ASSERT_EQ(grid->tiles().size(), 1u);
    // Measured once and used again after the switch to the outline and back. This holds while the
    // grid keeps its single tile and its size.
    const QRect thumb = thumbnailRect(grid->tiles()[0]);
    // Each call takes a new picture of the grid and samples one point two pixels outside each side
    // of the thumbnail. All four must match the on-air colour, with the red, green and blue
    // differences adding up to 48 at most: 20 + 15 + 10 passes, 20 + 20 + 10 does not.
    const auto glowShows = [&] { return onAirGlowAround(grid->grab().toImage(), thumb); };
    EXPECT_FALSE(glowShows());

    // The outline shows the clip; Space previews its poster frame from the metadata child.
    workbench->setMode(0, nullptr);
    WorkbenchOutlineView *outline = workbench->workbenchOutlineView();
    // Hides the fixture's controller of the same name; up to the end of this test the name means
    // the workbench's controller.
    ManagerWorkbenchController *controller = workbench->workbenchController();
    // The outline may take up the inserted clip later than the mirror does, so the row is waited
    // for before its index is taken for scrolling, selecting and clicking.
    ASSERT_TRUE(runUntil([&] { return controller->indexForNode(item.get(), 0).isValid(); }, kStartupSeconds));
    const QModelIndex itemRow = controller->indexForNode(item.get(), controller->columnForIdentifier("1"));
    outline->scrollTo(itemRow);
    // Space acts on the selection, so the row is selected before the key is sent.
    outline->selectRows({outline->rowForIndex(itemRow)});
    QTest::keyClick(outline, Qt::Key_Space);
    ZUVPreviewPanel *panel = ZUVPreviewPanel::sharedPreviewPanel();
    // The panel must be open as soon as the key has been handled, whereas its picture comes from
    // another process and is waited for below.
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentPreviewItem(), QUrl::fromLocalFile(QString::fromStdString(clips.front())));
    EXPECT_TRUE(runUntil([&] { return !panel->currentPicture().isNull(); }, kStartupSeconds))
        << "no poster frame came from the metadata child";
    panel->performClose();

    // Double-clicked with the play action: Cendro plays it, and the grid's tile of the playing clip glows on air.
    ASSERT_TRUE(playByDoubleClick(window, item, [&] {
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // outline itself. playByDoubleClick calls this while its play setting is in force.
        QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(itemRow).center());
    }));
    workbench->setMode(1, nullptr);
    // No wait is needed: playByDoubleClick succeeds only after the mirror shows the clip as
    // playing. The same check was false before, so the glow comes from the playing.
    EXPECT_TRUE(glowShows());
}

TEST_F(AstrelRoad, TheLibraryListsTheChannelsClipsAndItsDoubleClickInsertsTheWholeClipOnDravik) {
    joinLiveChannel();
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();
    LibraryController *library = window->library();
    LibraryOutlineView *outline = window->libraryView();
    ASSERT_TRUE(library && outline);

    // The channel's video repository, its clip's row with the metadata child's columns.
    const auto column = [&](const char *name) {
        const auto &all = LibraryController::allColumns();
        // The position in the list is the column number. A name that is not in the list gives the
        // list's size, one past the last column.
        return int(std::find(all.begin(), all.end(), name) - all.begin());
    };
    // The video tab's folders: the program's "Control" folder, then the channel's repository.
    const auto clipRow = [&](int column) {
        // Until both top rows are there and the repository holds exactly one clip, the result is
        // an invalid index. The index is worked out anew on each call, because rows still arrive
        // and a QModelIndex should not be kept across such changes.
        if (library->rowCount() != 2) return QModelIndex();
        const QModelIndex repository = library->index(1, 0);
        return library->rowCount(repository) == 1 ? library->index(0, column, repository) : QModelIndex();
    };
    // A row that is not there and a cell that is not filled both read as an empty string, so a
    // wait can poll this without asserting on the index.
    const auto cell = [&](const char *name) {
        const QModelIndex at = clipRow(column(name));
        return at.isValid() ? at.data().toString().toStdString() : std::string();
    };
    // The name can show before the metadata does. The frame rate therefore stands for the
    // metadata's arrival, and the cells below are read once, without waits of their own.
    ASSERT_TRUE(runUntil([&] { return cell("name") == "clip.mov" && !cell("fps").empty(); }, kStartupSeconds))
        << "rows " << library->rowCount() << ", name " << cell("name");
    EXPECT_EQ(library->index(0, 0).data().toString(), "Control");
    EXPECT_EQ(cell("length"), "00:00:02:00");
    EXPECT_EQ(cell("resolution"), "180x144");
    EXPECT_EQ(cell("fps"), "25");
    EXPECT_FALSE(cell("codec").empty());
    EXPECT_FALSE(cell("sizeOfFile").empty());

    // Double-clicked with a live folder focused: the whole clip lands there on Dravik.
    const ZUVProjectNode::Ptr folder = makeLiveFolder(window, "Library");
    ASSERT_TRUE(folder);
    project->setFocusNode(folder);
    const QModelIndex row = clipRow(0);
    // A row under a collapsed parent has no visible rectangle, so the repository is expanded and
    // the row scrolled into view before its centre is taken.
    outline->expand(row.parent());
    outline->scrollTo(row);
    const QPoint at = outline->visualRect(row).center();
    // The full sequence of a real double click: press, release, double-click event, release. The
    // view thus sees the first click as well as the second.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event, so a release passes NoButton while
        // the presses pass the left button as held.
        QMouseEvent event(type, at, outline->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(outline->viewport(), &event);
    }
    ASSERT_TRUE(runUntil([&] { return folder->childNodeCount() == 1; }, kStartupSeconds)) << "nothing was inserted";
    const ZUVProjectNode::Ptr item = folder->firstChildNode();
    EXPECT_EQ(item->name(), "clip");
    // Returns -1 for a timecode that is not set, which keeps it apart from frame 0, a valid in
    // point.
    const auto frames = [&](const char *key) {
        const ZUVProjectTimecode::Ptr value = item->timecodeForKey(key);
        return value ? int64_t(value->framesSinceMidnight()) : -1;
    };
    EXPECT_EQ(frames(zuvNodeInPointKey), 0);
    // The out point is the last frame included. The clip was requested with a length of 2 seconds,
    // which at 25 frames a second makes 50 frames, numbered 0 to 49, so the duration is 49 - 0 + 1
    // = 50.
    EXPECT_EQ(frames(zuvNodeOutPointKey), 49);
    EXPECT_EQ(frames(zuvNodeDurationKey), 50);
}

TEST_F(AstrelRoad, TheEnginesProxyPicturesReachTheOnAirPane) {
    // The true selects the proxy pictures as the pane's source. The helper sets this before it
    // logs in, so the window finds the setting when it opens.
    joinLiveChannelOf({{"bars", "smptebars", 30}}, true);
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    ProxyPreviewView *preview = window->proxyPreview();
    ASSERT_TRUE(window->wantsProxyPreview());
    // With no frame before the clip is played, a frame seen later must have come in after this
    // point.
    EXPECT_FALSE(preview->hasFrame());
    const std::vector<ZUVProjectNode::Ptr> items = queueClips(window, {clips.front()});
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(playUntilPlaying(window, *items[0], entryOf(window, items[0]),
                                 [&] { window->keysResponder()->playTrack("v0"); }));

    // The engine's proxy pictures, at the channel's proxy size, relayed by Dravik to the pane.
    EXPECT_TRUE(runUntil([&] { return preview->hasFrame() && preview->picture().size() == QSize(360, 202); },
                         kStartupSeconds / 4))
        << preview->picture().width() << " x " << preview->picture().height();
    // The clip's bars, as the engine plays them: the yellow and the blue of their top row.
    const auto barsShown = [&] {
        // Looks for both colours in one picture, because the flags start anew with each call: a
        // yellow in one frame and a blue in another do not add up.
        const QImage picture = preview->picture();
        if (picture.isNull()) return false;
        bool yellow = false, blue = false;
        // Samples one line at a quarter of the height, in the bars' top row. For a picture of 360
        // x 202 that is y = 50 and x = 5, 15, up to 355, so 36 points.
        for (int x = 5; x < picture.width(); x += 10) {
            const QColor c = picture.pixelColor(x, picture.height() / 4);
            // Wide limits instead of exact values, since scaling and coding shift the colours: a
            // pixel of 190, 188, 12 counts as yellow, and a grey of 190, 190, 190 does not,
            // because its blue is too high.
            yellow = yellow || (c.red() > 150 && c.green() > 150 && c.blue() < 60);
            blue = blue || (c.blue() > 150 && c.red() < 60 && c.green() < 60);
        }
        return yellow && blue;
    };
    EXPECT_TRUE(runUntil(barsShown, kStartupSeconds / 4)) << "the bars' colours in the on-air pane";
}

TEST_F(AstrelRoad, TheTimelinesDragReordersTheQueueAndItsPlayButtonStartsTheFirst) {
    startLiveChannel({{"first", "testsrc2", 2}, {"second", "rgbtestsrc", 2}});
    ASSERT_FALSE(HasFatalFailure());
    startAstrel();
    ASSERT_FALSE(HasFatalFailure());
    // The setting lives as long as this object, so it covers both the queueing and the playing.
    // The last wait relies on it: the first clip has to follow the second with no further press.
    const StandardSetting playNext("defaultMovieNextAction", zuv::Value(1));
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();
    const std::vector<ZUVProjectNode::Ptr> items = queueClips(window, clips);
    ASSERT_EQ(items.size(), 2u);
    const ZUVProjectNode::Ptr first = items[0], second = items[1];
    // Taken before the drag and used after it: the move has to change the order of the entries and
    // leave their uids as they are.
    const std::string firstEntry = entryOf(window, first), secondEntry = entryOf(window, second);

    // The second entry dragged onto the first, as a drag begun on the timeline goes.
    ManagerTimeline *timeline = window->timeline();
    // No system drag runs here. The timeline's own steps are called in the order in which a drag
    // needs them: what is dragged, its track, the allowed tracks, the kind of drag, then the
    // pointer's position and the drop.
    project->setInspectedNodes({second});
    timeline->setDraggingTrack("v0");
    timeline->setDraggingTracksAllowed({"v0"});
    timeline->prepareForInternalDraggingOfType(ProjectTimelineHorizontalView::DragVideoPlays, false);
    // The first entry starts at the schedule time (the mirror may not know the clips' lengths yet).
    const double x = timeline->timecodeToScreenPosition(*project->scheduleTime(), false, false);
    // Working out the pointer's position also sets insertBefore, which the next assertions read.
    // The returned action tells whether a drop would be taken there.
    ASSERT_EQ(timeline->updateDraggingNodeFromPosition({x, 10}), Qt::MoveAction);
    // Null times occur while the mirror does not yet know a clip's length, so the failure message
    // prints "none" for them.
    const auto describe = [](const ZUVProjectTimecode::Ptr &time) { return time ? time->description() : "none"; };
    ASSERT_TRUE(timeline->insertBefore())
        << "first starts " << describe(first->startTime()) << ", schedule time " << describe(project->scheduleTime())
        << ", pointer at " << describe(timeline->screenXPositionToTimecode(x, false, nullptr)) << ", dragging "
        << timeline->draggingNodes().size() << ", width " << timeline->width() << ", schedule " << [&] {
               // Builds the schedule's text for the failure message. Streamed operands of an
               // assertion are evaluated only when it fails, so a passing run does not walk the
               // schedule.
               std::string text;
               for (const auto &node : project->realTimeContainer()->scheduleContainer()->childNodes()) {
                   const auto *entry = dynamic_cast<const ZUVProjectRTNode *>(node.get());
                   // A schedule entry refers to its clip by id, so the clip is looked up in the
                   // contents to get its times.
                   const auto item = entry ? project->realTimeContainer()->contentsContainer()->findNodeWithId(
                                                 entry->referenceNode())
                                           : nullptr;
                   // One word per entry, track:duration/start. An entry on v0 whose clip is not
                   // found prints as v0:missing, and a node that is no schedule entry as
                   // ?:missing.
                   text += (entry ? entry->trackIdentifier() : "?") + ":" +
                           (item ? describe(item->duration()) + "/" + describe(item->startTime()) : "missing") + " ";
               }
               return text;
           }();
    EXPECT_EQ(timeline->insertBefore()->uid(), firstEntry);
    ASSERT_TRUE(timeline->performDragOperation(nullptr));
    // Read with no wait after the drop, so the mirror must have the new order when
    // performDragOperation returns.
    EXPECT_EQ(project->realTimeContainer()->statusForNode(*second), ZUVLiveNodeStatusNext);
    // The v0 row of the side column names the new next at once.
    ProjectTimelineLiveTitles *titles = timeline->titles();
    const ZUVProjectNodePlayingContext::Ptr v0 = project->playingContextForTrack("v0");
    ASSERT_TRUE(v0);
    EXPECT_EQ(titles->stringForContext(*v0, 2), second->name());

    // The thumbnail's button of the v0 row plays the track: the second starts, then the first.
    const auto press = [&] {
        // The point is built from fixed widths that add up to 293 pixels from the left edge; the
        // titles view is asked only for the row's height position. If the columns of that view
        // change, this sum has to change with them.
        const QPointF thumbnail(1 + 47 + 1 + 88 + 1 + 124 + 1 + 30, titles->rowForTrack("v0").center().y());
        QMouseEvent click(QEvent::MouseButtonPress, thumbnail, titles->mapToGlobal(thumbnail), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The press is sent alone, with no release, so the button has to act on the press.
        QApplication::sendEvent(titles, &click);
    };
    // An empty rectangle would still give a centre, and the press would then miss the row without
    // a word; this makes it a clear failure.
    ASSERT_FALSE(titles->rowForTrack("v0").isEmpty());
    // Presses are repeated only while the second clip is still next. Once its status has moved on,
    // another press could act on the clip after it.
    ASSERT_TRUE(playUntilPlaying(window, *second, secondEntry, press)) << "the Play button did not start the second clip";
    // Nothing is pressed from here on, so this passes only if the schedule goes on by itself.
    ASSERT_TRUE(runUntil([&] { return reported("playingNode", firstEntry); }, kStartupSeconds / 4))
        << "the first clip did not follow";
    std::vector<std::string> order;
    // The client keeps the reported states in sequence, and repeats of one entry in a row are
    // folded: second, second, first gives second, first. A return to the second would add a third
    // element and fail the comparison.
    for (const zuv::demo::NodeState &state : client->states())
        if (state.state == "playingNode" && (state.id == firstEntry || state.id == secondEntry) &&
            (order.empty() || order.back() != state.id))
            order.push_back(state.id);
    EXPECT_EQ(order, (std::vector<std::string>{secondEntry, firstEntry}));
}

namespace {

// Counts the attribute events of one node under one key.
struct AttributeEvents : ZUVProjectEventObserver {
    // The observer holds the node itself, which keeps it alive for as long as events are counted.
    AttributeEvents(ZUVProjectNode::Ptr node, std::string key) : node(std::move(node)), key(std::move(key)) {}
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        // Nodes are compared as pointers, so an event counts only for this very object; the same
        // item in another client's mirror has a different one. The key keeps other attributes of
        // the item out, such as the fade set at the end of the volume test.
        if (event.type() == ZUVProjectEventAttributeChanged && event.node() == node && event.string() == key) ++count;
    }
    ZUVProjectNode::Ptr node;
    std::string key;
    int count = 0;
};

} // namespace

TEST_F(AstrelRoad, TheInspectorsVolumeOfAQueuedClipGoesToTheChannelOnce) {
    joinLiveChannel();
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();
    const std::vector<ZUVProjectNode::Ptr> items = queueClips(window, {clips.front()});
    ASSERT_EQ(items.size(), 1u);
    const ZUVProjectNode::Ptr item = items[0];
    ASSERT_NE(item->attributeForKey("zuvVolume"), nullptr);
    // The other operator's mirror of the same item, in the live container it asks for.
    if (!client->project()->realTimeContainer()) client->project()->requestRealTimeContainer(nullptr);
    // A second client's copy of the item. Seeing the new value there shows that the change went
    // through the channel and was not merely applied in this window.
    ZUVProjectNode::Ptr other;
    // The assignment inside the condition keeps the node that ended the wait, so it need not be
    // looked up again.
    ASSERT_TRUE(runUntil([&] { return (other = client->project()->findNodeWithId(item->uid())) != nullptr; },
                         kStartupSeconds / 4));

    project->setInspectedNodes({item});
    // The inspector's item is fetched after the clip is inspected, because the inspector shows the
    // attributes of the inspected nodes.
    InspectorItem *volume = window->inspector()->itemForAttributeWithKey("zuvVolume");
    ASSERT_NE(volume, nullptr);
    auto *field = qobject_cast<ZUVTextField *>(volume->control());
    ASSERT_NE(field, nullptr);
    ASSERT_FALSE(volume->readOnly()) << "a queued item lies ahead";
    const double before = item->attributeForKey("zuvVolume")->doubleValue();
    // The new value must differ from the old one, or the change could not be seen: a clip at 0.5
    // gets 0.25, any other gets 0.5. Both are exact in binary, so they can be compared with ==
    // after the trip through text and channel.
    const double wanted = before == 0.5 ? 0.25 : 0.5;
    // Registered after the clip has been queued and just before the typing, so the attribute
    // changes of the loading are not counted.
    auto events = std::make_shared<AttributeEvents>(item, "zuvVolume");
    ZUVProjectEvent::registerForEvents(events, ZUVProjectEventCategoryAttributes);

    // The selection makes the typed digits replace the old text instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, QString::number(wanted));
    QTest::keyClick(field, Qt::Key_Return);
    // No runUntil lies between the Return and this check, so the value read is the one from before
    // the channel's answer. A window that changed its own copy at once would fail here.
    EXPECT_EQ(item->attributeForKey("zuvVolume")->doubleValue(), before) << "the mirror waits for the channel";
    ASSERT_TRUE(runUntil([&] { return item->attributeForKey("zuvVolume")->doubleValue() == wanted; },
                         kStartupSeconds / 4));
    EXPECT_TRUE(runUntil([&] { return other->attributeForKey("zuvVolume")->doubleValue() == wanted; },
                         kStartupSeconds / 4));
    // A control without a slider compares the wanted value with itself and passes.
    EXPECT_DOUBLE_EQ(volume->slider() ? volume->slider()->doubleValue() : wanted, wanted);
    // A later change's answer comes after every answer to the first: the volume was answered once.
    auto fade = ZUVProjectAttribute::doubleAttribute(2, 0, 10, 0);
    project->requestChangedAttribute(*fade, "zuvFadeIn", {item}, false);
    ASSERT_TRUE(runUntil(
        [&] {
            // The attribute may be absent until the channel has answered, so it is tested for null
            // before its value is read.
            const auto answered = item->attributeForKey("zuvFadeIn");
            return answered && answered->doubleValue() == 2;
        },
        kStartupSeconds / 4));
    // By now a second answer to the volume would have arrived and been counted, so 1 means that
    // the typing and the Return together made one request.
    EXPECT_EQ(events->count, 1);
    ZUVProjectEvent::deregisterForEvents(events.get());
}

TEST_F(AstrelRoad, AnInPointMarkedInThePreviewOnALiveClipIsOneRequestToTheChannel) {
    joinLiveChannel();
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();
    const ZUVProjectNode::Ptr folder = makeLiveFolder(window, "Marks");
    ASSERT_TRUE(folder);
    project->setFocusNode(folder);
    window->doubleClickedLibraryItem({clips.front()});
    ASSERT_TRUE(runUntil([&] { return folder->childNodeCount() == 1; }, kStartupSeconds));
    const ZUVProjectNode::Ptr item = folder->firstChildNode();

    // Both observers start after the insertion, so the points which the clip brings with it do not
    // count as marks.
    auto inPoints = std::make_shared<AttributeEvents>(item, zuvNodeInPointKey);
    auto posters = std::make_shared<AttributeEvents>(item, zuvNodePosterFrameKey);
    ZUVProjectEvent::registerForEvents(inPoints, ZUVProjectEventCategoryAttributes);
    ZUVProjectEvent::registerForEvents(posters, ZUVProjectEventCategoryAttributes);
    PlayoutPreviewView *preview = window->playoutPreview();
    preview->setNode(item);
    preview->setTense(1);
    // Jogging and marking work on the previewed clip, so the preview has to be running before the
    // first jog.
    ASSERT_TRUE(preview->ensurePreviewing());
    // A point that is not set gives false, so the waits can poll this before the channel has
    // answered.
    const auto pointIs = [&](const char *key, uint32_t frames) {
        const auto point = item->timecodeForKey(key);
        return point && point->framesSinceMidnight() == frames;
    };
    // The out point first: the channel keeps an in point before it.
    preview->jogFrames(30);
    preview->markOutPoint();
    // Waits until the mirror has the out point, so that the in point is marked on a clip that
    // already has its new end.
    ASSERT_TRUE(runUntil([&] { return pointIs(zuvNodeOutPointKey, 30); }, kStartupSeconds));
    // Jogs are relative: 0 + 30 set the out point at frame 30, and 30 - 20 puts the in point at
    // frame 10.
    preview->jogFrames(-20);
    ASSERT_TRUE(preview->markInPointEnabled());
    preview->markInPoint();
    EXPECT_TRUE(runUntil([&] { return pointIs(zuvNodeInPointKey, 10); }, kStartupSeconds))
        << "the channel did not mark the in point";
    // The poster frame, marked next, comes back after every answer to the in point.
    preview->markPosterFrame();
    EXPECT_TRUE(runUntil([&] { return posters->count > 0; }, kStartupSeconds));
    // The out point was marked under its own key and does not count here; a repeated in point
    // request would have been answered before the poster frame and would give 2.
    EXPECT_EQ(inPoints->count, 1);
    ZUVProjectEvent::deregisterForEvents(inPoints.get());
    ZUVProjectEvent::deregisterForEvents(posters.get());
}

namespace {

// The import window with its file choosers and alerts answered by the test.
class RoadImporter : public ImportEdgeController {
  public:
    using ImportEdgeController::ImportEdgeController;
    // What the importer would have told the operator, in order. An empty list after the import
    // means that it raised no alert.
    std::vector<std::string> alerts;

  protected:
    // Records the text instead of opening a dialog, which would wait for an operator and halt the
    // test.
    void alert(const QString &message, const QString &informative) override {
        alerts.push_back(message.toStdString() + " | " + informative.toStdString());
    }
};

// Astrel on the live channel whose graphic repository is a folder of the test's.
class AstrelGraphicsRoad : public AstrelRoad {
  protected:
    // Joins and waits until the channel names the repository to its clients:
    // the main window, or none after a failure.
    ManagerWindowController *joinWithGraphicRepository() {
        // The folder is named and created before the join, because joining starts the channel,
        // which then has to know the repository and find it on disk.
        graphicRepository = folder.file("Graphics");
        std::filesystem::create_directories(graphicRepository);
        joinLiveChannel();
        if (HasFatalFailure()) return nullptr;
        // The login does not wait for the repositories, so their arrival is polled here. The list
        // is read again on each turn.
        const bool named = runUntil(
            [&] {
                const auto &repositories = ZUVProjectResource::graphicRepositories();
                return std::find(repositories.begin(), repositories.end(), graphicRepository) != repositories.end();
            },
            kStartupSeconds);
        // A non-fatal check, paired with the null result: the caller's ASSERT_NE is what ends the
        // test.
        EXPECT_TRUE(named) << "the channel names its graphic repository to its clients";
        return named ? ManagerWindowController::sharedManagerWindowController() : nullptr;
    }
};

} // namespace

// A designed package saved into the channel's graphic repository while
// Astrel runs: the library's Graphics tab lists it as one graphic (a package,
// not a folder to open), and the template chooser offers that repository to
// copy templates into.
TEST_F(AstrelGraphicsRoad, ADesignedPackageSavedIntoTheChannelsGraphicRepositoryIsInTheLibraryAndTheChoosersTargets) {
    ManagerWindowController *window = joinWithGraphicRepository();
    ASSERT_NE(window, nullptr);

    LibraryController *library = window->library();
    library->selectTab(LibraryController::GraphicTab);
    // The repository has to be listed before the package is saved, so that the package turns up in
    // a folder which the library already shows.
    ASSERT_TRUE(runUntil(
        [&] {
            const std::vector<std::string> listed = library->pathsForTabIndex(LibraryController::GraphicTab);
            return std::find(listed.begin(), listed.end(), graphicRepository) != listed.end();
        },
        kStartupSeconds))
        << "the library lists the repository";
    std::string error;
    // An empty path means that the package was not written; the reason is then in error, which the
    // message prints.
    ASSERT_FALSE(zuv::demo::test::saveRedPicturePackage(graphicRepository, "Red Picture", 4, &error).empty()) << error;
    // Looks the row up by name on each call, since its index may change as the library takes in
    // new files.
    const auto packageRow = [&] { return libraryRowNamed(*library, "Red Picture.composition"); };
    ASSERT_TRUE(runUntil([&] { return packageRow().isValid(); }, kStartupSeconds)) << "rows " << library->rowCount();
    EXPECT_FALSE(library->hasChildren(packageRow())) << "the package lists as a graphic, not as a folder";

    zuv::test::TempFolder templates;
    TemplateChooserController chooser(templates.path());
    QComboBox *targets = chooser.importTargetRepositoryPopup();
    // findText returns -1 when no entry matches. The chooser was given an empty template folder of
    // its own, so this target must come from the channel's repositories.
    EXPECT_NE(targets->findText(QString::fromStdString(graphicRepository)), -1)
        << "the chooser's first target: " << targets->itemText(0).toStdString();
}

TEST_F(AstrelGraphicsRoad, AnAnimationImportedIntoTheChannelsGraphicRepositoryPlaysInThePreview) {
    ZUVProjectTimecode::fps25();
    // This engine is lent by address to the importer and to the preview, so neither may use it
    // after the test's body has ended.
    zuv::test::EngineFixture plugIns;
    ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn", "ScriptedGL"}), ZUVPLUGIN_NOERR);
    ManagerWindowController *window = joinWithGraphicRepository();
    ASSERT_NE(window, nullptr);

    const std::string project = astreltest::makeEdgeProject(folder.path(), "Opener", false);
    const std::string target = graphicRepository + "/Opener.jscomposition";
    {
        RoadImporter importer(folder.file("Template Package"), &plugIns.engine);
        importer.windowDidBecomeKey();
        importer.importTargetRepositoryPopup()->setCurrentText(QString::fromStdString(graphicRepository));
        // Setting the text of a combo box that cannot be edited has no effect if no entry matches,
        // so reading it back proves that the channel's repository is among the targets.
        ASSERT_EQ(importer.importTargetRepositoryPopup()->currentText().toStdString(), graphicRepository);
        ASSERT_TRUE(importer.openPath(project)) << (importer.alerts.empty() ? "" : importer.alerts.front());
        // Asks for the movie to be turned into a still image sheet; the file logo.mov.png, checked
        // below, is its result.
        importer.movies()[0]["convertToSprite"] = true;
        importer.edgeProjectPath()->clear();
        importer.import();
        // The message reads the first alert only when the check has failed, which is when the list
        // has one.
        EXPECT_TRUE(importer.alerts.empty()) << importer.alerts.front();
    }
    // The files are checked without a wait, so import must have written them before it returns.
    ASSERT_TRUE(std::filesystem::exists(target + "/composition.js"));
    EXPECT_TRUE(std::filesystem::exists(target + "/logo.mov.png"));

    // The graphic from the channel's repository in the main window's preview.
    PlayoutPreviewView *preview = window->playoutPreview();
    // The engine is handed over before the path, because the preview needs it to run the graphic's
    // script.
    preview->setScriptPlugInEngine(&plugIns.engine);
    preview->setPath(target);
    preview->setPreviewSpeed(1);
    ASSERT_TRUE(preview->previewingZUVGFX());
    const auto stageShown = [&] {
        const QImage &picture = preview->contentPicture();
        if (picture.isNull()) return false;
        // The centre pixel has to be within 2 of 0, 128, 255 in each channel and fully opaque: 1,
        // 127, 254 passes, while the same colour at half alpha does not. An empty picture counts
        // as not shown yet.
        const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        return std::abs(centre.red() - 0) <= 2 && std::abs(centre.green() - 128) <= 2 &&
               std::abs(centre.blue() - 255) <= 2 && centre.alpha() == 255;
    };
    EXPECT_TRUE(runUntil(stageShown, kStartupSeconds));
    EXPECT_EQ(preview->zuvGfxLayer()->graphic()->errorDescription(), "");
    // The window outlives this test's body and the engine does not, so the preview is set to no
    // node before the engine goes.
    preview->setNode(nullptr);
}

// The Delete key on a queued entry selected in the timeline: after the
// operator confirms the question, Dravik takes the entry out of its schedule
// (the window's mirror follows the channel's answer) while the clip stays in
// the show, and the other entry stays queued; Edit ▸ Delete chosen from the
// menu takes the other one out the same way.
TEST_F(AstrelRoad, TheDeleteKeyAndEditDeleteTakeQueuedEntriesOutOfDraviksScheduleAfterTheQuestion) {
    startLiveChannel({{"first", "testsrc2", 2}, {"second", "rgbtestsrc", 2}});
    ASSERT_FALSE(HasFatalFailure());
    startAstrel();
    ASSERT_FALSE(HasFatalFailure());
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();
    const std::vector<ZUVProjectNode::Ptr> items = queueClips(window, clips);
    ASSERT_EQ(items.size(), 2u);
    // Both uids are taken while the entries are still queued, since entryOf gives an empty string
    // once an entry is out of the schedule.
    const std::string firstEntry = entryOf(window, items[0]), secondEntry = entryOf(window, items[1]);
    ASSERT_FALSE(secondEntry.empty());
    const ZUVProjectNode::Ptr schedule = project->realTimeContainer()->scheduleContainer();
    const ZUVProjectNode::Ptr entry = schedule->findNodeWithId(secondEntry);
    ASSERT_NE(entry, nullptr);

    QMainWindow *main = window->window();
    main->activateWindow();
    // A key press goes to the active window, so the main window has to be active before Delete is
    // pressed.
    ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == main; }, 10));
    // What a click on the entry in the timeline selects.
    project->setInspectedNodes({entry});
    int asked = 0;
    // The operator confirms the question when it shows.
    const auto confirmRemoval = [&] {
        // Arranges the answer to one question: when a widget with the Remove Items button shows,
        // the button is clicked. It is therefore called again before each deletion.
        zuv::guitest::whenShown(
            [](QWidget *shown) { return zuv::guitest::findButton("Remove Items", shown) != nullptr; },
            [&](QWidget *alert) {
                ++asked;
                std::string why;
                EXPECT_TRUE(zuv::guitest::clickButton("Remove Items", alert, &why)) << why;
            });
    };
    // Arranged before the key is pressed, because the question holds up the key's handling until
    // it is answered. For the same reason asked can be checked right after the press.
    confirmRemoval();
    zuv::guitest::pressKey(Qt::Key_Delete);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(runUntil([&] { return entryOf(window, items[1]).empty(); }, kStartupSeconds / 4))
        << "the entry is still in the channel's schedule";
    // Only the inspected entry may go; the other keeps its place under the same uid.
    EXPECT_EQ(entryOf(window, items[0]), firstEntry);
    // The entry was inspected, not the clip, so the deletion concerns the schedule and the clip
    // must still be found among the contents.
    EXPECT_NE(project->realTimeContainer()->contentsContainer()->findNodeWithId(items[1]->uid()), nullptr)
        << "the clip stays in the show";

    // Edit ▸ Delete from the menu on the other entry: the same question, then out of the schedule.
    project->setInspectedNodes({schedule->findNodeWithId(firstEntry)});
    confirmRemoval();
    std::string why;
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(main, {"Edit", "Delete"}, &why)) << why;
    // The count runs over both deletions, so 2 means that the menu asked once, as the key did.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(runUntil([&] { return entryOf(window, items[0]).empty(); }, kStartupSeconds / 4))
        << "the entry deleted from the menu is still in the channel's schedule";
    EXPECT_NE(project->realTimeContainer()->contentsContainer()->findNodeWithId(items[0]->uid()), nullptr);
}
