// The main window against a channel server on loopback that records every
// message: the connection, the hidden-layers menu, the window state, the
// context menu, and the show documents (open, save, cancel, recent documents, title).
#include "../../../model/tests/ModelTestSupport.h"
#include "AstrelTesting.h"
#include "LiveShowTestSupport.h"
#include "ManagerTimeline.h"
#include "ManagerWindowController.h"
#include "NetworkTestSupport.h"
#include "ZUVFileIO.h"
#include "ZUVGK2Additions.h"
#include "ZUVProjectEvent.h"
#include "ZUVProjectRTContainer.h"
#include "ZUVProjectRTNode.h"
#include "ZUVXMLDocument.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// Counts the states applied.
class CountingWindow : public ManagerWindowController {
  public:
    int restores = 0;
    void restoreWindowState(const zuv::Value::Dictionary &state) override {
        ++restores;
        ManagerWindowController::restoreWindowState(state);
    }
};

// Records the channel events with the window's client at the time.
struct ChannelEvents : ZUVProjectEventObserver {
    ManagerWindowController *window = nullptr;
    std::vector<std::pair<int, ZUVNetworkClient *>> seen;
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        seen.emplace_back(event.type(), window ? window->networkClient().get() : nullptr);
    }
};

// A channel server that also counts the streams that ended.
class Channel : public devicestest::RecordingChannel {
  public:
    int terminated = 0;
    void networkServiceNetworkStreamWasTerminated(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &) override {
        ++terminated;
    }
};

class MainWindow : public ::testing::Test {
  protected:
    MainWindow() : defaults("Astrel", preferences.file("Astrel.plist")) {
        TC::fps25();
        AppController::initialize(defaults);
        EXPECT_TRUE(channel.started());
    }
    ~MainWindow() override {
        if (window) window->closeAndReconnect("test over");
        zuv::test::runMainFor(0.05);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const char *key : {"windowState", "recentItems"}) zuv::UserDefaults::standard().remove(key);
    }

    // Joins the channel under the name, which answers with the tracks.
    void join(ManagerWindowController *controller, const std::vector<std::string> &tracks,
              const std::string &name = "channel") {
        using zuv::test::runMainUntil;
        window = controller;
        net = ZUVNetworkClient::clientWithName(name, "127.0.0.1", channel.port(), nullptr);
        window->setNetClient(net);
        net->connect();
        ASSERT_TRUE(runMainUntil([&] { return channel.stream && channel.received.size() >= 6; }));
        channel.stream->writeString("retRequestFormat HD 1080i25");
        ASSERT_TRUE(runMainUntil([&] { return !project()->format().empty(); }));
        std::string list = "<retRequestTracks>";
        for (const std::string &id : tracks)
            list += "<track><identifier>" + id + "</identifier><name>" + id + "</name><visible>1</visible></track>";
        channel.stream->writeString(list + "</retRequestTracks>");
        ASSERT_TRUE(runMainUntil([&] { return !project()->playingContext().empty(); }));
        live = ZUVProjectRTContainer::realTimeContainerWithContents();
        project()->setRealTimeContainer(live);
        consumed = channel.received.size();
    }
    ZUVProjectClient *project() const { return window->projectClient().get(); }
    // The documents and plain messages received since the last call,
    // without the project client's periodic warnings request.
    std::vector<std::string> sent() {
        net->writeString("marker");
        EXPECT_TRUE(zuv::test::runMainUntil([&] { return channel.received.back() == "marker"; }));
        std::vector<std::string> out;
        for (size_t i = consumed; i + 1 < channel.received.size(); ++i) {
            zuv::XMLNodePtr doc = zuv::parseXML(channel.received[i]);
            if (doc && doc->name() == "requestWarnings") continue;
            out.push_back(channel.received[i]);
        }
        consumed = channel.received.size();
        return out;
    }
    static std::string rootName(const std::string &message) {
        zuv::XMLNodePtr doc = zuv::parseXML(message);
        return doc ? doc->name() : message;
    }
    // A show document: a folder with a play in the contents, an entry for the
    // play and one for a node the document does not hold.
    std::string writeShow(const std::string &name, std::string *playId = nullptr) {
        auto show = ZUVProjectRTContainer::realTimeContainerWithContents();
        auto play = clip("Opener", 10);
        show->contentsContainer()->firstChildNode()->insertChildNode(play);
        auto good = ZUVProjectRTNode::realTimeNodeReferencing(*play, "v0");
        auto stray = ZUVProjectRTNode::realTimeNodeReferencing(*play, "v0");
        stray->setReferenceNode("no-such-node");
        show->scheduleContainer()->insertChildNode(good);
        show->scheduleContainer()->insertChildNode(stray);
        if (playId) *playId = play->uid();
        const std::string path = documents.file(name);
        EXPECT_TRUE(zuv::replaceFileContents(path, zuv::XMLDocumentString(*show->encodeToXML())));
        return path;
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder preferences, documents;
    zuv::UserDefaults defaults;
    Channel channel;
    ManagerWindowController *window = nullptr;
    ZUVNetworkClient::Ptr net;
    ZUVProjectRTContainer::Ptr live;
    size_t consumed = 0;
};

} // namespace

