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
#include "apps/Astrel/AstrelAppController.h"
#include "network/ChannelConnectBrowser.h"
#include "apps/ZUVDemoChannel/tests/OperatorRoadTest.h"
#include "shell/ChannelConnectController.h"
#include "shell/ZUVConnectPanel.h"
#include "shell/testsupport/OperatorJourneyTesting.h"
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
#include "platform/base/ZUVUserDefaults.h"

#include <QAbstractItemView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using zuv::demo::test::OperatorRoadTest;
using zuv::guitest::XInputDriver;

// The operator of the journey, who logs in with a password.
const std::pair<std::string, std::string> kOperator{"anna", "studio-2"};
// The channel as the operator names it on the connect panel's list page.
const QString kChannelName = "Demo";
// How long a key that acts on the show takes to show on the channel: a press
// that did nothing has had its time by then.
constexpr double kActsWithinSeconds = 0.5;
// How near to a screen's edge the window manager holds a window moved past it (openbox's own setting).
constexpr int kScreenEdgeHold = 20;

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
    void SetUp() override {
        OperatorRoadTest::SetUp();
        passwordUser = kOperator;
    }
    void releaseDevices() override {
        endProgram();
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        for (const char *key : {ChannelConnectBrowser::kFixChannelsKey, ChannelConnectBrowser::kChannelNameKey,
                                ChannelConnectBrowser::kLastUserKey, "disableSystemChecker", "windowState"})
            defaults.remove(key);
    }

    // The program's start: the controller as main makes it.
    void startProgram() {
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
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
        return operatortest::runProgram(*controller, steps, kStartupSeconds * 4);
    }

    // ---- the hand on the display's mouse and keyboard ----
    // The point of the widget (its middle when null) in its window's X window.
    static QPoint inWindow(const QWidget *widget, QPoint at = QPoint()) {
        return widget->mapTo(widget->window(), at.isNull() ? widget->rect().center() : at);
    }
    void clickOn(const QWidget *widget, QPoint at = QPoint()) {
        hand->click(XInputDriver::windowOf(widget), inWindow(widget, at));
    }
    void doubleClickOn(const QWidget *widget, QPoint at) {
        hand->doubleClick(XInputDriver::windowOf(widget), inWindow(widget, at));
    }
    // Waits until the window shows on the display where it stays (the window
    // manager has put it in its place, in its frame when it gives it one).
    static bool waitUntilSettled(const QWidget *window, bool framed = false) {
        QRect last;
        int still = 0;
        return zuv::guitest::runEventsUntil(
            [&] {
                const QRect place = window->frameGeometry();
                const bool shown = window->windowHandle() && window->windowHandle()->isExposed() &&
                                   (!framed || place.top() < window->geometry().top());
                still = shown && place == last ? still + 1 : 0;
                last = place;
                return still >= 10;
            },
            10);
    }
    // The window activated by a click on the middle of its title bar, once it shows.
    bool activateByClickOnTitleBar(QWidget *window) {
        if (!waitUntilSettled(window, true)) return false;
        const int titleBar = window->geometry().top() - window->frameGeometry().top();
        hand->click(XInputDriver::windowOf(window), QPoint(window->width() / 2, -titleBar / 2));
        return zuv::guitest::runEventsUntil([&] { return QApplication::activeWindow() == window; }, 5);
    }
    // The view's list scrolled by the wheel over it until the row shows whole.
    bool scrollToShow(QAbstractItemView *view, const QModelIndex &row) {
        for (int turn = 0; turn < 40; ++turn) {
            const QRect shown = view->visualRect(row), inside = view->viewport()->rect();
            if (inside.contains(shown)) return true;
            const int notches = shown.top() < inside.top() ? 1 : -1;
            hand->wheel(XInputDriver::windowOf(view), inWindow(view->viewport()), notches);
        }
        return false;
    }
    // The row brought into view by the wheel and clicked; false when the wheel does not bring it.
    bool clickRow(QAbstractItemView *view, const QModelIndex &row) {
        if (!scrollToShow(view, row)) return false;
        clickOn(view->viewport(), view->visualRect(row).center());
        return true;
    }
    // A drag from a point of one widget to a point of another, as the hand makes it.
    void dragBetween(const QWidget *from, QPoint fromAt, const QWidget *to, QPoint toAt) {
        hand->drag(XInputDriver::windowOf(from), inWindow(from, fromAt), XInputDriver::windowOf(to), inWindow(to, toAt));
    }
    // The menu of the menu bar opened by a click on its title: the menu once it shows, or null.
    QMenu *openMenuByClick(QWidget *window, const QString &title) {
        QMenuBar *bar = zuv::guitest::menuBarOf(window);
        if (!bar) return nullptr;
        for (QAction *action : bar->actions())
            if (action->menu() && zuv::guitest::readableTitle(action->text()) == title) {
                clickOn(bar, bar->actionGeometry(action).center());
                QMenu *menu = action->menu();
                return zuv::guitest::runEventsUntil([&] { return QApplication::activePopupWidget() == menu; }, 5)
                           ? menu
                           : nullptr;
            }
        return nullptr;
    }
    // A menu bar's item chosen by a click on the menu's title and one on the item.
    bool chooseByClicks(QWidget *window, const QString &title, const QString &item, std::string *why) {
        QMenu *menu = openMenuByClick(window, title);
        if (!menu) return *why = "a click on \"" + title.toStdString() + "\" opens no menu", false;
        for (QAction *action : menu->actions())
            if (zuv::guitest::readableTitle(action->text()) == item) {
                if (!waitUntilSettled(menu)) return *why = "the menu \"" + title.toStdString() + "\" does not show", false;
                clickOn(menu, menu->actionGeometry(action).center());
                return true;
            }
        *why = "the menu \"" + title.toStdString() + "\" has no \"" + item.toStdString() + "\"";
        return false;
    }
    // The shown button of the title in the window clicked, once the window shows where it stays.
    bool clickButton(const QString &title, const QWidget *window, std::string *why) {
        QWidget *button = zuv::guitest::findButton(title, window);
        if (!button) return *why = "no button \"" + title.toStdString() + "\"", false;
        if (!waitUntilSettled(button->window())) return *why = "the window of \"" + title.toStdString() + "\" does not show", false;
        clickOn(button);
        return true;
    }

    // ---- the connect panel ----
    // The connect panel as the user sees it, or null.
    ZUVConnectPanel *shownPanel() const {
        ChannelConnectController *connect = controller->connectController();
        QWidget *window = connect ? connect->connectPanel().window() : nullptr;
        return window && window->isVisible() ? &connect->connectPanel() : nullptr;
    }
    // The channel added on the panel's list page, as one is on a new
    // workstation: the list opened by its button, the channel's name typed
    // into the add row and its address and port into its cells, the list
    // closed by Escape.
    void addChannel(ZUVConnectPanel &panel) {
        clickOn(panel.settingsButton());
        ZUVTableView *table = panel.fixChannelsTable();
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return panel.isShowingSettings() && table->isVisible(); }, 5))
            << "the panel's button does not turn to the channel list";
        zuv::gui::TableDataSourceModel &model = panel.fixChannelsModel();
        const size_t before = panel.fixChannels().size();
        const auto cell = [&](size_t row, const char *column) {
            return table->visualRect(model.index(int(row), model.columnWithIdentifier(column))).center();
        };
        const struct {
            const char *column;
            std::string text;
        } typed[] = {{"name", kChannelName.toStdString()},
                     {"hostName", "127.0.0.1"},
                     {"port", std::to_string(channelPort)}};
        for (const auto &[column, text] : typed) {
            doubleClickOn(table->viewport(), cell(before, column));
            hand->pressKey(Qt::Key_A, Qt::ControlModifier);
            hand->type(text);
            hand->pressKey(Qt::Key_Return);
        }
        ASSERT_TRUE(zuv::guitest::runEventsUntil(
            [&] {
                const auto &popup = controller->connectController()->popupTitles(ChannelConnectController::kPopupFixChannels);
                return std::find(popup.begin(), popup.end(), kChannelName.toStdString()) != popup.end();
            },
            5))
            << "the channel typed into the list is not offered on the connect page";
        hand->saveScreenshot("AstrelJourney-channel-list");
        hand->pressKey(Qt::Key_Escape);
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return !panel.isShowingSettings() && panel.userField()->isVisible(); }, 5))
            << "Escape does not close the channel list";
    }
    // The log-in on the connect page: a click into the user field, the user
    // name typed over what it holds, Tab, the password, Tab to the channel
    // list, the channel chosen there from the keyboard and Return: the main
    // window once it shows.
    QMainWindow *logIn(bool newWorkstation = false) {
        ZUVConnectPanel *panel = nullptr;
        zuv::guitest::runEventsUntil([&] { return (panel = shownPanel()) != nullptr; }, 10);
        EXPECT_NE(panel, nullptr) << "no connect panel";
        if (!panel) return nullptr;
        EXPECT_TRUE(activateByClickOnTitleBar(panel->window())) << "a click on the connect panel's title bar does not activate it";
        if (newWorkstation) {
            addChannel(*panel);
            if (::testing::Test::HasFatalFailure()) return nullptr;
        }
        clickOn(panel->userField());
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return panel->userField()->hasFocus(); }, 5))
            << "a click on the user field does not give it the keys";
        hand->pressKey(Qt::Key_A, Qt::ControlModifier);
        hand->type(kOperator.first);
        hand->pressKey(Qt::Key_Tab);
        hand->type(kOperator.second);
        hand->pressKey(Qt::Key_Tab);
        EXPECT_TRUE(panel->connectPopup()->hasFocus()) << "Tab from the password does not reach the channel list";
        // Space opens the list; the arrows go to the channel, Return chooses it.
        zuv::guitest::whenShown([](QWidget *shown) { return qobject_cast<QMenu *>(shown) != nullptr; },
                                [&](QWidget *shown) {
                                    auto *menu = static_cast<QMenu *>(shown);
                                    for (int i = 0; i < 8; ++i) {
                                        if (menu->activeAction() && menu->activeAction()->text() == kChannelName) break;
                                        hand->pressKey(Qt::Key_Down);
                                    }
                                    hand->pressKey(Qt::Key_Return);
                                });
        hand->pressKey(Qt::Key_Space);
        EXPECT_EQ(panel->connectPopup()->titleOfSelectedItem().value_or(QString()), kChannelName)
            << "the channel list does not show the channel chosen";
        hand->saveScreenshot(newWorkstation ? "AstrelJourney-connect-panel" : "AstrelJourney-connect-panel-again");
        hand->pressKey(Qt::Key_Return);
        auto *main = static_cast<QMainWindow *>(zuv::guitest::waitForWindow(isMainWindow, kStartupSeconds));
        EXPECT_NE(main, nullptr) << "no main window after Return; the panel says \"" << panel->status() << "\"";
        if (main) EXPECT_TRUE(waitUntilSettled(main, true)) << "the window manager does not frame the main window";
        return main;
    }

    std::unique_ptr<JourneyAppController> controller;
    std::unique_ptr<XInputDriver> hand;
};

} // namespace

