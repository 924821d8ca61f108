#include "AstrelTesting.h"
#include "ChannelConnectBrowser.h"
#include "ManagerWindowController.h"
#include "OperatorRoadTest.h"
#include "ZUVButton.h"
#include "ZUVConnectPanelChannel.h"
#include "ZUVProjectRTContainer.h"
#include "ZUVProjectRTNode.h"
#include "ZUVTextField.h"

#include <QCoreApplication>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using zuv::demo::test::OperatorRoadTest;

// Runs Qt's events and the main run loop (which Qt drives only while it waits) until done.
bool runUntil(const std::function<bool()> &done, double seconds) {
    return zuv::demo::runMainUntil(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        seconds);
}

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
    void joinLiveChannel() {
        startLiveChannel({{"clip", "testsrc2", 2}});
        if (HasFatalFailure()) return;
        startAstrel();
        if (HasFatalFailure()) return;
        logIn();
    }
    std::string panelStatus() const { return controller->connectController()->connectPanel().status(); }

    std::unique_ptr<zuv::UserDefaults> defaults;
    std::unique_ptr<TestAppController> controller;
};

} // namespace

TEST_F(AstrelRoad, JoinsTheLiveChannelAndReturnsToThePanelWithTheReason) {
    joinLiveChannel();
    ASSERT_FALSE(HasFatalFailure());
    controller->logOut();
    EXPECT_FALSE(controller->shownMainWindow());
    EXPECT_EQ(CommonWindowController::sharedWindowController(), nullptr);
    ASSERT_NE(controller->connectController(), nullptr);
    EXPECT_TRUE(controller->connectController()->connectPanel().window()->isVisible());
    EXPECT_EQ(panelStatus(), "User logged out");

    logIn();
    ASSERT_FALSE(HasFatalFailure());
    dravik.end();
    ASSERT_TRUE(runUntil([&] { return !controller->shownMainWindow(); }, kStartupSeconds));
    EXPECT_EQ(panelStatus(), "Connection to dravik lost, please re-try");
    EXPECT_TRUE(controller->connectController()->connectPanel().window()->isVisible());
}

TEST_F(AstrelRoad, AShowSavedNewAndOpenedAgainOnTheLiveChannel) {
    joinLiveChannel();
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    ASSERT_TRUE(runUntil([&] { return window->projectClient()->realTimeContainer() != nullptr; }, kStartupSeconds));
    // The window's mirror changes only with the channel's answers: it shows what Dravik's live folder holds.
    auto folderOf = [&](const std::string &name) -> std::string {
        for (const auto &node : window->projectClient()->realTimeContainer()->contentsContainer()->childNodes())
            if (node->name() == name) return node->uid();
        return std::string();
    };

    auto folder = ZUVProjectRTContainer::realTimeFolder();
    folder->setName("Morning Block");
    window->projectClient()->requestInsertNode(
        folder, window->projectClient()->realTimeContainer()->contentsContainer(), nullptr, false, false);
    ASSERT_TRUE(runUntil([&] { return !folderOf("Morning Block").empty(); }, kStartupSeconds));
    const std::string uid = folderOf("Morning Block");
    auto onChannel = [&](const std::string &id) { return folderOf("Morning Block") == id; };

    const std::string path = this->folder.file("Morning.xml");
    window->setDocumentPath(path);
    window->saveDocument();
    ASSERT_TRUE(std::filesystem::exists(path));

    pressInNextModal("Ok");
    window->newDocument();
    EXPECT_TRUE(runUntil([&] { return !onChannel(uid); }, kStartupSeconds));
    EXPECT_EQ(window->documentPath(), std::nullopt);

    pressInNextModal("Ok");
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
    ASSERT_TRUE(runUntil([&] { return folderNamed("Clips")->childNodeCount() == 1; }, kStartupSeconds))
        << "the clip was not inserted";
    const ZUVProjectNode::Ptr item = folderNamed("Clips")->firstChildNode();
    EXPECT_EQ(item->name(), "clip");

    // Double-clicked in the workbench with the load action: next on v0; then played until Cendro plays it.
    zuv::UserDefaults::standard().set("workbenchDoubleClickAction", zuv::Value(1));
    window->doubleClickedNode(item);
    ASSERT_TRUE(runUntil([&] { return live()->statusForNode(*item) == ZUVLiveNodeStatusNext; }, kStartupSeconds))
        << "the clip was not loaded";
    const std::string entry = live()->scheduledNodeForNode(*item)->uid();
    bool playing = false;
    for (int attempt = 0; attempt < 6 && !playing; ++attempt) {
        window->keysResponder()->playTrack("v0");
        playing = runUntil([&] { return reported("playingNode", entry); }, kStartupSeconds / 6);
    }
    EXPECT_TRUE(playing) << "the engine did not report the clip's entry playing";
    zuv::UserDefaults::standard().remove("workbenchDoubleClickAction");
}
