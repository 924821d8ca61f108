// What Astrel's journeys share: the program's controller started in this
// process as its main starts it, its windows real windows on a virtual display
// of 1920 × 1200 under a desktop's window manager (openbox), its event loop
// running, and a live channel of Dravik and Cendro on loopback. Every key and
// click comes through the X server, as from the operator's keyboard and
// mouse; windows take the keys from a click in them, lists are scrolled by
// the wheel. The steps every journey takes: the log-in on the connect panel,
// a folder made in the workbench, library rows dragged onto it, items clicked
// in the workbench's list and a track's key pressed until Cendro plays them.
#pragma once

#include "apps/Astrel/AstrelAppController.h"
#include "apps/Astrel/ManagerWBInterfaceController.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "apps/Astrel/ManagerWorkbenchController.h"
#include "apps/Astrel/testsupport/SegmentClick.h"
#include "apps/ZUVDemoChannel/tests/OperatorRoadTest.h"
#include "guikit/ZUVTabView.h"
#include "model/ZUVProjectRTContainer.h"
#include "network/ChannelConnectBrowser.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVXInputDriver.h"
#include "shell/ChannelConnectController.h"
#include "shell/ZUVConnectPanel.h"
#include "shell/testsupport/OperatorJourneyTesting.h"

#include <QAbstractItemView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace astreljourney {

using zuv::demo::test::OperatorRoadTest;
using zuv::guitest::XInputDriver;

// The operator of the journey, who logs in with a password.
const std::pair<std::string, std::string> kOperator{"anna", "studio-2"};
// The channel as the operator names it on the connect panel's list page.
const QString kChannelName = "Demo";

// Astrel's controller with the plug-in host left as this test program set it
// up at its start (the program sets up its own at the same step).
class JourneyAppController : public AppController {
  public:
    using AppController::AppController;

  protected:
    void initPlugInHost() override {}
};

// The main window as the user tells it from the connect panel: the window with the menu bar.
inline bool isMainWindow(QWidget *window) {
    const auto *main = qobject_cast<QMainWindow *>(window);
    return main && main->menuWidget() && !main->menuWidget()->isHidden();
}

