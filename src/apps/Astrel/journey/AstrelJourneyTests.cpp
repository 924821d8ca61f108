// Astrel's journey: the program's controller started in this process as its
// main starts it, its windows real windows on a virtual display of
// 1920 × 1200, its event loop running, and a live channel of Dravik and
// Cendro on loopback. Only keys, clicks and drags drive it, as an operator's
// day goes: the user name typed into the connect panel and Connect clicked;
// a folder made with the workbench's "New" and chosen in the folder list; two
// clips dragged from the library onto it; each clicked in the workbench and
// loaded onto the first video track with Ctrl+F1; the second entry dragged
// before the first on the timeline, the side column naming it next; F1 plays
// it (Cendro starts it); Delete takes the other entry off the timeline, and
// in the workbench, after its question, out of the show; the aired clip's
// as-run line; a setting changed in the preferences sheet and kept with OK; the
// workbench shown as a grid; File ▸ Log Out back to the connect panel with
// "User logged out", whose Quit ends the program; started again, the File
// menu's Quit and Ctrl+Q end it too.
#include "apps/Astrel/AstrelAppController.h"
#include "network/ChannelConnectBrowser.h"
#include "apps/ZUVDemoChannel/tests/OperatorRoadTest.h"
#include "network/ZUVConnectPanelChannel.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "platform/gui/testsupport/ZUVXInputDriver.h"
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "apps/Astrel/ManagerTimeline.h"
#include "apps/Astrel/ManagerWBInterfaceController.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "apps/Astrel/ManagerWorkbenchController.h"
#include "apps/Astrel/ManagerWorkbenchGridView.h"
#include "views/ProjectTimelineTracks.h"
#include "apps/Astrel/testsupport/SegmentClick.h"
#include "guikit/ZUVCheckbox.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "guikit/ZUVTextLabel.h"

#include <QMainWindow>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using zuv::demo::test::OperatorRoadTest;

// Astrel's controller with the plug-in host left as this test program set it
// up at its start (the program sets up its own at the same step).
class JourneyAppController : public AppController {
  public:
    using AppController::AppController;

  protected:
    void initPlugInHost() override {}
};

// The main window as the user tells it from the connect panel: the window with the menu bar.
bool isMainWindow(QWidget *window) {
    const auto *main = qobject_cast<QMainWindow *>(window);
    return main && main->menuWidget() && !main->menuWidget()->isHidden();
}

class AstrelJourney : public OperatorRoadTest {
  protected:
    static void SetUpTestSuite() { zuv::demo::test::HostEnvironment("astrel journey").SetUp(); }
    void releaseDevices() override {
        endProgram();
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        for (const char *key : {ChannelConnectBrowser::kFixChannelsKey, "disableSystemChecker", "windowState"})
            defaults.remove(key);
    }

