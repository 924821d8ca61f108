// Astrel's journey: the program's controller started in this process as its
// main starts it, its windows real windows on a virtual display of
// 1920 × 1200 under a desktop's window manager (openbox), its event loop
// running, and a live channel of Dravik and Cendro on loopback. Every key and
// click comes through the X server, as from the operator's keyboard and
// mouse; windows take the keys from a click in them, lists are scrolled by
// the wheel. The operator's day: the channel added on the connect panel's
// list page, then user and password typed, the channel picked in the panel's
// channel list and Return pressed; a folder made with the workbench's "New"
// and chosen in the folder list; three clips dragged from the library onto
// it; two loaded onto the first video track with Ctrl+F1; the second entry
// dragged before the first on the timeline, the side column naming it next;
// F1 plays it (Cendro starts it); Delete takes the other entry off the
// timeline, and in the workbench, after its question, out of the show. While
// it plays, with the third clip selected, none of the desktop's own uses of
// Alt and Ctrl loads or airs anything: Alt pressed while the pointer moves,
// Alt+drag of the window, Alt+Tab to another program and back, Alt+F and
// Escape, Alt held past the tap time, a bare Ctrl tap. The aired clip's
// as-run line once it has played out; then a bare Alt tap puts the selected
// clip on air. A setting changed in the preferences sheet and kept with OK;
// the workbench shown as a grid; File ▸ Log Out back to the connect panel
// with "User logged out", whose Quit ends the program; started again (the
// panel keeps the channel), the File menu's Quit and Ctrl+Q end it too.
#include "apps/Astrel/journey/AstrelJourney.h"

#include "apps/Astrel/ManagerTimeline.h"
#include "apps/Astrel/ManagerWorkbenchGridView.h"
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVTextLabel.h"
#include "model/ZUVProjectRTNode.h"
#include "views/ProjectTimelineTracks.h"

#include <QPointer>

namespace {

using astreljourney::AstrelJourney;
using astreljourney::isMainWindow;
using zuv::guitest::XInputDriver;

// How long a key that acts on the show takes to show on the channel: a press
// that did nothing has had its time by then.
constexpr double kActsWithinSeconds = 0.5;
// How near to a screen's edge the window manager holds a window moved past it (openbox's own setting).
constexpr int kScreenEdgeHold = 20;

// The test program's clients log through the plug-in host, set up once before its first journey.
const auto *const kHost = ::testing::AddGlobalTestEnvironment(new zuv::demo::test::HostEnvironment("astrel journey"));

} // namespace