TEST_F(MainWindow, ASecondClientDropsTheOldOneWithTheDisconnectedEventFirst) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    auto events = std::make_shared<ChannelEvents>();
    events->window = window;
    ZUVProjectEvent::registerForEvents(events, 512);
    auto second = ZUVNetworkClient::clientWithName("channel", "127.0.0.1", channel.port(), nullptr);
    window->setNetClient(second);
    ZUVProjectEvent::deregisterForEvents(events.get());
    ASSERT_FALSE(events->seen.empty());
    EXPECT_EQ(events->seen.front().first, ZUVProjectEventChannelDisconnected);
    EXPECT_EQ(events->seen.front().second, nullptr); // neither the old client nor the new one is attached
    EXPECT_EQ(window->networkClient(), second);
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return channel.terminated == 1; }));
}

TEST_F(MainWindow, ANilClientDropsTheOldOneAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    sent(); // all that was sent so far has arrived
    window->setNetClient(nullptr);
    EXPECT_EQ(window->networkClient(), nullptr);
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return channel.terminated == 1; }));
    for (size_t i = consumed; i < channel.received.size(); ++i)
        EXPECT_EQ(rootName(channel.received[i]), "requestWarnings") << channel.received[i];
}

TEST_F(MainWindow, TheHiddenLayersMenuHoldsTheContentTracksTaggedByTheirContext) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"g1", "g0", "x0", "v0"})); // the contexts come in reverse order
    window->updateHiddenLayersMenu(ManagerWindowController::kHiddenLayersTag, 2100);
    QMenu *menu = window->menuWithTag(ManagerWindowController::kHiddenLayersTag);
    ASSERT_NE(menu, nullptr);
    std::vector<int64_t> tags;
    for (QAction *item : menu->actions()) tags.push_back(zuv::gk2::tag(*item));
    EXPECT_EQ(tags, (std::vector<int64_t>{2100, 2102, 2103}));

    std::vector<bool> hidden;
    for (const auto &context : project()->playingContext()) hidden.push_back(context->hidden());
    menu->actions()[1]->trigger(); // the third context
    hidden[2] = !hidden[2];
    for (size_t i = 0; i < hidden.size(); ++i) EXPECT_EQ(project()->playingContext()[i]->hidden(), hidden[i]) << i;
    EXPECT_EQ(menu->actions()[1]->isChecked(), hidden[2]);
}

TEST_F(MainWindow, TheSavedWindowStateIsAppliedOnce) {
    zuv::UserDefaults::standard().set("windowState", zuv::Value(zuv::Value::Dictionary{{"frame", "10 20 800 600"}}));
    auto *counting = new CountingWindow;
    window = counting;
    counting->restoreDefaultWindowState();
    counting->restoreDefaultWindowState();
    EXPECT_EQ(counting->restores, 1);
    EXPECT_EQ(window->window()->geometry().size(), QSize(800, 600));
    // A layout preset round trip through a property list file.
    const std::string preset = documents.file("Layout.plist");
    window->window()->resize(640, 480);
    ASSERT_TRUE(window->writeWindowLayout(preset));
    window->window()->resize(300, 300);
    ASSERT_TRUE(window->readWindowLayout(preset));
    EXPECT_EQ(window->window()->geometry().size(), QSize(640, 480));
    EXPECT_FALSE(window->readWindowLayout(documents.file("missing.plist")));
}