    // The program's start: the channel in its preferences, the controller as main makes it.
    void startProgram() {
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        const auto channel = ZUVConnectPanelChannel::create("Demo", "127.0.0.1", channelPort, true);
        defaults.set(ChannelConnectBrowser::kFixChannelsKey,
                     zuv::Value(zuv::Value::Array{channel->dictionaryRepresentation()}));
        // The suite's support files are not installed in the test's folders.
        defaults.set("disableSystemChecker", zuv::Value(true));
        AppController::initialize(defaults);
        controller = std::make_unique<JourneyAppController>(defaults, std::vector<std::string>{});
        controller->awakeFromNib();
        ASSERT_FALSE(controller->terminated());
    }
    // What a quit leaves (a window that closed but was not taken down) goes before the next start.
    void endProgram() {
        zuv::guitest::closeMenus();
        if (CommonWindowController *window = CommonWindowController::sharedWindowController())
            window->closeAndReconnect("program ended");
        controller.reset();
        zuv::guitest::runEventsUntil([] { return false; }, 0.1);
    }
    // Runs the program's event loop with the steps as its first event, as
    // long as the program runs: the loop's result, or -1 when the steps left
    // the program running or it did not end within the time.
    int runProgram(const std::function<void()> &steps) {
        zuv::gui::Application *application = zuv::gui::Application::shared();
        QTimer::singleShot(0, application, [&] {
            steps();
            if (!controller->terminated()) QCoreApplication::exit(-1);
        });
        bool timedOut = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(-1);
        });
        watchdog.start(int(kStartupSeconds * 4 * 1000));
        const int result = application->exec();
        return timedOut ? -1 : result;
    }

    // The connect panel as the user sees it, or null.
    QWidget *shownPanel() const {
        ChannelConnectController *connect = controller->connectController();
        QWidget *panel = connect ? connect->connectPanel().window() : nullptr;
        return panel && panel->isVisible() ? panel : nullptr;
    }
    // The user name typed into the panel and Connect clicked: the main window once it shows.
    QMainWindow *logIn() {
        QWidget *panel = nullptr;
        zuv::guitest::runEventsUntil([&] { return (panel = shownPanel()) != nullptr; }, 10);
        EXPECT_NE(panel, nullptr) << "no connect panel";
        if (!panel) return nullptr;
        QWidget *user = zuv::guitest::waitForWidget("userField", panel);
        EXPECT_NE(user, nullptr) << "no user field in the panel";
        if (!user) return nullptr;
        zuv::guitest::typeInto(user, "demo");
        std::string why;
        EXPECT_TRUE(zuv::guitest::clickButton(zuv::guitest::findWidget("connectButton", panel), &why)) << why;
        auto *main = static_cast<QMainWindow *>(zuv::guitest::waitForWindow(isMainWindow, kStartupSeconds));
        EXPECT_NE(main, nullptr) << "no main window after Connect; the panel says \""
                                 << (controller->connectController()
                                         ? controller->connectController()->connectPanel().status()
                                         : std::string())
                                 << "\"";
        return main;
    }

    std::unique_ptr<JourneyAppController> controller;
};

} // namespace