TEST_F(AstrelJourney, AnOperatorsDayOnTheLiveChannelByTheDisplaysKeysAndMouseAlone) {
    zuv::guitest::ScreenshotsOnFailure screenshots;
    startLiveChannel({{"first", "testsrc2", 60}, {"second", "rgbtestsrc", 15}, {"third", "smptebars", 10}});
    ASSERT_FALSE(HasFatalFailure());
    startOnTheDesktop();
    ASSERT_FALSE(HasFatalFailure());

    const int ended = runProgram([&] {
        QMainWindow *main = logIn(true);
        if (!main) return;
        EXPECT_TRUE(controller->shownMainWindow());
        ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
        ASSERT_NE(window, nullptr);
        const ZUVProjectClient::Ptr project = window->projectClient();
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return project->realTimeContainer() != nullptr; }, kStartupSeconds));
        const auto live = [&] { return project->realTimeContainer(); };
        const XInputDriver::WindowId mainId = XInputDriver::windowOf(main);
        // Where the pointer rests between the steps: over the empty end of the workbench's list.
        const QPoint rest(main->width() / 2, main->height() / 2);
        // The window fills the screen it opened on.
        EXPECT_GE(main->width(), 1900);

        // ---- the library: the channel's repository opened by its row and the Right key ----
        LibraryController *library = window->library();
        LibraryOutlineView *libraryView = window->libraryView();
        ASSERT_TRUE(library && libraryView);
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return library->rowCount() == 2; }, kStartupSeconds))
            << "library folders: " << library->rowCount();
        const QModelIndex repository = library->index(1, 0);
        ASSERT_TRUE(openLibraryFolder(*window, repository));
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return QApplication::activeWindow() == main; }, 5))
            << "the main window is not active after a click in it";
        const auto &columns = LibraryController::allColumns();
        const int lengthColumn = int(std::find(columns.begin(), columns.end(), "length") - columns.begin());
        const auto clipRow = [&](const QString &name) { return libraryRow(*library, repository, name); };
        ASSERT_TRUE(zuv::guitest::runEventsUntil(
            [&] {
                return clipRow("first.mov").isValid() && clipRow("third.mov").isValid() &&
                       clipRow("first.mov").siblingAtColumn(lengthColumn).data().toString() == "00:01:00:00";
            },
            kStartupSeconds))
            << "the repository shows no clips of a minute: first "
            << clipRow("first.mov").siblingAtColumn(lengthColumn).data().toString().toStdString();

        // ---- the workbench: a new folder, chosen in the folder list ----
        ManagerWBInterfaceController *workbench = window->workbench();
        const ZUVProjectNode::Ptr contents = live()->contentsContainer();
        const ZUVProjectNode::Ptr folder = makeFolder(*window);
        ASSERT_TRUE(folder);

        // ---- the clips dragged from the library onto the folder ----
        for (const char *name : {"first.mov", "second.mov", "third.mov"})
            ASSERT_TRUE(dragOntoFolder(*window, clipRow(name), folder)) << name << " dragged onto the folder did not land in it";
        const auto itemNamed = [&](const std::string &name) {
            for (const ZUVProjectNode::Ptr &item : folder->childNodes())
                if (item->name() == name) return item;
            return ZUVProjectNode::Ptr();
        };
        const ZUVProjectNode::Ptr first = itemNamed("first"), second = itemNamed("second"), third = itemNamed("third");
        ASSERT_TRUE(first && second && third);

        // ---- each clicked in the workbench's list and loaded onto v0 with Ctrl+F1 ----
        const auto clickInList = [&](const ZUVProjectNode::Ptr &item) { return AstrelJourney::clickInList(*window, item); };
        for (const ZUVProjectNode::Ptr &item : {first, second}) {
            ASSERT_TRUE(clickInList(item)) << "a click on " << item->name().value_or("") << " in the workbench did not select it";
            hand->pressKey(Qt::Key_F1, Qt::ControlModifier);
            ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return live()->scheduledNodeForNode(*item) != nullptr; }, kStartupSeconds))
                << "Ctrl+F1 did not load " << item->name().value_or("");
            EXPECT_EQ(live()->scheduledNodeForNode(*item)->trackIdentifier(), "v0");
        }
        EXPECT_EQ(live()->statusForNode(*first), ZUVLiveNodeStatusNext);
        EXPECT_EQ(live()->statusForNode(*second), ZUVLiveNodeStatusQueued);

        // ---- the second entry dragged before the first on the timeline ----
        ManagerTimeline *timeline = window->timeline();
        const auto entryRect = [&](const ZUVProjectNode::Ptr &item) {
            QRect found;
            zuv::guitest::runEventsUntil(
                [&] {
                    for (const ProjectTimelineArea::Ptr &area : timeline->mouseAreas())
                        if (area->type() == ProjectTimelineArea::Node && area->node() == item)
                            found = timeline->toQt(area->rect()).toRect();
                    return found.isValid();
                },
                kStartupSeconds);
            return found;
        };
        const QRect firstShown = entryRect(first), secondShown = entryRect(second);
        ASSERT_TRUE(firstShown.isValid() && secondShown.isValid()) << "the timeline shows no entries of the clips";
        dragBetween(timeline, secondShown.center(), timeline,
                    QPoint(firstShown.left() + firstShown.width() / 4, firstShown.center().y()));
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return live()->statusForNode(*second) == ZUVLiveNodeStatusNext; },
                                                 kStartupSeconds))
            << "the drag on the timeline did not put the second clip first";
        const ZUVProjectNodePlayingContext::Ptr v0 = project->playingContextForTrack("v0");
        ASSERT_TRUE(v0);
        EXPECT_EQ(timeline->titles()->stringForContext(*v0, 2).value_or(""), "second")
            << "the side column does not name the new next";
        hand->saveScreenshot("AstrelJourney-1920x1200-main");

        // ---- F1 plays the next clip: Cendro starts it ----
        ASSERT_TRUE(pressUntilStarted(Qt::Key_F1, live(), *second, "second")) << "F1 did not play the next clip";
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return live()->statusForNode(*second) == ZUVLiveNodeStatusPlaying; },
                                                 kStartupSeconds / 4))
            << "the window does not show the clip playing";

        // ---- Delete: the queued entry off the timeline, then the clip out of the show after the question ----
        const QRect queued = entryRect(first);
        ASSERT_TRUE(queued.isValid());
        clickOn(timeline, queued.center());
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return project->inspectedNodes() == ZUVProjectClient::NodeList{first}; }, 5))
            << "a click on the queued entry did not select it";
        hand->pressKey(Qt::Key_Delete);
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return live()->scheduledNodeForNode(*first) == nullptr; }, kStartupSeconds))
            << "Delete left the queued entry on the timeline";
        EXPECT_EQ(live()->statusForNode(*second), ZUVLiveNodeStatusPlaying);
        ASSERT_TRUE(clickInList(first));
        int asked = 0;
        zuv::guitest::whenShown(
            [](QWidget *shown) { return zuv::guitest::findButton("Remove Items", shown) != nullptr; },
            [&](QWidget *alert) {
                ++asked;
                std::string why;
                EXPECT_TRUE(clickButton("Remove Items", alert, &why)) << why;
                // A question left open would hold the program in its modal run.
                const QPointer<QWidget> question(alert);
                if (!zuv::guitest::runEventsUntil([&] { return !question || !question->isVisible(); }, 5)) {
                    ADD_FAILURE() << "a click on \"Remove Items\" leaves the question open";
                    question->close();
                }
            });
        hand->pressKey(Qt::Key_Delete);
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return asked == 1; }, 5)) << "Delete of a clip of the show asked no question";
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return contents->findNodeWithId(first->uid()) == nullptr; }, kStartupSeconds))
            << "the clip is still in the show";

        // ---- the desktop's own uses of Alt and Ctrl put nothing on air ----
        ASSERT_TRUE(clickInList(third));
        const auto thirdActed = [&] { return live()->scheduledNodeForNode(*third) != nullptr || started("third"); };
        // The window's place after an Alt+drag by the distance, once the window manager moved it.
        const auto dragWindowWithAlt = [&](QPoint by) {
            const QPoint from = main->pos();
            hand->holdKey(Qt::Key_Alt);
            hand->drag(mainId, rest, mainId, rest + by, true);
            hand->releaseKey(Qt::Key_Alt);
            zuv::guitest::runEventsUntil([&] { return main->pos() != from; }, 5);
            return main->pos();
        };
        const struct {
            const char *what;
            std::function<void()> keys;
        } accidents[] = {
            {"a bare Alt press and release with the pointer moved during the hold",
             [&] {
                 hand->moveTo(mainId, rest);
                 hand->holdKey(Qt::Key_Alt);
                 hand->moveTo(mainId, rest + QPoint(30, -2));
                 hand->releaseKey(Qt::Key_Alt);
             }},
            {"Alt+drag of the window",
             [&] {
                 const QPoint place = main->pos();
                 EXPECT_EQ(dragWindowWithAlt(QPoint(60, 40)), place + QPoint(60, 40)) << "Alt+drag did not move the window";
                 // Back where it was, as near as the window manager's hold at the screen's edges lets it.
                 const QPoint back = dragWindowWithAlt(QPoint(-60, -40)) - place;
                 EXPECT_TRUE(std::abs(back.x()) <= kScreenEdgeHold && std::abs(back.y()) <= kScreenEdgeHold)
                     << "Alt+drag did not move the window back: " << back.x() << ", " << back.y() << " from its place";
             }},
            {"Alt+Tab to another program's window and back",
             [&] {
                 const XInputDriver::WindowId other = hand->openWindow("Another program", QRect(1400, 700, 400, 300));
                 hand->click(other);
                 EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return QApplication::activeWindow() == nullptr; }, 5))
                     << "a click on the other program's window did not take the keys from the main window";
                 // The main window activated again by a click on the clip's row.
                 EXPECT_TRUE(clickInList(third));
                 EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return QApplication::activeWindow() == main; }, 5))
                     << "a click in the main window does not activate it";
                 for (QWidget *active : {static_cast<QWidget *>(nullptr), static_cast<QWidget *>(main)}) {
                     hand->holdKey(Qt::Key_Alt);
                     hand->pressKey(Qt::Key_Tab);
                     hand->releaseKey(Qt::Key_Alt);
                     EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return QApplication::activeWindow() == active; }, 5))
                         << "Alt+Tab did not go to " << (active ? "the main window" : "the other window");
                 }
                 hand->closeWindow(other);
             }},
            {"Alt+F, the File menu closed again with Escape",
             [&] {
                 hand->pressKey(Qt::Key_F, Qt::AltModifier);
                 EXPECT_TRUE(zuv::guitest::runEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5))
                     << "Alt+F opened no menu";
                 hand->saveScreenshot("AstrelJourney-alt-f");
                 hand->pressKey(Qt::Key_Escape);
                 EXPECT_TRUE(zuv::guitest::runEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }, 5))
                     << "Escape did not close the menu";
             }},
            {"Alt held past the tap time",
             [&] {
                 hand->holdKey(Qt::Key_Alt);
                 zuv::guitest::runEventsUntil([] { return false; },
                                              zuv::UserDefaults::standard().real("keyboardTapSeconds") + 0.2);
                 hand->releaseKey(Qt::Key_Alt);
             }},
            {"a bare Ctrl tap", [&] { hand->pressKey(Qt::Key_Control); }},
        };
        for (const auto &[what, keys] : accidents) {
            keys();
            EXPECT_EQ(QApplication::activeWindow(), main) << what << " left the main window inactive";
            EXPECT_EQ(project->inspectedNodes(), ZUVProjectClient::NodeList{third}) << what << " changed the selection";
            EXPECT_FALSE(zuv::guitest::runEventsUntil(thirdActed, kActsWithinSeconds))
                << what << " put the selected clip on the timeline or on air";
        }
        EXPECT_FALSE(zuv::guitest::runEventsUntil(thirdActed, 2 * kActsWithinSeconds))
            << "the Alt and Ctrl keys of the desktop put the selected clip on the timeline or on air";
        EXPECT_EQ(live()->statusForNode(*second), ZUVLiveNodeStatusPlaying);

        // ---- the aired clip plays out: its as-run line, and the track is free ----
        zuv::demo::AsRunTail asRun(asRunFolder());
        EXPECT_TRUE(zuv::guitest::runEventsUntil(
            [&] {
                asRun.newLines();
                for (const std::string &line : asRun.allLines())
                    if (line.find("second.mov") != std::string::npos) return true;
                return false;
            },
            kStartupSeconds / 2))
            << "Cendro wrote no as-run line of the clip";
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return live()->scheduledNodeForNode(*second) == nullptr; },
                                                 kStartupSeconds / 4))
            << "the aired clip stays on the timeline";
        EXPECT_FALSE(started("first"));

        // ---- a bare Alt tap puts the selected clip on air (an entry behind another waits for F1) ----
        hand->moveTo(mainId, rest);
        hand->pressKey(Qt::Key_Alt);
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return started("third"); }, kStartupSeconds / 2))
            << "the Alt tap did not put the selected clip on air (" << (live()->scheduledNodeForNode(*third) ? "" : "not ")
            << "on the timeline); the engine's log ends:\n"
            << [] {
                   const std::string log = zuv::demo::test::engineLog();
                   return log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
               }();
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return live()->statusForNode(*third) == ZUVLiveNodeStatusPlaying; },
                                                 kStartupSeconds / 4))
            << "the window does not show the clip on air";
        hand->saveScreenshot("AstrelJourney-1920x1200-on-air");

        // ---- a setting changed in the preferences sheet and kept with OK ----
        std::string why;
        ASSERT_TRUE(chooseByClicks(main, "File", "Preferences…", &why)) << why;
        const auto isPreferences = [](QWidget *shown) {
            return shown->inherits("QDialog") && zuv::guitest::findButton("Reset Dialog Warnings", shown);
        };
        QWidget *preferences = zuv::guitest::waitForWindow(isPreferences);
        ASSERT_NE(preferences, nullptr) << "File ▸ Preferences… opened no sheet";
        EXPECT_EQ(zuv::guitest::unusableButtons(preferences), QStringList());
        ZUVCheckbox *liveLeft = nullptr;
        for (ZUVTextLabel *caption : preferences->findChildren<ZUVTextLabel *>())
            if (caption->label() == QString("Live preview on the left")) liveLeft = dynamic_cast<ZUVCheckbox *>(caption->delegate());
        ASSERT_NE(liveLeft, nullptr);
        ASSERT_FALSE(zuv::UserDefaults::standard().boolean("livePreviewLeft"));
        ASSERT_TRUE(waitUntilSettled(preferences)) << "the preferences sheet does not show";
        clickOn(liveLeft);
        zuv::guitest::runEventsUntil([] { return false; }, 0.5);
        hand->saveScreenshot("AstrelJourney-1920x1200-preferences");
        ASSERT_TRUE(clickButton("OK", preferences, &why)) << why;
        EXPECT_TRUE(zuv::guitest::waitUntilGone(isPreferences)) << "the preferences sheet stays after OK";
        EXPECT_TRUE(zuv::UserDefaults::standard().boolean("livePreviewLeft")) << "OK did not keep the setting";
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return window->liveLeft(); }, 5)) << "the window did not follow it";

        // ---- the workbench as a grid of the folder's clips ----
        const std::optional<QPoint> gridButton = segmentCenter(workbench->workbenchViewButtons(), "Grid");
        ASSERT_TRUE(gridButton);
        clickOn(workbench->workbenchViewButtons(), *gridButton);
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return workbench->mode() == 1u; }, 5));
        ManagerWorkbenchGridView *grid = workbench->workbenchGridView();
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return grid->isVisible() && grid->tiles().size() == 2; }, kStartupSeconds))
            << "the grid shows " << grid->tiles().size() << " tiles";
        zuv::guitest::runEventsUntil([] { return false; }, 1);
        hand->saveScreenshot("AstrelJourney-1920x1200-grid");

        // ---- Log Out: the connect panel with its reason; its Quit ends the program ----
        ASSERT_TRUE(chooseByClicks(main, "File", "Log Out", &why)) << why;
        EXPECT_TRUE(zuv::guitest::waitUntilGone(isMainWindow)) << "the main window stays after Log Out";
        ZUVConnectPanel *panel = nullptr;
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return (panel = shownPanel()) != nullptr; }, 10))
            << "no connect panel after Log Out";
        EXPECT_EQ(panel->status(), "User logged out");
        EXPECT_FALSE(controller->shownMainWindow());
        ASSERT_TRUE(clickButton("Quit", panel->window(), &why)) << why;
        zuv::guitest::runEventsUntil([&] { return controller->terminated(); }, 5);
    });
    EXPECT_EQ(ended, 0) << "the program did not end by the connect panel's Quit";
    EXPECT_TRUE(controller->terminated());
    zuv::UserDefaults::standard().remove("livePreviewLeft");
    ASSERT_FALSE(HasFatalFailure());

    // Started again: the channel is still on the connect panel's list; the File menu's Quit ends it, keeping the window's state.
    endProgram();
    startProgram();
    ASSERT_FALSE(HasFatalFailure());
    const int endedByMenu = runProgram([&] {
        QMainWindow *main = logIn();
        if (!main) return;
        // The File menu open on the screen, kept as a picture of the journey.
        QMenu *file = openMenuByClick(main, "File");
        ASSERT_NE(file, nullptr) << "a click on \"File\" opens no menu";
        zuv::guitest::runEventsUntil([] { return false; }, 0.5);
        EXPECT_FALSE(hand->saveScreenshot("AstrelJourney-FileMenu").isEmpty());
        const QRect fileShown = file->geometry();
        hand->pressKey(Qt::Key_Escape);
        ASSERT_TRUE(zuv::guitest::runEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }, 5));
        // The application's own Edit menu drops down from the bar as the window's File menu does, beside it.
        QMenu *edit = openMenuByClick(main, "Edit");
        ASSERT_NE(edit, nullptr) << "a click on \"Edit\" opens no menu";
        EXPECT_EQ(edit->geometry().top(), fileShown.top());
        EXPECT_GT(edit->geometry().left(), fileShown.left());
        hand->pressKey(Qt::Key_Escape);
        std::string why;
        ASSERT_TRUE(chooseByClicks(main, "File", "Quit", &why)) << why;
        zuv::guitest::runEventsUntil([&] { return controller->terminated(); }, 5);
    });
    EXPECT_EQ(endedByMenu, 0) << "the program did not end by the File menu's Quit";
    EXPECT_TRUE(controller->terminated());
    EXPECT_TRUE(zuv::UserDefaults::standard().object("windowState"));
    ASSERT_FALSE(HasFatalFailure());

    // Started again: logged in, and Ctrl+Q ends it.
    endProgram();
    startProgram();
    ASSERT_FALSE(HasFatalFailure());
    const int endedByKey = runProgram([&] {
        QMainWindow *main = logIn();
        if (!main) return;
        // The shown main window takes the keys.
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return QApplication::activeWindow() == main; }, 5));
        hand->pressKeys(QKeySequence::Quit);
        zuv::guitest::runEventsUntil([&] { return controller->terminated(); }, 5);
    });
    EXPECT_EQ(endedByKey, 0) << "the program did not end by Ctrl+Q";
    EXPECT_TRUE(controller->terminated());
}