TEST_F(MainWindow, TheContextMenuOffersRefreshOnlyForLibraryFiles) {
    window = new ManagerWindowController;
    std::unique_ptr<QMenu> node(window->contextMenuForPath("/media/a.mov", clip("a", 1)));
    std::unique_ptr<QMenu> file(window->contextMenuForPath("/media/b.mov", nullptr));
    EXPECT_EQ(node->actions().size(), 2);
    ASSERT_EQ(file->actions().size(), 3);
    EXPECT_EQ(file->actions()[2]->text(), "Refresh");
    EXPECT_EQ(window->contextMenuPath(), "/media/b.mov");
}

TEST_F(MainWindow, OpeningAShowInsertsItsContentsAndOnlyTheEntriesOfThem) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    std::string playId;
    const std::string path = writeShow("Evening.xml", &playId);
    live->contentsContainer()->firstChildNode()->remove();
    ASSERT_TRUE(window->openDocumentWithPath(path)); // the live show is empty: nothing is asked
    const std::vector<std::string> messages = sent();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(rootName(messages[0]), "requestDelete");
    EXPECT_EQ(rootName(messages[1]), "requestDelete");
    EXPECT_EQ(rootName(messages[2]), "requestInsert");
    EXPECT_NE(messages[2].find(playId), std::string::npos); // the folder with the play
    EXPECT_NE(messages[2].find(live->contentsContainer()->uid()), std::string::npos);
    EXPECT_EQ(rootName(messages[3]), "requestInsert");
    EXPECT_NE(messages[3].find(live->scheduleContainer()->uid()), std::string::npos);
    EXPECT_NE(messages[3].find(playId), std::string::npos);
    EXPECT_EQ(messages[3].find("no-such-node"), std::string::npos);
    EXPECT_EQ(window->documentPath(), path);
    EXPECT_EQ(window->recentItems().front(), path);
}

TEST_F(MainWindow, CancelInTheReplaceQuestionLeavesTheShowAndThePath) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    const std::string first = writeShow("First.xml");
    window->setDocumentPath(first);
    live->contentsContainer()->firstChildNode()->insertChildNode(clip("On the show", 5));
    zuv::UserDefaults::standard().remove("replaceShow");
    pressInNextModal("Cancel");
    EXPECT_FALSE(window->openDocumentWithPath(writeShow("Second.xml")));
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_EQ(window->documentPath(), first);
}

TEST_F(MainWindow, TheRecentDocumentsKeepTenMostRecentFirst) {
    window = new ManagerWindowController;
    window->clearRecentDocuments();
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i) {
        paths.push_back("/shows/show" + std::to_string(i) + ".xml");
        window->setDocumentPath(paths.back());
    }
    ASSERT_EQ(window->recentItems().size(), 10u);
    EXPECT_EQ(window->recentItems().front(), paths[10]);
    EXPECT_EQ(window->recentItems().back(), paths[1]); // the oldest went
    window->setDocumentPath(paths[5]);
    EXPECT_EQ(window->recentItems().size(), 10u);
    EXPECT_EQ(window->recentItems().front(), paths[5]);
    EXPECT_EQ(std::count(window->recentItems().begin(), window->recentItems().end(), paths[5]), 1);

    // The menu: the paths, most recent first, a separator and the command that clears them.
    QMenu *menu = window->menuWithTag(ManagerWindowController::kRecentDocumentsTag);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 12);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), paths[5]);
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), paths[10]);
    EXPECT_TRUE(menu->actions()[10]->isSeparator());
    EXPECT_EQ(menu->actions()[11]->text(), "Clear Menu");
    menu->actions()[11]->trigger();
    EXPECT_TRUE(window->recentItems().empty());
    EXPECT_EQ(menu->actions().size(), 1);

    // Kept in the defaults at quit.
    window->setDocumentPath(paths[0]);
    window->applicationWillTerminate();
    const auto stored = zuv::UserDefaults::standard().object("recentItems");
    ASSERT_TRUE(stored && stored->array());
    EXPECT_EQ(stored->array()->size(), 1u);
}

