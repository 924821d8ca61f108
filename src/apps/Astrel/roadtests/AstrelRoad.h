// Astrel's controller in the road tests' process, on the road's live channel
// of Dravik and Cendro: started with the channel in its preferences, logged in
// through the connect panel, and the operator's steps that the tests share.
#pragma once

#include "AstrelTesting.h"
#include "ChannelConnectBrowser.h"
#include "ManagerWindowController.h"
#include "OperatorRoadTest.h"
#include "PlugInTestSupport.h"
#include "ProxyPreviewView.h"
#include "ZUVConnectPanelChannel.h"
#include "ZUVProjectRTContainer.h"
#include "ZUVProjectRTNode.h"
#include "ZUVTextField.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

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

// A setting of the program's standard defaults for one test.
struct StandardSetting {
    StandardSetting(const char *key, zuv::Value value) : key(key) { zuv::UserDefaults::standard().set(key, std::move(value)); }
    ~StandardSetting() { zuv::UserDefaults::standard().remove(key); }
    const char *key;
};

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
