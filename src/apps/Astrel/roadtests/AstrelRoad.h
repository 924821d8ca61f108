// Astrel's controller in the road tests' process, on the road's live channel
// of Dravik and Cendro: started with the channel in its preferences, logged in
// through the connect panel, and the operator's steps that the tests share.
#pragma once

#include "apps/Astrel/testsupport/AstrelTesting.h"
#include "network/ChannelConnectBrowser.h"
#include "apps/Astrel/ManagerWBInterfaceController.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "apps/Astrel/ManagerWorkbenchGridView.h"
#include "apps/ZUVDemoChannel/tests/OperatorRoadTest.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/testsupport/ZUVTestDefaults.h"
#include "views/ProxyPreviewView.h"
#include "network/ZUVConnectPanelChannel.h"
#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "guikit/ZUVTextField.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace astrelroad {

using zuv::demo::test::OperatorRoadTest;

// Runs Qt's events and the main run loop (which Qt drives only while it waits) until done.
inline bool runUntil(const std::function<bool()> &done, double seconds) {
    return zuv::demo::runMainUntil(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        seconds);
}

using zuv::test::StandardSetting;

// Astrel's controller in this process, on the road's live channel.
class AstrelRoad : public OperatorRoadTest {
  protected:
    // The clients log through the plug-in host, set up once as a program sets it up at start.
    static void SetUpTestSuite() { zuv::demo::test::HostEnvironment("astrel road test").SetUp(); }
    void releaseDevices() override {
        if (CommonWindowController *window = CommonWindowController::sharedWindowController())
            window->closeAndReconnect("test over");
        controller.reset();
        runUntil([] { return false; }, 0.1);
    }