class AstrelJourney : public OperatorRoadTest {
  protected:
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
    // The hand on the application's display, the desktop's window manager on it, and the program started there.
    void startOnTheDesktop() {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        const std::string display = XInputDriver::applicationDisplay();
        hand = std::make_unique<XInputDriver>(display);
        ASSERT_TRUE(hand->valid()) << hand->error();
        desktop = std::make_unique<zuv::guitest::WindowManager>(display);
        ASSERT_TRUE(desktop->valid()) << desktop->error();
        startProgram();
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

    // ---- the operator's steps that every journey takes ----
    // Whether Cendro started the clip (its name without extension).
    static bool started(const std::string &clip) {
        return zuv::demo::test::engineLog().find("Starting " + clip + " at ") != std::string::npos;
    }
    // The library's row of that name under the parent, or an invalid index.
    static QModelIndex libraryRow(const LibraryController &library, const QModelIndex &parent, const QString &name) {
        for (int row = 0; row < library.rowCount(parent); ++row)
            if (library.index(row, 0, parent).data().toString() == name) return library.index(row, 0, parent);
        return QModelIndex();
    }
    // The library's folder row clicked and opened with the Right key: false when the click does not reach it.
    bool openLibraryFolder(ManagerWindowController &window, const QModelIndex &folder) {
        if (!clickRow(window.libraryView(), folder)) return false;
        hand->pressKey(Qt::Key_Right);
        return zuv::guitest::runEventsUntil([&] { return window.libraryView()->isExpanded(folder); }, kStartupSeconds);
    }
    // The library's tab of that title chosen by a click on it: false when the tab bar has none.
    bool clickLibraryTab(ManagerWindowController &window, const QString &title, LibraryController::Tab tab) {
        ZUVTabView *tabs = window.libraryTabs();
        for (const auto &button : tabs->visibleTabs())
            if (button->title() == title) {
                clickOn(tabs, QPoint(int(button->rect().center().x()), tabs->height() / 2));
                return zuv::guitest::runEventsUntil([&] { return window.library()->currentTab() == tab; }, 5);
            }
        return false;
    }
    // A new folder made with the workbench's "New" and chosen by a click in
    // the folder list: the folder, or null after a failure.
    ZUVProjectNode::Ptr makeFolder(ManagerWindowController &window) {
        const ZUVProjectClient::Ptr project = window.projectClient();
        ManagerWBInterfaceController *workbench = window.workbench();
        const ZUVProjectNode::Ptr contents = project->realTimeContainer()->contentsContainer();
        const std::vector<ZUVProjectNode::Ptr> before = contents->childNodes();
        const std::optional<QPoint> newButton = segmentCenter(workbench->workbenchFolderButtons(), "New");
        if (!newButton) return ADD_FAILURE() << "the workbench has no \"New\"", nullptr;
        clickOn(workbench->workbenchFolderButtons(), *newButton);
        ZUVProjectNode::Ptr folder;
        if (!zuv::guitest::runEventsUntil(
                [&] {
                    for (const ZUVProjectNode::Ptr &node : contents->childNodes())
                        if (std::find(before.begin(), before.end(), node) == before.end()) folder = node;
                    return folder != nullptr;
                },
                kStartupSeconds))
            return ADD_FAILURE() << "\"New\" made no folder on the channel", nullptr;
        ManagerFolderController *folders = workbench->folderController();
        if (!zuv::guitest::runEventsUntil([&] { return folders->rowForNode(folder) >= 0; }, kStartupSeconds) ||
            !clickRow(workbench->folderOutlineView(), folderRow(window, folder)))
            return ADD_FAILURE() << "the folder list shows no row of the new folder", nullptr;
        if (!zuv::guitest::runEventsUntil([&] { return project->focusNode() == folder; }, 5))
            return ADD_FAILURE() << "a click on the new folder's row did not choose it", nullptr;
        return folder;
    }
    static QModelIndex folderRow(ManagerWindowController &window, const ZUVProjectNode::Ptr &folder) {
        ManagerFolderController *folders = window.workbench()->folderController();
        return folders->index(folders->rowForNode(folder), 0);
    }
    // The library's row dragged onto the folder's row in the folder list: the
    // item it made in the folder, or null when none came.
    ZUVProjectNode::Ptr dragOntoFolder(ManagerWindowController &window, const QModelIndex &row,
                                       const ZUVProjectNode::Ptr &folder) {
        LibraryOutlineView *library = window.libraryView();
        ZUVOutlineView *folderList = window.workbench()->folderOutlineView();
        const std::vector<ZUVProjectNode::Ptr> before = folder->childNodes();
        if (!scrollToShow(library, row) || !scrollToShow(folderList, folderRow(window, folder))) return nullptr;
        dragBetween(library->viewport(), library->visualRect(row).center(), folderList->viewport(),
                    folderList->visualRect(folderRow(window, folder)).center());
        ZUVProjectNode::Ptr made;
        zuv::guitest::runEventsUntil(
            [&] {
                for (const ZUVProjectNode::Ptr &node : folder->childNodes())
                    if (std::find(before.begin(), before.end(), node) == before.end()) made = node;
                return made != nullptr;
            },
            kStartupSeconds);
        return made;
    }
    // The item clicked in the workbench's list, once it shows there: whether the click selected it.
    bool clickInList(ManagerWindowController &window, const ZUVProjectNode::Ptr &item) {
        WorkbenchOutlineView *list = window.workbench()->workbenchOutlineView();
        ManagerWorkbenchController *items = window.workbench()->workbenchController();
        const int nameColumn = items->columnForIdentifier("1");
        QModelIndex row;
        if (!zuv::guitest::runEventsUntil(
                [&] { return (row = items->indexForNode(item.get(), nameColumn)).isValid() && list->isVisible(); },
                kStartupSeconds) ||
            !clickRow(list, row))
            return false;
        const ZUVProjectClient::Ptr project = window.projectClient();
        return zuv::guitest::runEventsUntil([&] { return project->inspectedNodes() == ZUVProjectClient::NodeList{item}; }, 5);
    }
    // The track's play key pressed until Cendro starts the clip: a press
    // before the engine holds the loaded entry is dropped, so the operator
    // presses again while the entry is still next. Whether it started.
    bool pressUntilStarted(Qt::Key key, const ZUVProjectRTContainer::Ptr &live, const ZUVProjectNode &item,
                           const std::string &clip) {
        for (int attempt = 0; attempt < 6 && !started(clip); ++attempt) {
            if (attempt > 0 && live->statusForNode(item) != ZUVLiveNodeStatusNext) break;
            hand->pressKey(key);
            zuv::guitest::runEventsUntil([&] { return started(clip); }, kStartupSeconds / 6);
        }
        return zuv::guitest::runEventsUntil([&] { return started(clip); }, kStartupSeconds / 2);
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
    std::unique_ptr<zuv::guitest::WindowManager> desktop;
};

} // namespace astreljourney