TEST_F(AstrelJourney, AnOperatorsDayOnTheLiveChannelByKeysClicksAndDragsAlone) {
    zuv::guitest::ScreenshotsOnFailure screenshots;
    startLiveChannel({{"first", "testsrc2", 60}, {"second", "rgbtestsrc", 20}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    zuv::guitest::XInputDriver hand(zuv::guitest::XInputDriver::applicationDisplay());
    ASSERT_TRUE(hand.valid()) << hand.error();
    startProgram();
    ASSERT_FALSE(HasFatalFailure());

    const int ended = runProgram([&] {
        QMainWindow *main = logIn();
        if (!main) return;
        EXPECT_TRUE(controller->shownMainWindow());
        ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
        ASSERT_NE(window, nullptr);
        const ZUVProjectClient::Ptr project = window->projectClient();
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return project->realTimeContainer() != nullptr; }, kStartupSeconds));
        const auto live = [&] { return project->realTimeContainer(); };
        ASSERT_TRUE(zuv::guitest::activate(main));
        // The window fills the screen it opened on.
        EXPECT_GE(main->width(), 1900);

        // ---- the library: the channel's repository opened by its row and the Right key ----
        LibraryController *library = window->library();
        LibraryOutlineView *libraryView = window->libraryView();
        ASSERT_TRUE(library && libraryView);
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return library->rowCount() == 2; }, kStartupSeconds))
            << "library folders: " << library->rowCount();
        const QModelIndex repository = library->index(1, 0);
        zuv::guitest::click(libraryView->viewport(), libraryView->visualRect(repository).center());
        zuv::guitest::pressKey(Qt::Key_Right);
        const auto &columns = LibraryController::allColumns();
        const int lengthColumn = int(std::find(columns.begin(), columns.end(), "length") - columns.begin());
        const auto clipRow = [&](const QString &name) {
            for (int row = 0; row < library->rowCount(repository); ++row)
                if (library->index(row, 0, repository).data().toString() == name) return library->index(row, 0, repository);
            return QModelIndex();
        };
        ASSERT_TRUE(zuv::guitest::runEventsUntil(
            [&] {
                return libraryView->isExpanded(repository) && clipRow("first.mov").isValid() &&
                       clipRow("second.mov").isValid() &&
                       clipRow("first.mov").siblingAtColumn(lengthColumn).data().toString() == "00:01:00:00";
            },
            kStartupSeconds))
            << "the repository shows no clips of a minute: expanded " << libraryView->isExpanded(repository)
            << ", first " << clipRow("first.mov").siblingAtColumn(lengthColumn).data().toString().toStdString();

        // ---- the workbench: a new folder, chosen in the folder list ----
        ManagerWBInterfaceController *workbench = window->workbench();
        const ZUVProjectNode::Ptr contents = live()->contentsContainer();
        const std::vector<ZUVProjectNode::Ptr> foldersBefore = contents->childNodes();
        ASSERT_TRUE(clickSegment(workbench->workbenchFolderButtons(), "New"));
        ZUVProjectNode::Ptr folder;
        ASSERT_TRUE(zuv::guitest::runEventsUntil(
            [&] {
                for (const ZUVProjectNode::Ptr &node : contents->childNodes())
                    if (std::find(foldersBefore.begin(), foldersBefore.end(), node) == foldersBefore.end()) folder = node;
                return folder != nullptr;
            },
            kStartupSeconds))
            << "\"New\" made no folder on the channel";
        ManagerFolderController *folders = workbench->folderController();
        ZUVOutlineView *folderList = workbench->folderOutlineView();
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return folders->rowForNode(folder) >= 0; }, kStartupSeconds));
        const auto folderRow = [&] {
            const QModelIndex row = folders->index(folders->rowForNode(folder), 0);
            folderList->scrollTo(row);
            return folderList->visualRect(row).center();
        };
        zuv::guitest::click(folderList->viewport(), folderRow());
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return project->focusNode() == folder; }, 5))
            << "a click on the new folder's row did not choose it";

        // ---- two clips dragged from the library onto the folder ----
        for (const char *name : {"first.mov", "second.mov"}) {
            const size_t before = folder->childNodeCount();
            const QModelIndex row = clipRow(name);
            libraryView->scrollTo(row);
            hand.drag(zuv::guitest::XInputDriver::windowOf(libraryView),
                      libraryView->viewport()->mapTo(main, libraryView->visualRect(row).center()),
                      zuv::guitest::XInputDriver::windowOf(folderList), folderList->viewport()->mapTo(main, folderRow()));
            ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return folder->childNodeCount() == before + 1; }, kStartupSeconds))
                << name << " dragged onto the folder did not land in it";
        }
        const auto itemNamed = [&](const std::string &name) {
            for (const ZUVProjectNode::Ptr &item : folder->childNodes())
                if (item->name() == name) return item;
            return ZUVProjectNode::Ptr();
        };
        const ZUVProjectNode::Ptr first = itemNamed("first"), second = itemNamed("second");
        ASSERT_TRUE(first && second);

        // ---- each clicked in the workbench's list and loaded onto v0 with Ctrl+F1 ----
        WorkbenchOutlineView *list = workbench->workbenchOutlineView();
        ManagerWorkbenchController *items = workbench->workbenchController();
        const int nameColumn = items->columnForIdentifier("1");
        const auto clickInList = [&](const ZUVProjectNode::Ptr &item) {
            QModelIndex row;
            if (!zuv::guitest::runEventsUntil(
                    [&] { return (row = items->indexForNode(item.get(), nameColumn)).isValid() && list->isVisible(); },
                    kStartupSeconds))
                return false;
            list->scrollTo(row);
            zuv::guitest::click(list->viewport(), list->visualRect(row).center());
            return zuv::guitest::runEventsUntil([&] { return project->inspectedNodes() == ZUVProjectClient::NodeList{item}; }, 5);
        };
        for (const ZUVProjectNode::Ptr &item : {first, second}) {
            ASSERT_TRUE(clickInList(item)) << "a click on " << item->name().value_or("") << " in the workbench did not select it";
            zuv::guitest::pressKey(Qt::Key_F1, Qt::ControlModifier);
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
        hand.drag(zuv::guitest::XInputDriver::windowOf(timeline), timeline->mapTo(main, secondShown.center()),
                  zuv::guitest::XInputDriver::windowOf(timeline),
                  timeline->mapTo(main, QPoint(firstShown.left() + firstShown.width() / 4, firstShown.center().y())));
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return live()->statusForNode(*second) == ZUVLiveNodeStatusNext; },
                                                 kStartupSeconds))
            << "the drag on the timeline did not put the second clip first";
        const ZUVProjectNodePlayingContext::Ptr v0 = project->playingContextForTrack("v0");
        ASSERT_TRUE(v0);
        EXPECT_EQ(timeline->titles()->stringForContext(*v0, 2).value_or(""), "second")
            << "the side column does not name the new next";
        zuv::guitest::saveScreenshots("AstrelJourney-1920x1200-main");

        // ---- F1 plays the next clip: Cendro starts it ----
        const auto started = [] { return zuv::demo::test::engineLog().find("Starting second at ") != std::string::npos; };
        ASSERT_TRUE(zuv::guitest::activate(main));
        for (int attempt = 0; attempt < 6 && !started(); ++attempt) {
            // A press before the engine holds the loaded entry is dropped: the operator presses again.
            if (attempt > 0 && live()->statusForNode(*second) != ZUVLiveNodeStatusNext) break;
            zuv::guitest::pressKey(Qt::Key_F1);
            zuv::guitest::runEventsUntil(started, kStartupSeconds / 6);
        }
        ASSERT_TRUE(zuv::guitest::runEventsUntil(started, kStartupSeconds / 2)) << "F1 did not play the next clip";
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return live()->statusForNode(*second) == ZUVLiveNodeStatusPlaying; },
                                                 kStartupSeconds / 4))
            << "the window does not show the clip playing";

        // ---- Delete: the queued entry off the timeline, then the clip out of the show after the question ----
        const QRect queued = entryRect(first);
        ASSERT_TRUE(queued.isValid());
        zuv::guitest::click(timeline, queued.center());
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return project->inspectedNodes() == ZUVProjectClient::NodeList{first}; }, 5))
            << "a click on the queued entry did not select it";
        zuv::guitest::pressKey(Qt::Key_Delete);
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
                EXPECT_TRUE(zuv::guitest::clickButton("Remove Items", alert, &why)) << why;
            });
        zuv::guitest::pressKey(Qt::Key_Delete);
        EXPECT_EQ(asked, 1) << "Delete of a clip of the show asked no question";
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return contents->findNodeWithId(first->uid()) == nullptr; }, kStartupSeconds))
            << "the clip is still in the show";

        // The clip's as-run line, written once it has aired.
        zuv::demo::AsRunTail asRun(asRunFolder());
        EXPECT_TRUE(zuv::guitest::runEventsUntil(
            [&] {
                asRun.newLines();
                for (const std::string &line : asRun.allLines())
                    if (line.find("second.mov") != std::string::npos) return true;
                return false;
            },
            kStartupSeconds / 2 + 20))
            << "Cendro wrote no as-run line of the clip";
        EXPECT_EQ(zuv::demo::test::engineLog().find("Starting first at "), std::string::npos);

        // ---- a setting changed in the preferences sheet and kept with OK ----
        std::string why;
        ASSERT_TRUE(zuv::guitest::chooseMenuItem(main, {"File", "Preferences…"}, &why)) << why;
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
        zuv::guitest::click(liveLeft);
        zuv::guitest::runEventsUntil([] { return false; }, 0.5);
        zuv::guitest::saveScreenshots("AstrelJourney-1920x1200-preferences");
        ASSERT_TRUE(zuv::guitest::clickButton("OK", preferences, &why)) << why;
        EXPECT_TRUE(zuv::guitest::waitUntilGone(isPreferences)) << "the preferences sheet stays after OK";
        EXPECT_TRUE(zuv::UserDefaults::standard().boolean("livePreviewLeft")) << "OK did not keep the setting";
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return window->liveLeft(); }, 5)) << "the window did not follow it";

        // ---- the workbench as a grid of the folder's clip ----
        ASSERT_TRUE(clickSegment(workbench->workbenchViewButtons(), "Grid"));
        EXPECT_EQ(workbench->mode(), 1u);
        ManagerWorkbenchGridView *grid = workbench->workbenchGridView();
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return grid->isVisible() && grid->tiles().size() == 1; }, kStartupSeconds))
            << "the grid shows " << grid->tiles().size() << " tiles";
        zuv::guitest::runEventsUntil([] { return false; }, 1);
        zuv::guitest::saveScreenshots("AstrelJourney-1920x1200-grid");

        // ---- Log Out: the connect panel with its reason; its Quit ends the program ----
        ASSERT_TRUE(zuv::guitest::chooseMenuItem(main, {"File", "Log Out"}, &why)) << why;
        EXPECT_TRUE(zuv::guitest::waitUntilGone(isMainWindow)) << "the main window stays after Log Out";
        QWidget *panel = nullptr;
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return (panel = shownPanel()) != nullptr; }, 10))
            << "no connect panel after Log Out";
        EXPECT_EQ(controller->connectController()->connectPanel().status(), "User logged out");
        EXPECT_FALSE(controller->shownMainWindow());
        ASSERT_TRUE(zuv::guitest::clickButton("Quit", panel, &why)) << why;
        zuv::guitest::runEventsUntil([&] { return controller->terminated(); }, 5);
    });
    EXPECT_EQ(ended, 0) << "the program did not end by the connect panel's Quit";
    EXPECT_TRUE(controller->terminated());
    zuv::UserDefaults::standard().remove("livePreviewLeft");
    ASSERT_FALSE(HasFatalFailure());

    // Started again: the File menu's Quit ends it, keeping the window's state.
    endProgram();
    startProgram();
    ASSERT_FALSE(HasFatalFailure());
    const int endedByMenu = runProgram([&] {
        QMainWindow *main = logIn();
        if (!main) return;
        // The File menu open on the screen, kept as a picture of the journey.
        std::string why;
        QMenu *file = zuv::guitest::openMenu(main, "File", &why);
        ASSERT_NE(file, nullptr) << why;
        zuv::guitest::runEventsUntil([] { return false; }, 0.5);
        EXPECT_FALSE(zuv::guitest::saveScreenshots("AstrelJourney-FileMenu").isEmpty());
        const QRect fileShown = file->geometry();
        zuv::guitest::closeMenus();
        // The application's own Edit menu drops down from the bar as the window's File menu does, beside it.
        QMenu *edit = zuv::guitest::openMenu(main, "Edit", &why);
        ASSERT_NE(edit, nullptr) << why;
        EXPECT_EQ(edit->geometry().top(), fileShown.top());
        EXPECT_GT(edit->geometry().left(), fileShown.left());
        zuv::guitest::closeMenus();
        ASSERT_TRUE(zuv::guitest::chooseMenuItem(main, {"File", "Quit"}, &why)) << why;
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
        zuv::guitest::pressKeys(QKeySequence::Quit);
        zuv::guitest::runEventsUntil([&] { return controller->terminated(); }, 5);
    });
    EXPECT_EQ(endedByKey, 0) << "the program did not end by Ctrl+Q";
    EXPECT_TRUE(controller->terminated());
}