    // The channel in Astrel's preferences, the controller started.
    void startAstrel() {
        defaults = std::make_unique<zuv::UserDefaults>("Astrel", folder.file("Astrel.plist"));
        AppController::initialize(*defaults);
        const auto channel = ZUVConnectPanelChannel::create("Demo", "127.0.0.1", channelPort, true);
        defaults->set(ChannelConnectBrowser::kFixChannelsKey,
                      zuv::Value(zuv::Value::Array{channel->dictionaryRepresentation()}));
        controller = std::make_unique<TestAppController>(*defaults, std::vector<std::string>{});
        controller->awakeFromNib();
        ASSERT_NE(controller->connectController(), nullptr);
    }
    // Logs in as the channel's user through the panel.
    void logIn() {
        ZUVConnectPanel &panel = controller->connectController()->connectPanel();
        panel.userField()->setText("demo");
        QTest::mouseClick(panel.connectButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return controller->shownMainWindow(); }, kStartupSeconds));
        ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->window()->isVisible());
        // The window opens zoomed to its screen, which offscreen is smaller than
        // any operator's: the tests' window is 1280 × 800.
        window->window()->resize(1280, 800);
        // The project client holds the channel's answers.
        EXPECT_TRUE(
            runUntil([&] { return window->projectClient() && !window->projectClient()->format().empty(); },
                     kStartupSeconds));
    }
    // The live channel up, Astrel started and logged in.
    void joinLiveChannel() { joinLiveChannelOf({{"clip", "testsrc2", 2}}, false); }
    // The live channel of the clips up, Astrel started, with the channel's
    // proxy pictures as the "On Air" pane's source when proxyFeed, and logged in.
    void joinLiveChannelOf(const std::vector<zuv::demo::ClipRequest> &requests, bool proxyFeed) {
        startLiveChannel(requests);
        if (HasFatalFailure()) return;
        startAstrel();
        if (HasFatalFailure()) return;
        if (proxyFeed) proxySource.emplace("livePreviewDevice", zuv::Value(std::string(ProxyPreviewView::kProxyPreview)));
        logIn();
    }
    std::string panelStatus() const { return controller->connectController()->connectPanel().status(); }

    // A new live folder of the name on Dravik, as the window's mirror shows it.
    ZUVProjectNode::Ptr makeLiveFolder(ManagerWindowController *window, const std::string &name) {
        const ZUVProjectClient::Ptr project = window->projectClient();
        if (!runUntil([&] { return project->realTimeContainer() != nullptr; }, kStartupSeconds)) return nullptr;
        auto folder = ZUVProjectRTContainer::realTimeFolder();
        folder->setName(name);
        project->requestInsertNode(folder, project->realTimeContainer()->contentsContainer(), nullptr, false, false);
        ZUVProjectNode::Ptr made;
        runUntil(
            [&] {
                for (const auto &node : project->realTimeContainer()->contentsContainer()->childNodes())
                    if (node->name() == name) made = node;
                return made != nullptr;
            },
            kStartupSeconds);
        return made;
    }
    // The clips double-clicked in the library into a new live folder, then
    // each loaded on v0 (the workbench's load action): their items, in order.
    std::vector<ZUVProjectNode::Ptr> queueClips(ManagerWindowController *window, const std::vector<std::string> &paths) {
        const ZUVProjectClient::Ptr project = window->projectClient();
        const ZUVProjectNode::Ptr folder = makeLiveFolder(window, "Queue");
        if (!folder) return {};
        project->setFocusNode(folder);
        window->doubleClickedLibraryItem(paths);
        if (!runUntil([&] { return size_t(folder->childNodeCount()) == paths.size(); }, kStartupSeconds)) return {};
        std::vector<ZUVProjectNode::Ptr> items = folder->childNodes();
        zuv::UserDefaults::standard().set("workbenchDoubleClickAction", zuv::Value(1));
        for (const ZUVProjectNode::Ptr &item : items) {
            window->doubleClickedNode(item);
            if (!runUntil([&] { return project->realTimeContainer()->scheduledNodeForNode(*item) != nullptr; },
                          kStartupSeconds))
                return {};
        }
        zuv::UserDefaults::standard().remove("workbenchDoubleClickAction");
        return items;
    }
    // Presses play until the engine reports the item's entry playing; a press
    // before the engine holds the loaded entry is dropped, so the operator
    // presses again while the item is still next.
    bool playUntilPlaying(ManagerWindowController *window, const ZUVProjectNode &item, const std::string &entry,
                          const std::function<void()> &press) {
        const auto playing = [&] { return reported("playingNode", entry); };
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (attempt > 0 &&
                window->projectClient()->realTimeContainer()->statusForNode(item) != ZUVLiveNodeStatusNext)
                break;
            press();
            if (runUntil(playing, kStartupSeconds / 6)) return true;
        }
        return runUntil(playing, kStartupSeconds / 6);
    }
    // The files dragged onto the folder's row in the workbench's folder list:
    // enter, move and drop as the window system sends them.
    ::testing::AssertionResult dropFilesOnFolder(ManagerWindowController *window, const ZUVProjectNode::Ptr &folder,
                                                 const std::vector<std::string> &paths) {
        ManagerWBInterfaceController *workbench = window->workbench();
        ManagerFolderController *folders = workbench->folderController();
        ZUVOutlineView *folderList = workbench->folderOutlineView();
        if (!runUntil([&] { return folders->rowForNode(folder) >= 0; }, kStartupSeconds))
            return ::testing::AssertionFailure() << "the folder list has no row of the folder";
        const QModelIndex row = folders->index(folders->rowForNode(folder), 0);
        folderList->scrollTo(row);
        const QPoint at = folderList->visualRect(row).center();
        QMimeData files;
        QList<QUrl> urls;
        for (const std::string &path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        files.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(folderList->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(folderList->viewport(), &move);
        if (!move.isAccepted()) return ::testing::AssertionFailure() << "the folder refused the drag";
        QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(folderList->viewport(), &drop);
        return ::testing::AssertionSuccess();
    }
    // The item double-clicked in the workbench with the play action: loaded
    // on the channel, the engine reports its entry playing and the window's
    // mirror shows it playing.
    ::testing::AssertionResult playByDoubleClick(ManagerWindowController *window, const ZUVProjectNode::Ptr &item,
                                                 const std::function<void()> &doubleClick) {
        {
            StandardSetting play("workbenchDoubleClickAction", zuv::Value(3));
            doubleClick();
        }
        if (!runUntil([&] { return !entryOf(window, item).empty(); }, kStartupSeconds))
            return ::testing::AssertionFailure() << "the clip was not loaded";
        const std::string entry = entryOf(window, item);
        if (!runUntil([&] { return reported("playingNode", entry); }, kStartupSeconds))
            return ::testing::AssertionFailure() << "the engine did not report the clip's entry playing";
        const auto live = window->projectClient()->realTimeContainer();
        if (!runUntil([&] { return live->statusForNode(*item) == ZUVLiveNodeStatusPlaying; }, kStartupSeconds))
            return ::testing::AssertionFailure() << "the window does not show the clip playing";
        return ::testing::AssertionSuccess();
    }
    // Whether the on-air glow shows around the thumbnail's rectangle in the
    // picture: on each side, just outside it, the skin's on-air colour.
    static bool onAirGlowAround(const QImage &picture, const QRect &thumbnail) {
        const QColor onAir = ZUVGUIResources::sharedResources().colorWithName("OnAirText");
        const QPoint middle = thumbnail.center();
        for (const QPoint at : {QPoint(thumbnail.left() - 2, middle.y()), QPoint(thumbnail.right() + 2, middle.y()),
                                QPoint(middle.x(), thumbnail.top() - 2), QPoint(middle.x(), thumbnail.bottom() + 2)}) {
            if (!picture.rect().contains(at)) return false;
            const QColor shown = picture.pixelColor(at);
            // The glow's rings together cover all but a few percent of what lies under them.
            if (std::abs(shown.red() - onAir.red()) + std::abs(shown.green() - onAir.green()) +
                    std::abs(shown.blue() - onAir.blue()) >
                48)
                return false;
        }
        return true;
    }
    // The grid tile's thumbnail in the grid's pixels.
    static QRect thumbnailRect(const ManagerWorkbenchGridGeometry::Tile &tile) {
        return QRect(int(tile.thumbnail.x), int(tile.thumbnail.y), int(tile.thumbnail.width), int(tile.thumbnail.height));
    }

    // The main window on the display at its top left, 1920 × 1000 inside (or
    // the size given), the "On Air" pane docked; null when the display never showed it.
    static QMainWindow *showOnScreen(ManagerWindowController *window, QSize inside = QSize(1920, 1000)) {
        QMainWindow *main = window->window();
        if (window->liveDock()->status() == 1) window->toggleLive();
        main->move(0, 0);
        main->show();
        main->centralWidget()->setFixedSize(inside);
        main->adjustSize();
        if (!runUntil([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }, 30)) return nullptr;
        return main;
    }
    // The live channel of the clips joined and the main window shown on the
    // virtual display (as showOnScreen); null, the test failed, when not.
    QMainWindow *joinOnScreen(const std::vector<zuv::demo::ClipRequest> &requests) {
        joinLiveChannelOf(requests, false);
        if (HasFatalFailure()) return nullptr;
        QMainWindow *main = showOnScreen(ManagerWindowController::sharedManagerWindowController());
        if (!main || QGuiApplication::platformName() != "xcb") {
            ADD_FAILURE() << "the main window is not on the virtual display";
            return nullptr;
        }
        return main;
    }
    // The screen's picture of the window.
    static QImage grabScreen(QMainWindow *main) { return main->screen()->grabWindow(main->winId()).toImage(); }
    // Kept beside the other screenshots of the build, for looking at.
    static void keepScreenshot(const QImage &picture, const char *name) {
        const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
        const QString folder = QString::fromUtf8(binary ? binary : ".") + "/screenshots";
        QDir().mkpath(folder);
        picture.save(folder + "/" + name);
    }

    // The schedule entry of the item.
    static std::string entryOf(ManagerWindowController *window, const ZUVProjectNode::Ptr &item) {
        const auto entry = window->projectClient()->realTimeContainer()->scheduledNodeForNode(*item);
        return entry ? entry->uid() : std::string();
    }

    std::unique_ptr<zuv::UserDefaults> defaults;
    std::unique_ptr<TestAppController> controller;
    std::optional<StandardSetting> proxySource;
};


} // namespace astrelroad