TEST_F(MainWindow, TheTitleNamesTheDocumentAndTheChannel) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}, "Studio 1"));
    EXPECT_EQ(window->window()->windowTitle(), "Untitled [Studio 1]");
    window->setDocumentPath(documents.file("Morning.xml"));
    EXPECT_EQ(window->window()->windowTitle(), "Morning [Studio 1]");
}

TEST_F(MainWindow, SavingWritesTheLiveShowAndNewShowEmptiesIt) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    auto play = clip("Saved", 5);
    live->contentsContainer()->firstChildNode()->insertChildNode(play);
    const std::string path = documents.file("Saved.xml");
    ASSERT_TRUE(zuv::replaceFileContents(path, "earlier"));
    window->setDocumentPath(path);
    window->saveDocument();
    const auto bytes = zuv::readFileBytes(path);
    ASSERT_TRUE(bytes);
    auto saved = std::dynamic_pointer_cast<ZUVProjectRTContainer>(ZUVProjectNode::nodeFromXML(*zuv::parseXML(*bytes)));
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(saved->findNodeWithId(play->uid()), nullptr);

    pressInNextModal("Ok");
    window->newDocument();
    const std::vector<std::string> messages = sent();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(rootName(messages[0]), "requestDelete");
    EXPECT_EQ(rootName(messages[1]), "requestDelete");
    EXPECT_NE(messages[1].find(live->contentsContainer()->firstChildNode()->uid()), std::string::npos);
    EXPECT_EQ(rootName(messages[2]), "requestInsert");
    EXPECT_EQ(window->documentPath(), std::nullopt);
}

TEST_F(MainWindow, TheGpiInDeviceFollowsTheKeymapsDevice) {
    struct Case {
        std::optional<int> device;
        bool usb, ethernet;
    };
    for (const Case &c : {Case{std::nullopt, false, false}, Case{0, true, false}, Case{1, false, true},
                          Case{2, false, false}}) {
        if (c.device)
            zuv::UserDefaults::standard().set("gpiInKeymap", zuv::Value(zuv::Value::Dictionary{{"device", *c.device}}));
        else
            zuv::UserDefaults::standard().remove("gpiInKeymap");
        auto *controller = new ManagerWindowController;
        EXPECT_EQ(controller->usbGpioDevice() != nullptr, c.usb) << c.device.value_or(-1);
        EXPECT_EQ(controller->eBoxDevice() != nullptr, c.ethernet) << c.device.value_or(-1);
        if (controller->eBoxDevice()) EXPECT_EQ(controller->eBoxDevice()->delegate(), controller->keysResponder());
        delete controller;
    }
    zuv::UserDefaults::standard().remove("gpiInKeymap");
}

TEST_F(MainWindow, TheTimelinePaneShowsTheLiveScheduleAndItsPlayButtonPlaysTheTrack) {
    auto *controller = new ManagerWindowController;
    join(controller, {"v0", "g0"});
    ManagerTimeline *timeline = window->timeline();
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->parentWidget(), window->pane("timeline"));
    EXPECT_EQ(timeline->project().get(), project());

    auto play = clip("Opener", 10);
    play->removeAttributeForKey(zuvNodeStartKey);
    live->contentsContainer()->firstChildNode()->insertChildNode(play);
    live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*play, "v0"));
    ASSERT_EQ(live->statusForNode(*play), ZUVLiveNodeStatusNext);
    sent();

    window->window()->resize(1400, 700);
    window->window()->show();
    QCoreApplication::sendPostedEvents();
    ProjectTimelineLiveTitles *titles = timeline->titles();
    ASSERT_FALSE(titles->rowForTrack("v0").isEmpty());
    const QPointF thumbnail(1 + 47 + 1 + 88 + 1 + 124 + 1 + 30, titles->rowForTrack("v0").center().y());
    QMouseEvent press(QEvent::MouseButtonPress, thumbnail, titles->mapToGlobal(thumbnail), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(titles, &press);
    // The responder hands its commands to the main loop.
    const auto played = [&] { return std::count(channel.received.begin(), channel.received.end(), "playtrack v0"); };
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return played() > 0; }));
    zuv::test::runMainFor(0.05);
    EXPECT_EQ(played(), 1);
}