TEST_F(AstrelJourney, AnOperatorsDayOnTheLiveChannelByTheDisplaysKeysAndMouseAlone) {
    zuv::guitest::ScreenshotsOnFailure screenshots;
    startLiveChannel({{"first", "testsrc2", 60}, {"second", "rgbtestsrc", 15}, {"third", "smptebars", 10}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const std::string display = XInputDriver::applicationDisplay();
    hand = std::make_unique<XInputDriver>(display);
    ASSERT_TRUE(hand->valid()) << hand->error();
    zuv::guitest::WindowManager desktop(display);
    ASSERT_TRUE(desktop.valid()) << desktop.error();
    startProgram();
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
        ASSERT_TRUE(clickRow(libraryView, repository));
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return QApplication::activeWindow() == main; }, 5))
            << "the main window is not active after a click in it";
        hand->pressKey(Qt::Key_Right);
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
                       clipRow("third.mov").isValid() &&
                       clipRow("first.mov").siblingAtColumn(lengthColumn).data().toString() == "00:01:00:00";
            },
            kStartupSeconds))
            << "the repository shows no clips of a minute: expanded " << libraryView->isExpanded(repository)
            << ", first " << clipRow("first.mov").siblingAtColumn(lengthColumn).data().toString().toStdString();

        // ---- the workbench: a new folder, chosen in the folder list ----
        ManagerWBInterfaceController *workbench = window->workbench();
        const ZUVProjectNode::Ptr contents = live()->contentsContainer();
        const std::vector<ZUVProjectNode::Ptr> foldersBefore = contents->childNodes();
        const std::optional<QPoint> newButton = segmentCenter(workbench->workbenchFolderButtons(), "New");
        ASSERT_TRUE(newButton);
        clickOn(workbench->workbenchFolderButtons(), *newButton);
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
        const auto folderRow = [&] { return folders->index(folders->rowForNode(folder), 0); };
        ASSERT_TRUE(clickRow(folderList, folderRow()));
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return project->focusNode() == folder; }, 5))
            << "a click on the new folder's row did not choose it";

        // ---- the clips dragged from the library onto the folder ----
        for (const char *name : {"first.mov", "second.mov", "third.mov"}) {
            const size_t before = folder->childNodeCount();
            const QModelIndex row = clipRow(name);
            ASSERT_TRUE(scrollToShow(libraryView, row) && scrollToShow(folderList, folderRow()));
            dragBetween(libraryView->viewport(), libraryView->visualRect(row).center(), folderList->viewport(),
                        folderList->visualRect(folderRow()).center());
            ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return folder->childNodeCount() == before + 1; }, kStartupSeconds))
                << name << " dragged onto the folder did not land in it";
        }
        const auto itemNamed = [&](const std::string &name) {
            for (const ZUVProjectNode::Ptr &item : folder->childNodes())
                if (item->name() == name) return item;
            return ZUVProjectNode::Ptr();
        };
        const ZUVProjectNode::Ptr first = itemNamed("first"), second = itemNamed("second"), third = itemNamed("third");
        ASSERT_TRUE(first && second && third);

        // ---- each clicked in the workbench's list and loaded onto v0 with Ctrl+F1 ----
        WorkbenchOutlineView *list = workbench->workbenchOutlineView();
        ManagerWorkbenchController *items = workbench->workbenchController();
        const int nameColumn = items->columnForIdentifier("1");
        const auto clickInList = [&](const ZUVProjectNode::Ptr &item) {
            QModelIndex row;
            if (!zuv::guitest::runEventsUntil(
                    [&] { return (row = items->indexForNode(item.get(), nameColumn)).isValid() && list->isVisible(); },
                    kStartupSeconds) ||
                !clickRow(list, row))
                return false;
            return zuv::guitest::runEventsUntil([&] { return project->inspectedNodes() == ZUVProjectClient::NodeList{item}; }, 5);
        };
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
        const auto started = [](const std::string &clip) {
            return zuv::demo::test::engineLog().find("Starting " + clip + " at ") != std::string::npos;
        };
        const auto secondStarted = [&] { return started("second"); };
        for (int attempt = 0; attempt < 6 && !secondStarted(); ++attempt) {
            // A press before the engine holds the loaded entry is dropped: the operator presses again.
            if (attempt > 0 && live()->statusForNode(*second) != ZUVLiveNodeStatusNext) break;
            hand->pressKey(Qt::Key_F1);
            zuv::guitest::runEventsUntil(secondStarted, kStartupSeconds / 6);
        }
        ASSERT_TRUE(zuv::guitest::runEventsUntil(secondStarted, kStartupSeconds / 2)) << "F1 did not play the next clip";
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
