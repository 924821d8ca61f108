// The main window against a channel server on loopback that records every
// message: the connection, the hidden-layers menu, the window state, the
// context menu, and the show documents (open, save, cancel, recent documents, title).
#include "platform/gui/ZUVWindowAdditions.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "model/tests/ModelTestSupport.h"
#include "apps/Astrel/testsupport/AstrelTesting.h"
#include "apps/Astrel/testsupport/BarColours.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "apps/Astrel/ManagerLiveView.h"
#include "apps/Astrel/ManagerTimeline.h"
#include "apps/Astrel/ImportEdgeController.h"
#include "apps/Astrel/ManagerWBInterfaceController.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "apps/Astrel/testsupport/JoinedChannel.h"
#include "apps/Astrel/ManagerPreferencesController.h"
#include "preview/gui/DeviceEventsWindowController.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "apps/Astrel/TemplateChooserController.h"
#include "apps/Astrel/TemplatePackageDownload.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gui/testsupport/ZUVOpenedURLs.h"
#include "guikit2/ZUVGK2Additions.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "platform/base/ZUVLocalizedDate.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "model/ZUVProjectResource.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTitleView.h"
#include "engine/ZUVVantor.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/gui/ZUVDrawingAdditions.h"

#include <QProxyStyle>
#include <filesystem>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QMainWindow>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstring>

using namespace modeltest;

namespace {

// Counts the states applied.
class CountingWindow : public ManagerWindowController {
  public:
    // Lives in the derived class, so a test must keep a CountingWindow pointer beside the
    // fixture's `window` to read it.
    int restores = 0;
    void restoreWindowState(const zuv::Value::Dictionary &state) override {
        // Count first, then hand on to the base class: the state still takes effect, so a test can
        // check the number of calls and the resulting geometry together.
        ++restores;
        ManagerWindowController::restoreWindowState(state);
    }
};

// Records the channel events with the window's client at the time.
struct ChannelEvents : ZUVProjectEventObserver {
    // Set this before registering the observer. While it is null an event is recorded with a null
    // client, which looks the same as a window that has no client attached.
    ManagerWindowController *window = nullptr;
    // Pairs of event type and client in order of arrival. The pointers are raw and keep no client
    // alive, so compare them but do not follow them later.
    std::vector<std::pair<int, ZUVNetworkClient *>> seen;
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        // The client is read while the event is being delivered. Reading it after the switch would
        // show the new client and say nothing about the order of the steps.
        seen.emplace_back(event.type(), window ? window->networkClient().get() : nullptr);
    }
};

// A channel server that also counts the streams that ended.
class Channel : public devicestest::RecordingChannel {
  public:
    // Grows while the main loop runs, so tests wait for the expected count with runMainUntil
    // instead of reading it straight after a client was dropped.
    int terminated = 0;
    void networkServiceNetworkStreamWasTerminated(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &) override {
        ++terminated;
    }
};

// The fixture pairs one window with one recording channel. A test usually calls join(), changes
// the local show `live`, triggers the window and compares what sent() returns. The channel records
// requests without carrying them out, so `live` keeps its nodes until the test itself changes
// them. Tests that need no channel set `window` directly and leave `net` and `live` empty, and
// must then not call sent() or project().
class MainWindow : public ::testing::Test {
  protected:
    // `defaults` is built from a path inside `preferences`, which works because members are
    // constructed in the order they are declared and `preferences` stands before `defaults`. Keep
    // that order when adding members.
    MainWindow() : defaults("Astrel", preferences.file("Astrel.plist")) {
        // The frame arithmetic of the tests counts 25 frames to the second; the dropped playlist
        // test, for one, divides frames by 25 to get seconds.
        TC::fps25();
        AppController::initialize(defaults);
        // A constructor cannot use the ASSERT macros, since they return from the function, so a
        // channel that did not start is reported here and the test body still runs.
        EXPECT_TRUE(channel.started());
    }
    // The body runs before the members are destroyed, so the channel and the client still exist
    // while the window closes. `window` is null if a test made no window or deleted its
    // controllers itself.
    ~MainWindow() override {
        if (window) window->closeAndReconnect("test over");
        // Gives the main loop a moment to handle what closing the window set off, before the
        // deferred deletions are delivered.
        zuv::test::runMainFor(0.05);
        // Objects given to deleteLater() are not deleted by an ordinary pass over posted events.
        // Asking for this event type by name deletes them now, while the things they may still
        // refer to exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // These keys sit in the standard defaults, not in the fixture's own `defaults`, and would
        // still be set for the next test of the process. The first start test, for example,
        // requires that "windowState" is absent. Tests that set further standard keys remove those
        // themselves.
        for (const char *key : {"windowState", "recentItems", "workbenchDoubleClickAction", "keyboardTapSeconds"})
            zuv::UserDefaults::standard().remove(key);
        if (resetRepositories) ZUVProjectResource::resetRepositories();
    }

    // The only graphic repository: the folder "Graphics" of the documents with
    // small red pictures of the names; the repositories are reset at the end.
    void graphicRepository(std::initializer_list<const char *> names) {
        // The folder must exist before the pictures are saved, as QImage::save creates no
        // directories. A failed ASSERT leaves just this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to end the test as well.
        const std::string folder = documents.file("Graphics");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        QImage picture(16, 9, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // QImage takes the file format from the suffix of the name, so the names passed in need a
        // picture extension such as ".png".
        for (const char *name : names) ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/" + name)));
        // Reset before adding: otherwise repositories registered earlier in the process would
        // stand beside this folder and change the row counts that the library tests compare.
        ZUVProjectResource::resetRepositories();
        ZUVProjectResource::addGraphicRepository(folder);
        // Tells the destructor to reset the repositories again; a test that did not call this
        // helper leaves them alone.
        resetRepositories = true;
    }

    // Joins the channel under the name, which answers with the tracks.
    void join(ManagerWindowController *controller, const std::vector<std::string> &tracks,
              const std::string &name = "channel") {
        // Stored before the first assertion, so the destructor closes the window even when joining
        // fails half way.
        window = controller;
        // Fills `net` with the client through which sent() later writes its marker. The assertion
        // returns from join() alone, which is why the tests wrap the call to join() once more.
        ASSERT_NO_FATAL_FAILURE(astreltest::joinLoopbackChannel(*window, channel, net, tracks, name, 6));
        // A local show with a contents folder stands in the project client, so tests can insert
        // nodes directly and look up the ids that the window's requests have to name.
        live = ZUVProjectRTContainer::realTimeContainerWithContents();
        project()->setRealTimeContainer(live);
        // What the window exchanged with the channel while joining counts as read, so the first
        // sent() starts with the test's own messages.
        consumed = channel.received.size();
    }
    // A borrowed pointer: the window's project client must outlive its use, and `window` must be
    // set.
    ZUVProjectClient *project() const { return window->projectClient().get(); }
    // The documents and plain messages received since the last call,
    // without the project client's periodic warnings request.
    std::vector<std::string> sent() {
        // The marker is written on the same stream after everything the window has sent so far.
        // Once it arrives, the earlier messages have arrived too, and no waiting time has to be
        // guessed.
        net->writeString("marker");
        // The size check matters when nothing new has come in: the marker of the previous call
        // would still be the last message and would end the wait at once.
        EXPECT_TRUE(zuv::test::runMainUntil(
            [&] { return channel.received.size() > consumed && channel.received.back() == "marker"; }));
        std::vector<std::string> out;
        // Stops before the last message, which is the marker. With `consumed` at 6 and nine
        // messages received, the indexes 6 and 7 are looked at, index 8 is the marker, and
        // `consumed` then becomes 9.
        for (size_t i = consumed; i + 1 < channel.received.size(); ++i) {
            zuv::XMLNodePtr doc = zuv::parseXML(channel.received[i]);
            // The warnings request comes by the clock and not by what a test does. Left in, it
            // would make the exact message counts of the tests depend on timing. Plain text
            // messages give no document here and are kept.
            if (doc && doc->name() == "requestWarnings") continue;
            out.push_back(channel.received[i]);
        }
        consumed = channel.received.size();
        return out;
    }
    // Gives the element name for an XML message and the text itself for anything that does not
    // parse, so a failed comparison still shows what was received.
    static std::string rootName(const std::string &message) {
        zuv::XMLNodePtr doc = zuv::parseXML(message);
        return doc ? doc->name() : message;
    }
    // A show document: a folder with a play in the contents, an entry for the
    // play and one for a node the document does not hold.
    std::string writeShow(const std::string &name, std::string *playId = nullptr) {
        // Builds the show in memory and writes it in the form that a container encodes itself to,
        // so opening the file runs the real reading code.
        auto show = ZUVProjectRTContainer::realTimeContainerWithContents();
        auto play = clip("Opener", 10);
        show->contentsContainer()->firstChildNode()->insertChildNode(play);
        auto good = ZUVProjectRTNode::realTimeNodeReferencing(*play, "v0");
        // Made as a valid entry for the play and then pointed at an id that no node has. Apart
        // from its reference it is like the good entry, so leaving it out can have no other cause.
        auto stray = ZUVProjectRTNode::realTimeNodeReferencing(*play, "v0");
        stray->setReferenceNode("no-such-node");
        show->scheduleContainer()->insertChildNode(good);
        show->scheduleContainer()->insertChildNode(stray);
        // The id is made with the clip, so a test that looks for the play in the messages has to
        // get it from here.
        if (playId) *playId = play->uid();
        const std::string path = documents.file(name);
        EXPECT_TRUE(zuv::replaceFileContents(path, zuv::XMLDocumentString(*show->encodeToXML())));
        return path;
    }

    // Members are destroyed in reverse order: the show and the client first, then the channel,
    // then the defaults, and the temporary folders last, after the objects that use files in them.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder preferences, documents;
    zuv::UserDefaults defaults;
    Channel channel;
    // Not owned by a smart pointer. The destructor closes it through closeAndReconnect, and a test
    // that deletes a controller itself must not store it here.
    ManagerWindowController *window = nullptr;
    ZUVNetworkClient::Ptr net;
    ZUVProjectRTContainer::Ptr live;
    // Index of the first entry of channel.received that sent() has not looked at yet.
    size_t consumed = 0;
    bool resetRepositories = false;
};

} // namespace

TEST_F(MainWindow, ASecondClientDropsTheOldOneWithTheDisconnectedEventFirst) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    auto events = std::make_shared<ChannelEvents>();
    events->window = window;
    // Registered after the join, so the connection events of the first client are not recorded and
    // the front of `seen` belongs to the switch.
    ZUVProjectEvent::registerForEvents(events, 512);
    // The second client talks to the same channel server, so one count of ended streams covers
    // both clients.
    auto second = zuv::test::loopbackChannelClient(channel, "channel", nullptr);
    window->setNetClient(second);
    ZUVProjectEvent::deregisterForEvents(events.get());
    ASSERT_FALSE(events->seen.empty());
    EXPECT_EQ(events->seen.front().first, ZUVProjectEventChannelDisconnected);
    EXPECT_EQ(events->seen.front().second, nullptr); // neither the old client nor the new one is attached
    EXPECT_EQ(window->networkClient(), second);
    // The server hears of the dropped stream through the main loop. A count of exactly one means
    // that the old stream ended while the new one stays open.
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return channel.terminated == 1; }));
}

TEST_F(MainWindow, ANilClientDropsTheOldOneAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    sent(); // all that was sent so far has arrived
    window->setNetClient(nullptr);
    EXPECT_EQ(window->networkClient(), nullptr);
    // Waiting for the end of the stream before looking at the messages gives late ones the time to
    // arrive.
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return channel.terminated == 1; }));
    // The loop reads the records directly, because sent() would need the client that was just
    // dropped. The periodic warnings request may have been written before the drop and is allowed.
    for (size_t i = consumed; i < channel.received.size(); ++i)
        EXPECT_EQ(rootName(channel.received[i]), "requestWarnings") << channel.received[i];
}

TEST_F(MainWindow, ToolTipsComeAfterHalfASecondInTheApplicationsOwnStyle) {
    // The look of the application (an earlier window of this process may have set the delay already).
    const auto lookOf = [](const QStyle *style) {
        // Looks through a proxy style to the style beneath it, so the same look is found whether
        // or not an earlier window of the process has already wrapped the application's style.
        const auto *proxy = qobject_cast<const QProxyStyle *>(style);
        return proxy ? proxy->baseStyle()->name() : style->name();
    };
    // Read before the window is made, since making it may wrap the style.
    const QString styleName = lookOf(QApplication::style());
    ASSERT_FALSE(styleName.isEmpty());
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
    ASSERT_TRUE(qobject_cast<QProxyStyle *>(QApplication::style()));
    EXPECT_EQ(lookOf(QApplication::style()), styleName); // the look stays the application's
    // A second window keeps the one style.
    const QStyle *style = QApplication::style();
    // Half of the usual delay: 0.25 seconds must come out as 250 milliseconds from the same style
    // object. A new proxy for each call would wrap the styles deeper and deeper.
    zuv::gui::setInitialToolTipDelay(0.25);
    EXPECT_EQ(QApplication::style(), style);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 250);
    // The style belongs to the application and outlives this test, so the delay is put back to the
    // half second that a window sets.
    zuv::gui::setInitialToolTipDelay(0.5);
}

TEST_F(MainWindow, TheHiddenLayersMenuHoldsTheContentTracksTaggedByTheirContext) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"g1", "g0", "x0", "v0"})); // the contexts come in reverse order
    // The second argument is the tag of the first context; an item's tag is this base plus the
    // index of its context.
    window->updateHiddenLayersMenuWithTag(ManagerWindowController::kHiddenLayersTag, 2100);
    QMenu *menu = window->menuWithTag(ManagerWindowController::kHiddenLayersTag);
    ASSERT_NE(menu, nullptr);
    std::vector<int64_t> tags;
    for (QAction *item : menu->actions()) tags.push_back(zuv::gk2::tag(*item));
    // Reversed, the tracks give the contexts v0, x0, g0 and g1 with the indexes 0 to 3. The
    // context x0 gets no item, but its index stays used up, hence 2100, 2102 and 2103 with a gap
    // at 2101. Code that maps an item to its context must go by the tag and not by the item's
    // position.
    EXPECT_EQ(tags, (std::vector<int64_t>{2100, 2102, 2103}));

    std::vector<bool> hidden;
    for (const auto &context : project()->playingContext()) hidden.push_back(context->hidden());
    // The item at position 1 carries the tag 2102 and so stands for the context at index 2. Using
    // the position as an index would change x0 instead, which the loop below would notice.
    menu->actions()[1]->trigger(); // the third context
    // Flips the expected value of that one context. The others keep the values taken before the
    // click, so a change to a neighbour fails as well.
    hidden[2] = !hidden[2];
    for (size_t i = 0; i < hidden.size(); ++i) EXPECT_EQ(project()->playingContext()[i]->hidden(), hidden[i]) << i;
    // The check mark means hidden, not shown.
    EXPECT_EQ(menu->actions()[1]->isChecked(), hidden[2]);
}

TEST_F(MainWindow, TheWindowMenuDocksTheWorkbenchAndTogglesItsColumnsByTag) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    QAction *dock = nullptr, *name = nullptr, *hideAll = nullptr;
    for (QAction *menu : window->window()->menuBar()->actions())
        if (menu->menu()) {
            // The search goes through the menus in turn, and an item once found is kept. Asking
            // again in later menus would overwrite it with null.
            dock = dock ? dock : zuv::gk2::itemAtAnyLevelWithTag(*menu->menu(), ManagerWBInterfaceController::kDockTag);
            name = name ? name : zuv::gk2::itemAtAnyLevelWithTag(*menu->menu(), 2001); // column "1"
            hideAll = hideAll ? hideAll : zuv::gk2::itemAtAnyLevelWithTag(*menu->menu(), 2031);
        }
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(hideAll, nullptr);
    ManagerWBInterfaceController *workbench = window->workbench();
    // The column is looked up by its identifier, so the test holds if the columns stand in another
    // order.
    const int nameColumn = workbench->workbenchController()->columnForIdentifier("1");
    EXPECT_TRUE(dock->isChecked());
    name->trigger();
    EXPECT_TRUE(workbench->workbenchOutlineView()->isColumnHidden(nameColumn));
    name->trigger();
    EXPECT_FALSE(workbench->workbenchOutlineView()->isColumnHidden(nameColumn));
    // The column has just been made visible again, so hiding it can only come from this item.
    hideAll->trigger();
    EXPECT_TRUE(workbench->workbenchOutlineView()->isColumnHidden(nameColumn));
    // The item's check mark follows the real dock state in both directions, which is why it is
    // tested after undocking and again after docking.
    dock->trigger();
    EXPECT_FALSE(workbench->docked());
    EXPECT_FALSE(dock->isChecked());
    dock->trigger();
    EXPECT_TRUE(workbench->docked());
    EXPECT_TRUE(dock->isChecked());
}

TEST_F(MainWindow, TheSavedWindowStateIsAppliedOnce) {
    // Rectangles are stored as text, first the origin and then the size: "{{10, 20}, {800, 600}}"
    // is a window of 800 by 600.
    zuv::UserDefaults::standard().set("windowState", zuv::Value(zuv::Value::Dictionary{{"windowRect", "{{10, 20}, {800, 600}}"}}));
    auto *counting = new CountingWindow;
    window = counting;
    counting->restoreDefaultWindowState();
    // The second call must not reach restoreWindowState again, or it would throw away what was
    // moved or resized since the first.
    counting->restoreDefaultWindowState();
    EXPECT_EQ(counting->restores, 1);
    EXPECT_EQ(window->window()->geometry().size(), QSize(800, 600));
    // A layout preset round trip through a property list file.
    const std::string preset = documents.file("Layout.plist");
    window->window()->resize(640, 480);
    ASSERT_TRUE(window->writeWindowLayout(preset));
    // A third size between writing and reading: 640 by 480 can then only come from the file and
    // not from the window's present state.
    window->window()->resize(300, 300);
    ASSERT_TRUE(window->readWindowLayout(preset));
    EXPECT_EQ(window->window()->geometry().size(), QSize(640, 480));
    // A layout file that does not exist is reported as false.
    EXPECT_FALSE(window->readWindowLayout(documents.file("missing.plist")));
}

TEST_F(MainWindow, TheContextMenuOffersRefreshOnlyForLibraryFiles) {
    window = new ManagerWindowController;
    // The caller owns the menus it gets, hence the unique pointers. No channel is needed for
    // building them.
    std::unique_ptr<QMenu> node(window->contextMenuForPath("/media/a.mov", clip("a", 1)));
    std::unique_ptr<QMenu> file(window->contextMenuForPath("/media/b.mov", nullptr));
    // With a node the menu has two commands. Without one the path stands for a library file, and
    // "Refresh" follows as a third.
    EXPECT_EQ(node->actions().size(), 2);
    ASSERT_EQ(file->actions().size(), 3);
    EXPECT_EQ(file->actions()[2]->text(), "Refresh");
    // The window remembers the path of the menu asked for last, and the file's menu was made
    // second. The commands of a menu act on this path, so the one triggered below must be the
    // latest.
    EXPECT_EQ(window->contextMenuPath(), "/media/b.mov");
    // Reveal: without a file manager on the session bus, the desktop opens the folder
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    // Must exist before the command is triggered, as it collects the addresses that are opened
    // from then on.
    zuv::guitest::OpenedURLs urls;
    file->actions()[0]->trigger();
    // The folder is opened, not the file: /media/b.mov gives /media.
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl::fromLocalFile("/media")});
}

TEST_F(MainWindow, OpeningAShowInsertsItsContentsAndOnlyTheEntriesOfThem) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    std::string playId;
    const std::string path = writeShow("Evening.xml", &playId);
    // Removing the folder makes the live show empty, so openDocumentWithPath can run without a
    // modal question that this test does not answer.
    live->contentsContainer()->firstChildNode()->remove();
    ASSERT_TRUE(window->openDocumentWithPath(path)); // the live show is empty: nothing is asked
    const std::vector<std::string> messages = sent();
    // Two deletions clear the show, then the contents go in, then the schedule. The contents come
    // first because a schedule entry refers to its play by id, and the play has to be there by
    // then.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(rootName(messages[0]), "requestDelete");
    EXPECT_EQ(rootName(messages[1]), "requestDelete");
    EXPECT_EQ(rootName(messages[2]), "requestInsert");
    EXPECT_NE(messages[2].find(playId), std::string::npos); // the folder with the play
    EXPECT_NE(messages[2].find(live->contentsContainer()->uid()), std::string::npos);
    EXPECT_EQ(rootName(messages[3]), "requestInsert");
    // The target is the schedule container here and the contents container in the message before,
    // so each half of the document lands in its own part of the show.
    EXPECT_NE(messages[3].find(live->scheduleContainer()->uid()), std::string::npos);
    // The good entry is in the message and the stray one is not: entries are checked against the
    // nodes the document holds before anything is sent.
    EXPECT_NE(messages[3].find(playId), std::string::npos);
    EXPECT_EQ(messages[3].find("no-such-node"), std::string::npos);
    EXPECT_EQ(window->documentPath(), path);
    EXPECT_EQ(window->recentItems().front(), path);
}

TEST_F(MainWindow, CancelInTheReplaceQuestionLeavesTheShowAndThePath) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    const std::string first = writeShow("First.xml");
    // An earlier path is set, so that the test can tell a path left alone from one that was
    // cleared.
    window->setDocumentPath(first);
    // A clip on the show makes it non-empty, which is what brings up the question.
    live->contentsContainer()->firstChildNode()->insertChildNode(clip("On the show", 5));
    zuv::UserDefaults::standard().remove("replaceShow");
    // Arranged before the call, because the question is modal and openDocumentWithPath does not
    // return until a button is pressed.
    pressInNextModal("Cancel");
    EXPECT_FALSE(window->openDocumentWithPath(writeShow("Second.xml")));
    // Not even a deletion may have been sent: the question has to be answered before the first
    // request goes out.
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_EQ(window->documentPath(), first);
}

TEST_F(MainWindow, TheTemplateChooserItemOpensOneChooserOnTheInstalledPackage) {
    TestAppController app(defaults, {});
    app.templateChooserMenuItem()->trigger(); // no main window: nothing opens
    window = new ManagerWindowController;
    EXPECT_EQ(window->templateChooser(), nullptr);
    const std::string package = TemplatePackageDownload::defaultPackagePath();
    // rfind with position 0 is a test for a prefix. It makes sure that the package path lies under
    // the test's temporary root before a file is written there, and not in the real user folder.
    ASSERT_EQ(package.rfind(roots.userRoot(), 0), 0u);
    // One template in the package folder is enough for the chooser to count the package as
    // installed.
    ASSERT_TRUE(zuv::test::writeFile(package + "/Tickers/Crawl.jscomposition/config.xml", "<config/>"));

    app.templateChooserMenuItem()->trigger();
    TemplateChooserController *chooser = window->templateChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    // The chooser finds the package while the main loop runs, so the folder page can be checked
    // only after this wait.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return chooser->templatePackageIsInstalled(); }));
    EXPECT_TRUE(chooser->isFolderPageShown());
    // With the package in place no download may have been started.
    EXPECT_FALSE(chooser->download().isRunning());
    chooser->close();
    app.templateChooserMenuItem()->trigger();
    // Closing hides the chooser and does not end it; the menu item brings the same object back.
    EXPECT_EQ(window->templateChooser(), chooser);
    EXPECT_TRUE(chooser->isVisible());
}

TEST_F(MainWindow, TheImportItemOpensOneImportWindowWithTheRepositoriesAsTargets) {
    TestAppController app(defaults, {});
    app.importEdgeProjectMenuItem()->trigger(); // no main window: nothing opens
    window = new ManagerWindowController;
    EXPECT_EQ(window->importEdgeController(), nullptr);
    app.importEdgeProjectMenuItem()->trigger();
    ImportEdgeController *importer = window->importEdgeController();
    ASSERT_NE(importer, nullptr);
    EXPECT_TRUE(importer->isVisible());
    QComboBox *targets = importer->importTargetRepositoryPopup();
    // Guards the next line, which reads the last title by count minus one.
    ASSERT_GT(targets->count(), 0);
    EXPECT_EQ(targets->itemText(targets->count() - 1), "Other...");
    // Taken before the second opening. If the repositories were appended each time the window is
    // shown, the count would grow.
    const int count = targets->count();
    importer->close();
    app.importEdgeProjectMenuItem()->trigger();
    EXPECT_EQ(window->importEdgeController(), importer);
    EXPECT_EQ(targets->count(), count) << "titles already there are not added again";
}

TEST_F(MainWindow, TheRecentDocumentsKeepTenMostRecentFirst) {
    window = new ManagerWindowController;
    // Starts from an empty list, whatever the window took over when it was made.
    window->clearRecentDocuments();
    std::vector<std::string> paths;
    // Eleven paths for a list of ten: show0 is the one that drops out, which leaves show10 at the
    // front and show1 at the back.
    for (int i = 0; i < 11; ++i) {
        paths.push_back("/shows/show" + std::to_string(i) + ".xml");
        window->setDocumentPath(paths.back());
    }
    ASSERT_EQ(window->recentItems().size(), 10u);
    EXPECT_EQ(window->recentItems().front(), paths[10]);
    EXPECT_EQ(window->recentItems().back(), paths[1]); // the oldest went
    // A path that is already in the list moves to the front and is not added twice. The order is
    // then 5, 10, 9, 8, 7, 6, 4, 3, 2, 1.
    window->setDocumentPath(paths[5]);
    EXPECT_EQ(window->recentItems().size(), 10u);
    EXPECT_EQ(window->recentItems().front(), paths[5]);
    EXPECT_EQ(std::count(window->recentItems().begin(), window->recentItems().end(), paths[5]), 1);

    // The menu: the paths, most recent first, a separator and the command that clears them.
    QMenu *menu = window->menuWithTag(ManagerWindowController::kRecentDocumentsTag);
    ASSERT_NE(menu, nullptr);
    // Ten paths at the indexes 0 to 9, the separator at 10 and the clearing command at 11.
    ASSERT_EQ(menu->actions().size(), 12);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), paths[5]);
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), paths[10]);
    EXPECT_TRUE(menu->actions()[10]->isSeparator());
    EXPECT_EQ(menu->actions()[11]->text(), "Clear Menu");
    menu->actions()[11]->trigger();
    EXPECT_TRUE(window->recentItems().empty());
    // One item is left once the list is empty; the paths do not stay behind in the menu.
    EXPECT_EQ(menu->actions().size(), 1);

    // Kept in the defaults at quit.
    window->setDocumentPath(paths[0]);
    // Quitting writes the list to the standard defaults. It was cleared before, so just the one
    // path set since then is stored.
    window->applicationWillTerminate();
    const auto stored = zuv::UserDefaults::standard().object("recentItems");
    ASSERT_TRUE(stored && stored->array());
    EXPECT_EQ(stored->array()->size(), 1u);
}

TEST_F(MainWindow, TheTitleNamesTheDocumentAndTheChannel) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}, "Studio 1"));
    EXPECT_EQ(window->window()->windowTitle(), "Untitled [Studio 1]");
    window->setDocumentPath(documents.file("Morning.xml"));
    // The title takes the file name without its folder and extension, followed by the channel's
    // name in brackets.
    EXPECT_EQ(window->window()->windowTitle(), "Morning [Studio 1]");
}

TEST_F(MainWindow, SavingWritesTheLiveShowAndNewShowEmptiesIt) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    auto play = clip("Saved", 5);
    live->contentsContainer()->firstChildNode()->insertChildNode(play);
    const std::string path = documents.file("Saved.xml");
    // The file exists with other contents, so the test also shows that saving replaces a file
    // instead of failing or appending to it.
    ASSERT_TRUE(zuv::replaceFileContents(path, "earlier"));
    // With a path set, saveDocument writes there without asking for a name.
    window->setDocumentPath(path);
    window->saveDocument();
    const auto bytes = zuv::readFileBytes(path);
    ASSERT_TRUE(bytes);
    // Read back through the node reader and not compared as text, so the test depends on what the
    // file means and not on how it is laid out.
    auto saved = std::dynamic_pointer_cast<ZUVProjectRTContainer>(ZUVProjectNode::nodeFromXML(*zuv::parseXML(*bytes)));
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(saved->findNodeWithId(play->uid()), nullptr);

    // newDocument asks before it empties the show, and the question blocks, so the answer is
    // arranged beforehand.
    pressInNextModal("Ok");
    window->newDocument();
    const std::vector<std::string> messages = sent();
    // Two deletions followed by one insertion, which gives the emptied show its new contents.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(rootName(messages[0]), "requestDelete");
    EXPECT_EQ(rootName(messages[1]), "requestDelete");
    // The folder can still be found in `live` at this point, because the channel records the
    // request and does not carry it out.
    EXPECT_NE(messages[1].find(live->contentsContainer()->firstChildNode()->uid()), std::string::npos);
    EXPECT_EQ(rootName(messages[2]), "requestInsert");
    EXPECT_EQ(window->documentPath(), std::nullopt);
}

TEST_F(MainWindow, TheGpiInDeviceFollowsTheKeymapsDevice) {
    // An empty `device` stands for a keymap that was never stored. The two flags say which of the
    // device objects has to exist.
    struct Case {
        std::optional<int> device;
        bool usb, ethernet;
    };
    // Of the device numbers tried here, 0 gives the USB device, 1 gives the Ethernet box and 2
    // gives neither, the same as no keymap at all.
    for (const Case &c : {Case{std::nullopt, false, false}, Case{0, true, false}, Case{1, false, true},
                          Case{2, false, false}}) {
        if (c.device)
            zuv::UserDefaults::standard().set("gpiInKeymap", zuv::Value(zuv::Value::Dictionary{{"device", *c.device}}));
        else
            zuv::UserDefaults::standard().remove("gpiInKeymap");
        // A new controller for each case, as the defaults are changed between them. It is not
        // stored in `window`, because it is deleted below and the destructor would otherwise use a
        // dead pointer.
        auto *controller = new ManagerWindowController;
        EXPECT_EQ(controller->usbGpioDevice() != nullptr, c.usb) << c.device.value_or(-1);
        EXPECT_EQ(controller->eBoxDevice() != nullptr, c.ethernet) << c.device.value_or(-1);
        // The box reports to the key responder, so its inputs take the same way as the keys.
        if (controller->eBoxDevice()) EXPECT_EQ(controller->eBoxDevice()->delegate(), controller->keysResponder());
        delete controller;
    }
    zuv::UserDefaults::standard().remove("gpiInKeymap");
}

// ---- layout, window state, events, drops and export ---------------------------------------------------------

namespace {

// Turns a frame of the layout pass into widget coordinates, for content of the given height. The
// int conversions cut off fractions, so a frame with a fraction compares equal to the pixel below
// it.
QRect frameOf(const astrel::Frame &frame, double height) {
    const astrel::Frame f = astrel::flipped(frame, height);
    return QRect(int(f.x), int(f.y), int(f.width), int(f.height));
}

// Gives the window's content the width and height and runs the layout pass.
void layOut(ManagerWindowController &window, int width, int height) {
    QWidget *content = window.window()->centralWidget();
    // A fixed size makes the result independent of the screen and of what the window manager
    // grants.
    content->setFixedSize(width, height);
    // Called directly, so the panes have their frames on return and no resize event has to be
    // waited for.
    window.resizeComponents();
}

} // namespace

namespace {
// The contrast ratio of two colours (1 to 21), from their relative luminance.
double contrastRatio(const QColor &a, const QColor &b) {
    // The weighted sum of the three channels after each has been made linear; black gives 0 and
    // white gives 1.
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

// The workbench's status line in the window as it fills a 1920 × 1080
// screen: a selection's count and duration show whole, in a text that stands
// out from the pane behind it as the rows' text does.
TEST_F(MainWindow, TheWorkbenchsStatusLineShowsTheSelectionsDurationWholeAndReadable) {
    window = new ManagerWindowController;
    // The label counts as visible only when its window is shown, and the assertion on isVisible
    // below needs that.
    window->window()->show();
    layOut(*window, 1920, 1000);
    WorkbenchController *workbench = window->workbench()->workbenchController();
    QLabel *line = workbench->itemsLabel();
    ASSERT_NE(line, nullptr);
    const QString text = "12 selected with duration 01:23:45:12";
    workbench->setStatusText(text.toStdString(), true);
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), text);
    // Compares the width of the text in the label's own font with the room inside its margins; a
    // larger width would mean that the end of the duration is cut off.
    EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(text), line->contentsRect().width());
    // The picture of the line in the window: its ground at its empty right end, its text the colour farthest from it.
    QWidget *content = window->window()->centralWidget();
    const QImage picture = content->grab(QRect(line->mapTo(content, QPoint()), line->size())).toImage();
    // Two pixels from the right edge at half height.
    const QColor ground = picture.pixelColor(picture.width() - 2, picture.height() / 2);
    // Starts as the ground colour, with a ratio of 1. If no text were drawn it would stay there
    // and fail the limit of 4.5 below.
    QColor ink = ground;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (contrastRatio(picture.pixelColor(x, y), ground) > contrastRatio(ink, ground))
                ink = picture.pixelColor(x, y);
    // Text edges are blended with the ground, so the pixel with the highest contrast is taken,
    // which is the nearest to the real text colour.
    EXPECT_GE(contrastRatio(ink, ground), 4.5) << ink.name().toStdString() << " on " << ground.name().toStdString();
    // The ratio is the same for dark on light, so the direction is checked on its own.
    EXPECT_GT(ink.lightness(), ground.lightness()) << "light text on the dark pane";
}

TEST_F(MainWindow, ThePreviewPaneHoldsTheLocalPlayoutPreviewDrivenByTheKeyResponder) {
    window = new ManagerWindowController;
    layOut(*window, 1920, 1000);
    PlayoutPreviewView *preview = window->playoutPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->parentWidget(), window->pane("preview"));
    // Applies the pending layout now. Without it the preview could still have the geometry from
    // before the pane got its size.
    window->pane("preview")->layout()->activate();
    EXPECT_EQ(preview->geometry(), QRect(QPoint(0, 0), window->pane("preview")->size()));
    EXPECT_EQ(window->keysResponder()->preview(), preview);
    // K goes to the window's responder, which sets the preview's speed.
    const auto pressK = [preview] {
        // The event is sent straight to the preview, so neither keyboard focus nor an active
        // window is needed.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "k");
        QCoreApplication::sendEvent(preview, &press);
    };
    pressK();
    EXPECT_EQ(preview->previewSpeed(), 1);
    // The same key works as a switch: the speed goes from 0 to 1 and back to 0.
    pressK();
    EXPECT_EQ(preview->previewSpeed(), 0);
}

TEST_F(MainWindow, ThePanesTakeTheFramesOfTheLayoutPass) {
    window = new ManagerWindowController;
    // Without the channel's output feed the live pane starts hidden; shown here.
    ASSERT_EQ(window->liveDock()->status(), 1);
    window->toggleLive();
    layOut(*window, 1920, 1000);
    const astrel::Layout &layout = window->lastLayout();
    // The columns add up to the whole width: 355 for the library, 9 of space, 1192 for the centre,
    // 9 of space and 355 for the inspector make 1920.
    EXPECT_EQ(layout.centre.width, 1192);
    EXPECT_EQ(layout.areaHeight, 379);
    EXPECT_EQ(window->pane("library")->geometry(), QRect(0, 0, 355, 1000));
    EXPECT_EQ(window->pane("inspector")->geometry(), QRect(1565, 0, 355, 1000));
    EXPECT_EQ(window->titleView()->geometry(), QRect(364, 0, 1192, 379));
    // The two previews share the centre with 20 between and around them: 20 + 566 + 20 + 566 + 20
    // = 1192. From top to bottom, 41 + 318 + 20 gives the area height of 379.
    EXPECT_EQ(window->pane("preview")->geometry(), QRect(20, 41, 566, 318));
    EXPECT_EQ(window->pane("live")->geometry(), QRect(606, 41, 566, 318));
    // The layout's frames are measured with the other vertical direction, so they pass through
    // frameOf before being compared with a widget's geometry.
    EXPECT_EQ(window->pane("timeline")->geometry(), frameOf(*layout.timeline, 1000));
    // The workbench ends where the status bar begins, 34 above the bottom of the content.
    EXPECT_EQ(window->pane("workbench")->geometry(), QRect(364, 1000 - 34 - layout.workbench.height, 1192,
                                                           int(layout.workbench.height)));
    // The bar is wider than the centre column, as it takes in the 9 on both sides: 364 - 9 = 355
    // and 1192 + 18 = 1210.
    EXPECT_EQ(window->statusBar()->geometry(), QRect(355, 966, 1210, 34));
    // The status area at its natural size, centred over the centre column, 2 up from the bottom.
    EXPECT_EQ(window->controlController()->engineStatus()->geometry(), QRect(9 + 406, 10, 381, 22));

    // Only the live pane: centred, titled "On Air" with no right label.
    window->togglePreview();
    EXPECT_EQ(window->previewDock()->status(), 1);
    // A single pane keeps its size and moves to the middle: (1192 - 566) / 2 = 313.
    EXPECT_EQ(window->pane("live")->geometry(), QRect(313, 41, 566, 318));
    EXPECT_EQ(window->titleView()->label(), "On Air");
    EXPECT_EQ(window->titleView()->rightLabel(), "");

    // Both previews undocked: no title view, the timeline at the top.
    window->togglePreview();
    window->dockPreview();
    window->dockLive();
    EXPECT_EQ(window->previewDock()->status(), 2);
    EXPECT_EQ(window->liveDock()->status(), 2);
    EXPECT_TRUE(window->titleView()->isHidden());
    EXPECT_EQ(window->pane("timeline")->geometry().top(), 0);
    window->toogleTimeline();
    EXPECT_TRUE(window->pane("timeline")->isHidden());
    // With previews and timeline gone, the workbench takes the whole centre column above the
    // status bar, 1000 - 34 = 966.
    EXPECT_EQ(window->pane("workbench")->geometry(), QRect(364, 0, 1192, 966));
}

TEST_F(MainWindow, TheWindowStateKeepsDocksTimecodeAndLayers) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    // Docked: no panel frame is kept, and none is applied on restore.
    const zuv::Value::Dictionary docked = window->saveWindowState();
    // The key is left out altogether, rather than stored with a frame that means nothing while the
    // timecode is docked.
    EXPECT_EQ(docked.count("timecodePanelRect"), 0u);
    for (const char *key : {"windowRect", "inspectorDock", "libraryDock", "previewDock", "liveDock", "showTimeline",
                            "staticRulerTimeline", "showTimecode", "dockedTimecode", "timecodeMode", "tracks"})
        EXPECT_EQ(docked.count(key), 1u) << key;
    EXPECT_TRUE(docked.at("dockedTimecode").toBool());
    window->timecodePanel()->setGeometry(40, 50, 300, 90);
    zuv::Value::Dictionary withRect = docked;
    // A frame that contradicts the docked flag: restoring has to go by the flag and leave the
    // panel where it is.
    withRect["timecodePanelRect"] = "{{1, 2}, {3, 4}}";
    window->restoreWindowState(withRect);
    EXPECT_EQ(window->timecodePanel()->geometry(), QRect(40, 50, 300, 90));

    // Undocked: the panel's frame goes with the state and comes back.
    window->setDockedTimecode(false);
    const zuv::Value::Dictionary floating = window->saveWindowState();
    ASSERT_EQ(floating.count("timecodePanelRect"), 1u);
    EXPECT_EQ(floating.at("timecodePanelRect").toString(), zuv::gui::stringFromRect(QRectF(40, 50, 300, 90)));
    // Moves the panel away, so that the old frame can only come back from the saved state.
    window->timecodePanel()->setGeometry(0, 0, 100, 100);
    window->restoreWindowState(floating);
    EXPECT_EQ(window->timecodePanel()->geometry(), QRect(40, 50, 300, 90));
    EXPECT_FALSE(window->dockedTimecode());

    // Layers: hidden as the state says; a state without "tracks" changes none.
    const auto g0 = project()->playingContextForTrack("g0");
    ASSERT_TRUE(g0);
    zuv::Value::Dictionary hide = floating;
    // The state may name tracks that this channel does not have; such entries are passed over and
    // the known ones still apply.
    hide["tracks"] = zuv::Value::Dictionary{{"g0", true}, {"no-such-track", true}};
    window->restoreWindowState(hide);
    EXPECT_TRUE(g0->hidden());
    zuv::Value::Dictionary noTracks = floating;
    // The window states of before had the layer hidden; without the key it must stay hidden
    // instead of going back to visible.
    noTracks.erase("tracks");
    window->restoreWindowState(noTracks);
    EXPECT_TRUE(g0->hidden());
    // The layer's state is written out again under its track name, so saving and restoring fit
    // together.
    EXPECT_TRUE(window->saveWindowState().at("tracks").dictionary()->at("g0").toBool());
}

TEST_F(MainWindow, VdcpParityFromTheDefaults) {
    struct Case {
        int parity;
        bool enabled, odd;
    };
    // Parity 0 is odd, 1 is even and 2 is none; with none the odd flag is false as well.
    for (const Case c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, false}}) {
        // These go into the fixture's own defaults, which vdcpSettings receives as an argument, so
        // nothing has to be removed from the standard defaults afterwards.
        defaults.set("vdcpParity", zuv::Value(c.parity));
        defaults.set("vdcpSerialPath", zuv::Value("/dev/ttyS3"));
        defaults.set("vdcpBaudRate", zuv::Value(38400));
        const auto settings = ManagerWindowController::vdcpSettings(defaults);
        EXPECT_EQ(settings.parityEnabled, c.enabled) << c.parity;
        EXPECT_EQ(settings.parityOdd, c.odd) << c.parity;
        EXPECT_EQ(settings.serialPath, "/dev/ttyS3");
        EXPECT_EQ(settings.baudRate, 38400);
    }
}

TEST_F(MainWindow, ChannelEventsReachTheWindow) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    // The clock: one tick per frame at 25 frames per second.
    ZUVProjectEvent::sendChannelFormatEvent("HD 1080i25");
    EXPECT_TRUE(window->timecodeTimer()->isActive());
    // 1000 milliseconds divided by 25 frames.
    EXPECT_EQ(window->timecodeTimer()->interval(), 40);

    // Diagnostics: only the buffer level is taken.
    ZUVProjectEvent::sendChannelDiagnosticsEvent(ZUVProjectEventArray{std::string("buffer"), 0.75});
    EXPECT_FLOAT_EQ(window->bufferStatus(), 0.75f);
    ZUVProjectEvent::sendChannelDiagnosticsEvent(ZUVProjectEventArray{std::string("temp"), 61.0});
    EXPECT_FLOAT_EQ(window->bufferStatus(), 0.75f);

    // An inspection holding a live schedule entry changes nothing; contents nodes are inspected.
    auto item = clip("Item", 5);
    live->contentsContainer()->firstChildNode()->insertChildNode(item);
    auto entry = ZUVProjectRTNode::realTimeNodeReferencing(*item, "v0");
    live->scheduleContainer()->insertChildNode(entry);
    // Something is inspected beforehand, so that an ignored event can be told from one that
    // empties the inspection.
    project()->setInspectedNodes({item});
    ZUVProjectEvent::sendInspectNodesEvent(ZUVProjectEventArray{ZUVProjectNode::Ptr(entry)});
    ASSERT_EQ(project()->inspectedNodes().size(), 1u);
    EXPECT_EQ(project()->inspectedNodes()[0], item);
    auto other = clip("Other", 5);
    other->setAttribute(ZUVProjectAttribute::stringAttribute("v0", 0), zuvNodeTrackKey);
    live->contentsContainer()->firstChildNode()->insertChildNode(other);
    ZUVProjectEvent::sendInspectNodesEvent(ZUVProjectEventArray{ZUVProjectNode::Ptr(other)});
    ASSERT_EQ(project()->inspectedNodes().size(), 1u);
    EXPECT_EQ(project()->inspectedNodes()[0], other);

    // Double clicks follow the setting: 0 sends nothing, 3 inserts a played entry.
    sent();
    zuv::UserDefaults::standard().set("workbenchDoubleClickAction", zuv::Value(0));
    window->doubleClickedNode(other);
    EXPECT_TRUE(sent().empty());
    zuv::UserDefaults::standard().set("workbenchDoubleClickAction", zuv::Value(3));
    // The setting is read at the time of the click: the same window acts differently as soon as
    // the value changes.
    window->doubleClickedNode(other);
    const std::vector<std::string> messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(other->uid()), std::string::npos) << messages[0];
}

TEST_F(MainWindow, ADroppedPlaylistKeepsItsGraphicsAtTheirTimesWithGaps) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    Playlist dropped = playlist("10:00:00:00", 30, false);
    // The list runs for 30 seconds from 10:00:00:00. Its graphics start 10 and 20 seconds in and
    // last 5 seconds each.
    graphicAt(dropped.graphic, "First", "10:00:10:00", 5)->setResource("First.qtz", 8);
    graphicAt(dropped.graphic, "Second", "10:00:20:00", 5)->setResource("Second.qtz", 8);
    const std::string path = documents.file("dropped.xml");
    ASSERT_TRUE(zuv::replaceFileContents(path, zuv::XMLDocumentString(*dropped.list->encodeToXML())));

    // The items are made from the list as read from the file, so start times lost in writing or
    // reading would show up as wrong gaps.
    const ZUVProjectNode::Ptr read = ZUVProjectNode::nodeFromXML(*zuv::parseXML(*zuv::readFileBytes(path)));
    const ZUVProjectClient::NodeList items = window->liveItemsForContainer(read);
    std::vector<std::pair<std::string, uint32_t>> seen;
    for (const auto &node : items)
        seen.emplace_back(node->name().value_or("?"), node->duration()->framesSinceMidnight() / 25);
    // The gaps fill the time the graphics leave free: 0 to 10, 15 to 20 and 25 to 30 seconds.
    // Together the five durations give the 30 seconds of the list, so each graphic keeps its
    // distance from the start.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint32_t>>{
                        {"Gap", 10}, {"First", 5}, {"Gap", 5}, {"Second", 5}, {"Gap", 5}}));

    // The drop itself: one insertion of those items.
    sent();
    // The second path does not exist. It is passed over and does not stop the first from being
    // inserted.
    window->addContainersFromArray({path, documents.file("missing.xml")}, live->contentsContainer()->firstChildNode(),
                                   nullptr);
    const std::vector<std::string> messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("First"), std::string::npos);
    EXPECT_NE(messages[0].find("Second"), std::string::npos);
}

TEST_F(MainWindow, DroppedFoldersGiveTheirFilesInListingOrder) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    const std::string folder = documents.file("drop");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/b-inner")));
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // One file lies in an inner folder, and one has a leading dot and must not appear. The names
    // sort the same way as the paths, which makes the expected order plain.
    for (const char *name : {"/a-first.png", "/b-inner/second.png", "/.hidden.png", "/c-third.png"})
        ASSERT_TRUE(picture.save(QString::fromStdString(folder + name)));
    ZUVProjectClient::NodeList nodes;
    window->addNodesFromArray({folder, documents.file("missing.png")}, nodes);
    std::vector<std::string> names;
    for (const auto &node : nodes) names.push_back(node->name().value_or("?"));
    // The inner folder is opened at its place in the listing, so its file comes between the two
    // outer ones. Node names lose the extension, and the missing path adds nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"a-first", "second", "c-third"}));
    // Prepared for the live show: each carries its track.
    for (const auto &node : nodes) EXPECT_TRUE(node->attributeForKey(zuvNodeTrackKey)) << node->name().value_or("?");

    // A double click under the focus folder inserts the files, folders left out.
    project()->setFocusNode(live->contentsContainer()->firstChildNode());
    sent();
    window->doubleClickedLibraryItem({folder + "/c-third.png", folder + "/b-inner"});
    const std::vector<std::string> messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("c-third"), std::string::npos);
    // The folder was among the clicked paths, and its file would be in the message if folders were
    // opened here as they are in a drop.
    EXPECT_EQ(messages[0].find("second"), std::string::npos);
}

TEST_F(MainWindow, TheLibraryPaneBrowsesTheRepositoriesAndItsDoubleClickInsertsIntoTheFocusFolder) {
    // The repository is set up before the window is made, so the library finds it from the start.
    ASSERT_NO_FATAL_FAILURE(graphicRepository({"Logo.png", "Ticker.png"}));
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    layOut(*window, 1920, 1000);
    window->window()->show();
    QWidget *pane = window->pane("library");
    LibraryOutlineView *outline = window->libraryView();
    ASSERT_TRUE(outline && window->libraryTabs() && window->librarySearchField());
    // The casts give the three different classes one type, which the list in the loop needs.
    for (QWidget *part : {static_cast<QWidget *>(outline), static_cast<QWidget *>(window->libraryTabs()),
                          static_cast<QWidget *>(window->librarySearchField())})
        EXPECT_EQ(part->parentWidget(), pane);
    EXPECT_GT(outline->height(), pane->height() / 2);
    // The bar lies under the outline, at the pane's foot.
    ZUVSegmentedControl *bar = window->library()->librarySegmentedControl();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parentWidget(), pane);
    // QRect::bottom() is the last pixel row inside the rectangle, one less than top plus height,
    // hence the 1 that is taken off.
    EXPECT_EQ(outline->geometry().bottom(), pane->height() - 1 - ManagerWindowController::kLibraryBarHeight);
    EXPECT_GT(bar->geometry().top(), outline->geometry().bottom());
    EXPECT_LE(bar->geometry().bottom(), pane->height() - 1);
    EXPECT_EQ(bar->segments().size(), 3u);
    EXPECT_FALSE(bar->segments()[0]->iconImage().isNull()); // the program's picture of the sort order
    // The program's own "Control" folder leads the video tab, its descriptions named without extension.
    const std::string control = zuv::Bundle::main()->resourcePath() + "/Control";
    const std::vector<std::string> video = window->library()->pathsForTabIndex(LibraryController::VideoTab);
    ASSERT_FALSE(video.empty());
    // Compared as paths and not as strings, so a doubled slash makes no difference.
    EXPECT_EQ(std::filesystem::path(video.front()), std::filesystem::path(control));
    // The channel has no video repository: the folder's items are the tab's rows.
    ASSERT_EQ(video.size(), 1u);
    std::vector<std::string> controlItems;
    for (int row = 0; row < window->library()->rowCount(); ++row)
        controlItems.push_back(window->library()->index(row, 0).data().toString().toStdString());
    EXPECT_EQ(controlItems, (std::vector<std::string>{"Gap", "Live Input", "Placeholder"}));
    // Without the events folder there is no events tab.
    std::vector<uint64_t> tags;
    for (const auto &button : window->libraryTabs()->visibleTabs()) tags.push_back(button->tag());
    // Tag 2 is missing from the row. The tabs keep their tags when one is left out, so a tab has
    // to be chosen by tag and not by position.
    EXPECT_EQ(tags, (std::vector<uint64_t>{0, 1, 3, 4}));

    window->libraryTabs()->selectButtonWithTag(LibraryController::GraphicTab);
    LibraryController *library = window->library();
    ASSERT_EQ(library->rowCount(), 2);
    EXPECT_EQ(library->index(1, 0).data().toString(), "Ticker.png");

    // A double click on the second row with a live folder focused inserts its clip there.
    project()->setFocusNode(live->contentsContainer()->firstChildNode());
    sent();
    // Brings the row into view, as the click below is aimed at its rectangle in the viewport.
    outline->scrollTo(library->index(1, 0));
    const QPoint at = outline->visualRect(library->index(1, 0)).center();
    // The order in which a real double click arrives: the second press is replaced by the double
    // click event, and a release follows each. Item views take mouse events on their viewport, so
    // they are sent there.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // The button that caused the event is the left one throughout, but on a release it is no
        // longer among the buttons held down.
        QMouseEvent event(type, at, outline->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(outline->viewport(), &event);
    }
    const std::vector<std::string> messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(rootName(messages[0]), "requestInsert");
    EXPECT_NE(messages[0].find("Ticker"), std::string::npos);
    // Only the clicked row's file is in the request, not the whole tab.
    EXPECT_EQ(messages[0].find("Logo"), std::string::npos);

    // The search field's text filters the rows.
    window->librarySearchField()->textField()->setText("Log");
    window->librarySearchField()->update();
    ASSERT_EQ(library->rowCount(), 1);
    EXPECT_EQ(library->index(0, 0).data().toString(), "Logo.png");

    // The field's icon offers the tab's columns, the searched one checked; the
    // choice waits for the files' metadata behind the busy indicator.
    TextSearchField *field = window->librarySearchField();
    QStringList titles;
    QString checked;
    // Queued before the click, because the menu runs its own event loop inside the sendEvent
    // below. The timer fires in that loop, reads the menu and closes it; queued afterwards it
    // would come too late.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // If no menu is open the lists stay empty, and the comparison of the titles after the
        // click fails instead of a null pointer being used.
        if (!menu) return;
        for (QAction *item : menu->actions()) {
            titles.push_back(item->text());
            if (item->isChecked()) checked = item->text();
        }
        // The last item is chosen and the menu is then closed, which lets the sendEvent below
        // return.
        menu->actions().constLast()->trigger(); // "Tags"
        menu->close();
    });
    // The middle of the icon: half of the icon area across and half of the field's height down.
    const QPointF icon(TextSearchField::kIconArea / 2, field->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, icon, field->mapToGlobal(icon), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
    EXPECT_EQ(titles.size(), 9);
    EXPECT_EQ(checked, "Name");
    EXPECT_TRUE(field->isWaiting());
    // Both the test's main loop and Qt's events are served while waiting, as the end of the wait
    // may depend on either.
    ASSERT_TRUE(zuv::test::runMainUntil([&] {
        QCoreApplication::processEvents();
        return !field->isWaiting();
    }));
    EXPECT_EQ(library->currentSearchField(), "tags");
    // The text "Log" is still in the field, so changing the column filters again by the same text.
    EXPECT_EQ(library->rowCount(), 0); // no file is tagged "Log"
}

TEST_F(MainWindow, APlaylistIsSavedAsTextOrXmlUnderTheChosenName) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    Playlist list = playlist("10:00:00:00", 30, false);
    // The quotation marks in the name are there to test how the text form escapes them.
    auto first = clip("Intro \"A\"", 10);
    first->startTime()->takeValues(*at("10:00:00:00"));
    list.video->insertChildNode(first);
    auto second = clip("News", 20);
    second->startTime()->takeValues(*at("10:00:10:00"));
    list.video->insertChildNode(second);
    // Tried before a focus playlist is set: there is nothing to write, and the call says so by
    // returning false.
    EXPECT_FALSE(window->savePlaylistToPath(documents.file("x.xml"), true)); // no focus playlist
    project()->setFocusNode(list.list);

    // The flag decides the format and the extension follows it: asked for text under "x.xml", the
    // window writes "x.txt" and leaves no file under the other name.
    ASSERT_TRUE(window->savePlaylistToPath(documents.file("x.xml"), true));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(documents.file("x.xml"))));
    const std::optional<std::string> text = zuv::readFileBytes(documents.file("x.txt"));
    ASSERT_TRUE(text);
    const std::string date = zuv::localizedShortDate(first->startTime()->toDate());
    ASSERT_FALSE(date.empty());
    // One line for each clip with name, start, date, duration and file, each in quotation marks
    // and ended by a carriage return and a line feed. A quotation mark inside a field is doubled,
    // so the name Intro "A" is written as "Intro ""A""".
    EXPECT_EQ(*text, "\"Intro \"\"A\"\"\",\"" + first->startTime()->description() + "\",\"" + date +
                         "\",\"00:00:10:00\",\"Intro \"\"A\"\".mov\"\r\n\"News\",\"" +
                         second->startTime()->description() + "\",\"" + date + "\",\"00:00:20:00\",\"News.mov\"\r\n");

    // The same the other way round: XML asked for under "y.txt" ends up in "y.xml".
    ASSERT_TRUE(window->savePlaylistToPath(documents.file("y.txt"), false));
    const std::optional<std::string> xml = zuv::readFileBytes(documents.file("y.xml"));
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->find("News"), std::string::npos);
    // A folder that cannot be written reports the failure and leaves no file.
    EXPECT_FALSE(window->savePlaylistToPath(documents.file("no-such-folder/z.txt"), true));
}

TEST_F(MainWindow, ARepositoryIsRegisteredAnnouncedAndSentInOneString) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    const std::string folder = documents.file("Repository With Blanks");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    std::vector<std::string> notices;
    // The token is needed to remove the observer again. Its function refers to the local
    // `notices`, so it must be gone before the test returns.
    const uint64_t token = zuv::NotificationCenter::defaultCenter().addObserver(
        "", [&](const zuv::Notification &notice) {
            // Other notifications may pass while the repositories are added; the prefix keeps them
            // out of the exact comparison.
            if (notice.name.starts_with("added")) notices.push_back(notice.name);
        });
    sent();
    // Emptied first, so that the entry found at the end of the list below must be the one added
    // here.
    ZUVProjectResource::videoRepositories().clear();
    window->addRepository(CommonWindowController::RepositoryKind::Video, folder);
    window->addRepository(CommonWindowController::RepositoryKind::Graphic, folder);
    zuv::NotificationCenter::defaultCenter().removeObserver(token);
    // Command and path form one message with a single blank after the command. The path's own
    // blanks are neither quoted nor split, so a reader has to take everything after the first
    // blank as the path.
    EXPECT_EQ(sent(), (std::vector<std::string>{"addVideoRepository " + folder, "addGraphicRepository " + folder}));
    EXPECT_EQ(notices, (std::vector<std::string>{"addedVideoRepository", "addedGraphicRepository"}));
    ASSERT_FALSE(ZUVProjectResource::videoRepositories().empty());
    EXPECT_EQ(ZUVProjectResource::videoRepositories().back(), folder);
    EXPECT_EQ(CommonWindowController::unreachableRepositoriesText({"/a", "/b"}),
              "One or more repository paths defined for this channel are not valid. Please check them in dravik and "
              "then re-connect to this channel.\n\nInvalid path(s):\n/a\n/b");
}

namespace {

// Records the channel diagnostics events' pairs.
struct DiagnosticsEvents : ZUVProjectEventObserver {
    std::vector<std::pair<std::string, uint32_t>> seen;
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        // Events of other types, and those without exactly two values, are skipped before the
        // casts look into the array.
        if (event.type() != 35 || !event.array() || event.array()->size() != 2) return;
        // any_cast throws when the stored type differs, so this observer suits readings posted as
        // uint32_t. Events that carry a double, like the buffer levels sent in other tests, must
        // not be sent while it is registered.
        seen.emplace_back(std::any_cast<std::string>((*event.array())[0]),
                          std::any_cast<uint32_t>((*event.array())[1]));
    }
};

} // namespace

TEST_F(MainWindow, TheChannelsBlocksReachTheProxyPreviewAndTheCpuTemperatureIsPosted) {
    // Chosen before the window is made, so the window wants the channel's feed from the moment it
    // joins.
    zuv::UserDefaults::standard().set("livePreviewDevice", "Proxy Preview from dravik");
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    ProxyPreviewView *preview = window->proxyPreview();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(window->wantsProxyPreview());
    auto events = std::make_shared<DiagnosticsEvents>();
    ZUVProjectEvent::registerForEvents(events, 512);

    std::vector<uint8_t> audio(68, 0);
    const float levels[2] = {0.5f, 1.0f};
    // The two levels lie behind the first 4 bytes of the block as floats. memcpy is used because a
    // byte buffer promises no alignment for other types.
    std::memcpy(audio.data() + 4, levels, sizeof levels);
    std::vector<uint8_t> system(68, 0), cool(68, 0);
    const uint32_t flags = 4, temperature = 61;
    std::memcpy(system.data(), &flags, 4);
    // The temperature is an integer at offset 60, so a block has to be at least 64 bytes long to
    // hold it.
    std::memcpy(system.data() + 60, &temperature, 4);
    std::memcpy(cool.data() + 60, &temperature, 4); // no temperature flag: nothing posted
    // The order matters: the block without the flag goes before the one with it. When the second
    // block's event has arrived the first has been handled too, so a single recorded event proves
    // that the first posted nothing.
    channel.stream->writeBinaryData(audio, "audiodiagnostics", false);
    channel.stream->writeBinaryData(cool, "sysdiagnostics", false);
    channel.stream->writeBinaryData(system, "sysdiagnostics", false);
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return !events->seen.empty(); }));
    ZUVProjectEvent::deregisterForEvents(events.get());
    EXPECT_EQ(events->seen, (std::vector<std::pair<std::string, uint32_t>>{{"temp", 61}}));
    // The second level is 1.0, so its bar has the full height of the meter.
    EXPECT_EQ(preview->meterBarRect(1).height(), int(preview->audioLevelsHeight()));
    // 40 bytes end before the temperature at offset 60; the function checks the length and gives
    // no value instead of reading past the end.
    EXPECT_EQ(CommonWindowController::cpuTemperatureOfSystemDiagnostics(system.data(), 40), std::nullopt);
    zuv::UserDefaults::standard().remove("livePreviewDevice");
}

TEST_F(MainWindow, TheOutputPaneShowsTheDockedTimecodeItsModeAndTheBufferLevel) {
    zuv::UserDefaults::standard().set("livePreviewDevice", "Proxy Preview from dravik");
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    ProxyPreviewView *preview = window->proxyPreview();
    // The control bar shows the buffer; the pane's own bar is hidden, but follows the level.
    EXPECT_FALSE(preview->bufferVisible());
    ZUVProjectEvent::sendChannelDiagnosticsEvent(ZUVProjectEventArray{std::string("buffer"), 0.75});
    EXPECT_FLOAT_EQ(preview->bufferStatus(), 0.75f);
    // A reading of another name leaves the level as it was, in the pane as in the window.
    ZUVProjectEvent::sendChannelDiagnosticsEvent(ZUVProjectEventArray{std::string("temp"), 61.0});
    EXPECT_FLOAT_EQ(preview->bufferStatus(), 0.75f);

    // The timecode box: shown while the timecode is docked and shown.
    ASSERT_TRUE(window->dockedTimecode());
    ASSERT_TRUE(window->timecodeShown());
    EXPECT_TRUE(preview->timecodeVisible());
    // Docked and shown are two separate settings and the box needs both. The steps from here go
    // through undocked but shown, docked but not shown, and both.
    window->setDockedTimecode(false);
    EXPECT_FALSE(preview->timecodeVisible());
    window->showTimecode(false);
    window->setDockedTimecode(true);
    EXPECT_FALSE(preview->timecodeVisible()) << "docked but not shown";
    window->showTimecode(true);
    EXPECT_TRUE(preview->timecodeVisible());
    window->toggleTimecode();
    EXPECT_FALSE(preview->timecodeVisible());
    // Switches the timecode on again for the part that follows.
    window->toggleTimecode();

    // The display's mode, cycled by a click in the pane, and its text with every update.
    for (int i = 0; i < 3; ++i) {
        // A click in the pane changes the mode of the main display, and the pane takes its mode
        // from there, so the two cannot drift apart.
        window->proxyPreviewMouseDown();
        EXPECT_EQ(preview->timecodeMode(), window->mainTimecode()->mode());
    }
    window->mainTimecode()->setMode(2);
    EXPECT_EQ(preview->timecodeMode(), 2u);
    ZUVProjectTimecode noon = ZUVProjectTimecode::withString("12:34:56:07");
    project()->setScheduleTime(noon, false);
    // The window has the new text at once, while the pane gets it only after the posted call below
    // has been delivered.
    EXPECT_EQ(window->proxyTimecode(), noon.description());
    // the text is handed to the pane's thread as a posted call
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(preview->timecodeText().toStdString(), window->proxyTimecode());
    zuv::UserDefaults::standard().remove("livePreviewDevice");
}

TEST_F(MainWindow, TheOutputPaneShowsAnEngineOfThisMachineInItsLiveViewWhoseClickCyclesTheTimecodeMode) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    ManagerLiveView *live = window->liveView();
    ASSERT_TRUE(live);
    // Both views lie in the same pane and one of them is shown at a time, which is why each check
    // of one view is paired with a check of the other.
    EXPECT_EQ(live->parentWidget(), window->proxyPreview()->parentWidget());
    EXPECT_TRUE(live->isHidden());
    EXPECT_FALSE(window->proxyPreview()->isHidden());

    // A local object that the live view is connected to. It has to be detached with a null engine
    // before the test ends, as is done in the last step.
    ZUVVantor engine(nullptr);
    window->showLiveEngine(&engine);
    EXPECT_EQ(engine.delegate(), live);
    EXPECT_FALSE(live->isHidden());
    EXPECT_TRUE(window->proxyPreview()->isHidden());

    // the displays the output pane takes
    ZUVProjectEvent::sendChannelDiagnosticsEvent(ZUVProjectEventArray{std::string("buffer"), 0.5});
    EXPECT_FLOAT_EQ(live->bufferStatus(), 0.5f);
    window->setDockedTimecode(false);
    EXPECT_FALSE(live->timecodeVisible());
    window->setDockedTimecode(true);
    EXPECT_TRUE(live->timecodeVisible());
    window->channelDisconnected();
    EXPECT_EQ(live->channelText(), "Not Connected");
    window->channelConnected("Channel 7");
    EXPECT_EQ(live->channelText(), "Channel 7");

    // a click in the live view cycles the display's mode, which the view then shows
    live->resize(320, 180);
    window->mainTimecode()->setActiveModes(0x7); // remaining, elapsed and clock
    // Three clicks for three active modes, each of which has to change the mode. The click goes to
    // the view, the display changes, and the view then shows the display's mode.
    for (int i = 0; i < 3; ++i) {
        const uint64_t before = window->mainTimecode()->mode();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(160, 40), live->mapToGlobal(QPointF(160, 40)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(live, &press);
        EXPECT_NE(window->mainTimecode()->mode(), before);
        EXPECT_EQ(live->timecodeMode(), window->mainTimecode()->mode());
    }

    window->showLiveEngine(nullptr);
    EXPECT_EQ(engine.delegate(), nullptr);
    EXPECT_TRUE(live->isHidden());
    EXPECT_FALSE(window->proxyPreview()->isHidden());
}

TEST_F(MainWindow, TheCaptureDeviceOfThePreferencesGoesOnAirInTheLiveViewWhichAnEngineTakesOver) {
    ASSERT_TRUE(astreltest::declareSimulatedBars(160, 90));
    // Removes the keys in its destructor, so they go away also when a failed ASSERT leaves the
    // test early.
    struct Forget {
        ~Forget() {
            for (const char *key : {"livePreviewDevice", "livePreviewDeviceID"}) zuv::UserDefaults::standard().remove(key);
        }
    } forget;
    zuv::UserDefaults::standard().set("livePreviewDevice", std::string(ProxyPreviewView::kProxyPreview));
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    ManagerLiveView *live = window->liveView();
    ProxyPreviewView *proxy = window->proxyPreview();
    ASSERT_TRUE(live && proxy);
    EXPECT_TRUE(live->isHidden());

    // The device chosen: the live view shows it in the pane, the proxy preview does not open it.
    zuv::UserDefaults::standard().set("livePreviewDevice", "Bars");
    zuv::UserDefaults::standard().set("livePreviewDeviceID", "bars-1");
    // Changed defaults take effect with this call and not by themselves.
    window->updatedPreferencesDidShowPreview(false); // the pane was on already
    EXPECT_FALSE(live->isHidden());
    EXPECT_TRUE(proxy->isHidden());
    EXPECT_EQ(live->liveDeviceID(), "bars-1");
    EXPECT_TRUE(window->captureOnAir());
    // While a local device fills the pane, the channel's pictures are not asked for.
    EXPECT_FALSE(window->wantsProxyPreview());
    EXPECT_NE(window->liveDock()->status(), 1) << "the pane stays shown for the device";
    // The first picture of the device comes a little after the start, so the test waits for one
    // before it reads pixels.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return !live->liveImage().isNull(); }));
    const QImage picture = live->liveImage();
    // The tolerance of 24 accepts values from 167 to 215, which leaves room for the colour
    // conversion on the way to the picture.
    EXPECT_NEAR(qRed(picture.pixel(30, 20)), 191, 24); // the bars' second column is yellow
    EXPECT_NEAR(qBlue(picture.pixel(30, 20)), 0, 24);
    EXPECT_FALSE(proxy->captureActive());
    EXPECT_FALSE(proxy->wantsProxyPreview());
    EXPECT_TRUE(proxy->picture().isNull());
    // the same preferences again keep the running device
    window->updatedPreferencesDidShowPreview(false);
    EXPECT_EQ(live->liveDeviceID(), "bars-1");
    EXPECT_FALSE(live->isHidden());

    // An engine of this process ends the capture; the preferences do not start it again while it shows.
    ZUVVantor engine(nullptr);
    window->showLiveEngine(&engine);
    EXPECT_EQ(engine.delegate(), live);
    // An empty id means that the view holds no device any more: the engine and the capture do not
    // share the view.
    EXPECT_EQ(live->liveDeviceID(), "");
    window->updatedPreferencesDidShowPreview(false);
    EXPECT_EQ(live->liveDeviceID(), "");
    EXPECT_FALSE(live->isHidden());
    // Taking the engine away does not bring the device back by itself; the proxy preview is shown
    // until the preferences are applied once more.
    window->showLiveEngine(nullptr);
    EXPECT_TRUE(live->isHidden());
    EXPECT_FALSE(proxy->isHidden());

    // The channel's proxy pictures chosen: the pane goes back to the proxy preview.
    window->updatedPreferencesDidShowPreview(false);
    EXPECT_FALSE(live->isHidden());
    zuv::UserDefaults::standard().set("livePreviewDevice", std::string(ProxyPreviewView::kProxyPreview));
    zuv::UserDefaults::standard().remove("livePreviewDeviceID");
    window->updatedPreferencesDidShowPreview(false);
    EXPECT_TRUE(live->isHidden());
    EXPECT_FALSE(proxy->isHidden());
    EXPECT_EQ(live->liveDeviceID(), "");
    EXPECT_FALSE(window->captureOnAir());
}

TEST_F(MainWindow, PreferencesOpenAsAWindowModalSheetAndTheLivePaneFollowsThem) {
    zuv::UserDefaults::standard().set("livePreviewDevice", "Proxy Preview from dravik");
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    // A QPointer becomes null when the sheet is deleted, so a sheet that goes away on closing
    // leaves no dangling pointer in the test.
    QPointer<ManagerPreferencesController> sheet = window->showPreferences();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->window()->parentWidget(), window->window());
    EXPECT_EQ(sheet->window()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->window()->isVisible());
    // The choice takes effect with confirm(), not with the selection in the list.
    sheet->livePreviewDevice->selectItemWithTitle("No Live Preview");
    sheet->confirm();
    EXPECT_FALSE(window->proxyPreview()->wantsProxyPreview());
    EXPECT_FALSE(window->wantsProxyPreview());
    // the channel is told at once that the feed is no longer wanted
    EXPECT_TRUE(zuv::test::runMainUntil([&] {
        // Searched in the whole record instead of compared with the last message, as other
        // messages may follow it.
        return std::find(channel.received.begin(), channel.received.end(), "disableDiagnostics") != channel.received.end();
    }));
    zuv::UserDefaults::standard().remove("livePreviewDevice");
}

// Every sheet the program opens on its main window, opened as the program
// opens it: no button is disabled while its action can run; only the rules
// of a sheet's own disable one (the folder chooser while thumbnails are off;
// a preset while the channel has named no devices).
TEST_F(MainWindow, EverySheetOffersEachButtonWhoseActionCanRun) {
    zuv::guitest::ScreenshotsOnFailure pictures;
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0"}));
    window->window()->show();
    struct Case {
        bool thumbnails;
        // The names of the disabled buttons joined by commas; empty when every button can be used.
        const char *unusable;
    };
    for (const Case &c : {Case{true, ""}, Case{false, "Browse..."}}) {
        // Stored before the sheet is opened, and a new sheet is opened for each case, so the
        // buttons show the setting from the start.
        zuv::UserDefaults::standard().set("enableThumbnails", c.thumbnails);
        QPointer<ManagerPreferencesController> preferences = window->showPreferences();
        ASSERT_TRUE(preferences);
        QStringList titles;
        for (const QWidget *button : zuv::guitest::shownButtons(preferences->window()))
            titles << zuv::guitest::buttonName(button);
        EXPECT_EQ(titles.join(", ").toStdString(), "Browse..., Reset Dialog Warnings, Cancel, OK");
        EXPECT_EQ(zuv::guitest::unusableButtons(preferences->window()).join(", ").toStdString(), c.unusable)
            << "thumbnails " << c.thumbnails;
        // Closes the sheet before the next one is opened on the same window.
        preferences->cancel();
    }
    zuv::UserDefaults::standard().remove("enableThumbnails");

    QPointer<DeviceEventsWindowController> events =
        DeviceEventsWindowController::initWithModalWindow(window->window(), *project());
    ASSERT_TRUE(events);
    ASSERT_TRUE(events->window()->isVisible());
    EXPECT_EQ(zuv::guitest::unusableButtons(events->window()).join(", ").toStdString(), "Create Preset");
    events->cancel();
}

TEST_F(MainWindow, TheTimelinePaneShowsTheLiveScheduleAndItsPlayButtonPlaysTheTrack) {
    auto *controller = new ManagerWindowController;
    join(controller, {"v0", "g0"});
    ManagerTimeline *timeline = window->timeline();
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->parentWidget(), window->pane("timeline"));
    EXPECT_EQ(timeline->project().get(), project());

    auto play = clip("Opener", 10);
    // Without a start time of its own the play waits to be started by hand, which makes it the
    // next one on its track.
    play->removeAttributeForKey(zuvNodeStartKey);
    live->contentsContainer()->firstChildNode()->insertChildNode(play);
    live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*play, "v0"));
    // The button plays what is next, so the rest of the test means something only if the play has
    // this status.
    ASSERT_EQ(live->statusForNode(*play), ZUVLiveNodeStatusNext);
    sent();

    window->window()->resize(1400, 700);
    window->window()->show();
    // Delivers the pending layout and resize events, so the rows have their final places before
    // the click is aimed at one.
    QCoreApplication::sendPostedEvents();
    ProjectTimelineLiveTitles *titles = timeline->titles();
    ASSERT_FALSE(titles->rowForTrack("v0").isEmpty());
    // Adds up the columns left of the thumbnail and the lines between them, and goes 30 into the
    // thumbnail's column: x is 293. A change to the column widths has to be followed here.
    const QPointF thumbnail(1 + 47 + 1 + 88 + 1 + 124 + 1 + 30, titles->rowForTrack("v0").center().y());
    QMouseEvent press(QEvent::MouseButtonPress, thumbnail, titles->mapToGlobal(thumbnail), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(titles, &press);
    // The responder hands its commands to the main loop.
    const auto played = [&] { return std::count(channel.received.begin(), channel.received.end(), "playtrack v0"); };
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return played() > 0; }));
    // Leaves time for a second command to arrive; without it the count of one could be read too
    // early.
    zuv::test::runMainFor(0.05);
    EXPECT_EQ(played(), 1);
}

// The first start, nothing saved: the window is zoomed to its screen's free
// area, and its timeline shows half an hour across its track area, a video
// lane 40 high and a graphics lane 21 high.
TEST_F(MainWindow, AtFirstStartTheWindowFillsItsScreenAndTheTimelineShowsHalfAnHourOverItsLanes) {
    // Checked before the window is made, since a state left in the defaults would be applied in
    // place of the first start layout.
    ASSERT_FALSE(zuv::UserDefaults::standard().object("windowState"));
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"g0", "v0"}));
    QMainWindow *main = window->window();
    EXPECT_EQ(main->geometry(), main->screen()->availableGeometry());
    // The free area of a 1920 × 1200 screen (the test's own screen is smaller).
    main->show();
    layOut(*window, 1920, 1000);
    QCoreApplication::sendPostedEvents();
    ManagerTimeline *timeline = window->timeline();
    ASSERT_GT(timeline->timelineSize(), 0);
    // Width divided by pixels per second gives the seconds shown: 1800 for half an hour.
    EXPECT_NEAR(timeline->timelineSize() / timeline->pixelsPerSecond(), 30 * 60, 1e-6);
    const ProjectTimelineRect bounds = timeline->timelineTracksBounds();
    for (const auto &[track, height] : {std::pair<std::string, double>{"v0", 40}, {"g0", 21}})
        EXPECT_EQ(timeline->rectForTrack(&track, bounds.x, bounds.x + 10, bounds).height, height) << track;
}

TEST_F(MainWindow, TheTimelineTakesItsHeightZoomAndSelectedTrackFromTheWindow) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"g0", "v0"}));
    window->window()->show();
    layOut(*window, 1920, 1000);
    QCoreApplication::sendPostedEvents();
    ManagerTimeline *timeline = window->timeline();
    // One video and one graphics row, the scroller strip and the ruler: 40 + 21 - 1 + 16 + 36.
    EXPECT_EQ(window->timelineHeight(), 112);
    EXPECT_EQ(window->pane("timeline")->height(), 112);
    // A hidden layer takes its row away.
    window->updateHiddenLayersMenuWithTag(ManagerWindowController::kHiddenLayersTag, 2100);
    QMenu *layers = window->menuWithTag(ManagerWindowController::kHiddenLayersTag);
    ASSERT_TRUE(layers);
    QAction *g0 = nullptr;
    const auto &contexts = project()->playingContext();
    for (QAction *item : layers->actions()) {
        // The tag minus the base gives the index of the context. The range check leaves out items
        // that stand for none, and the track name then picks the right one whatever the order is.
        const int64_t index = zuv::gk2::tag(*item) - 2100;
        if (index >= 0 && size_t(index) < contexts.size() && contexts[size_t(index)]->trackIdentifier() == "g0")
            g0 = item;
    }
    ASSERT_TRUE(g0);
    g0->trigger();
    // Hiding the graphics layer takes away 20, its 21 less the shared line: 112 - 20 = 92. The
    // pane follows at once.
    EXPECT_EQ(window->timelineHeight(), 40 + 16 + 36);
    EXPECT_EQ(window->pane("timeline")->height(), 40 + 16 + 36);
    g0->trigger();
    EXPECT_EQ(window->timelineHeight(), 112);

    // The zoom slider under the titles: half an hour across at first, the wheel zooms through it.
    ZUVSlider *slider = window->timelineSlider();
    ASSERT_TRUE(slider);
    EXPECT_EQ(timeline->slider(), slider);
    EXPECT_DOUBLE_EQ(timeline->zoom(), ManagerWindowController::kTimelineZoom);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(timeline->height(), 112);
    EXPECT_TRUE(timeline->titles()->geometry().contains(slider->geometry()));
    // The slider lies in the lowest 36 of the timeline, the height of the ruler.
    EXPECT_GE(slider->geometry().top(), timeline->height() - 36);
    const auto wheel = [&](int notches) {
        const QPointF at(600, 20);
        // Qt counts 120 for one notch of the wheel, so the argument is a number of notches and its
        // sign gives the direction.
        QWheelEvent event(at, timeline->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(timeline, &event);
    };
    // Starting from 96, a tenth of the slider covers 0.4 of the way to 480, which gives 96 + 153.6
    // = 249.6.
    wheel(30); // a tenth of the slider: 96 + (480 - 96) * 0.4
    EXPECT_NEAR(timeline->zoom(), 249.6, 1e-6);
    EXPECT_NEAR(timeline->scroller()->zoom(), 249.6, 1e-3);
    // Sixty notches back end a tenth below the start. There the scale runs from 12 to 96 and 0.6
    // of it is left: 12 + 50.4 = 62.4. Each stretch of the slider has its own scale, so equal
    // steps do not change the zoom by equal amounts.
    wheel(-60);
    EXPECT_NEAR(timeline->zoom(), 12 + (96 - 12) * 0.6, 1e-6);
    slider->setDoubleValue(1);
    EXPECT_DOUBLE_EQ(timeline->zoom(), 2880);

    // A track selection marks the columns' rows while it runs and after it ends.
    ZUVProjectEvent::sendTrackSelectedEvent("g0", true);
    EXPECT_EQ(timeline->titles()->selectingTrack(), "g0");
    EXPECT_EQ(timeline->next()->selectingTrack(), "g0");
    ZUVProjectEvent::sendTrackSelectedEvent("g0", false);
    EXPECT_EQ(timeline->titles()->selectingTrack(), "");
    EXPECT_EQ(timeline->titles()->selectedTrack(), "g0");
    EXPECT_EQ(timeline->next()->selectedTrack(), "g0");
}

TEST_F(MainWindow, F1InTheMainWindowAFloatingPaneAndTheTimecodePanelPlaysTheNextClipAndNotInOtherWindows) {
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    // An item next on v0.
    auto item = clip("Opener", 10);
    item->removeAttributeForKey(zuvNodeStartKey);
    item->setAttribute(A::stringAttribute("v0", 0), zuvNodeTrackKey);
    live->contentsContainer()->firstChildNode()->insertChildNode(item);
    live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*item, "v0"));
    window->window()->show();
    // Takes the preview out of the window, so that its floating panel exists and can receive keys.
    window->dockPreview();
    ASSERT_EQ(window->previewDock()->status(), 2);
    window->showTimecode(true);
    window->setDockedTimecode(false);
    // A plain window of the same application that has nothing to do with the show; it proves that
    // the key is not taken for the whole application.
    QWidget other;
    other.show();
    sent();
    struct Case {
        const char *name;
        QWidget *window;
        // The exact messages expected, so a key that is handled twice fails too.
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"main window", window->window(), {"playtrack v0"}},
        {"floating preview", window->previewDock()->panel(), {"playtrack v0"}},
        {"timecode panel", window->timecodePanel(), {"playtrack v0"}},
        {"another window", &other, {}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.window->isVisible()) << c.name;
        // The key goes to the active window, so each window has to be made active before the
        // press.
        ASSERT_TRUE(zuv::guitest::activate(c.window)) << c.name;
        zuv::guitest::pressKey(Qt::Key_F1);
        EXPECT_EQ(sent(), c.sent) << c.name;
    }
}

// The main window's Load (Ctrl) and On Air (Alt) act on a deliberate press
// and release only, within the tap time of the preferences: what the channel
// is asked to insert, as "<track>" for a load and "<track> on air" for a played entry.
TEST_F(MainWindow, OnAirAndLoadActOnADeliberatePressWithinThePreferencesTapTime) {
    constexpr double kTapSeconds = 0.25;
    constexpr int kFrameMs = 40;
    // Set before the window is made; the destructor removes the key.
    zuv::UserDefaults::standard().set("keyboardTapSeconds", kTapSeconds);
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    auto item = clip("Opener", 10);
    item->removeAttributeForKey(zuvNodeStartKey);
    item->setAttribute(A::stringAttribute("v0", 0), zuvNodeTrackKey);
    live->contentsContainer()->firstChildNode()->insertChildNode(item);
    // Load and On Air act on the inspected play, which stands for the selection here.
    project()->setInspectedNodes({item});
    window->window()->show();
    // The native window exists only after show(), so the handle is fetched afterwards. It is
    // needed for pressing and releasing a key at separate times.
    QWindow *handle = window->window()->windowHandle();
    // The channel does not answer: the selection stays unscheduled and can be loaded again.
    auto inserts = [&] {
        std::vector<std::string> out;
        for (const std::string &message : sent()) {
            zuv::XMLNodePtr doc = zuv::parseXML(message);
            // Other messages are left out, so a case compares nothing but what was to be inserted.
            if (!doc || doc->name() != "requestInsert") continue;
            for (const auto &entry : doc->children()) {
                const std::string *track = entry->isElement() ? entry->attribute("trackID") : nullptr;
                const std::string *flags = track ? entry->attribute("flags") : nullptr;
                // The bit 0x8 in the entry's flags marks a played entry. Flags of "8" on v0 give
                // "v0 on air", while an entry without flags or without this bit gives "v0". An
                // element with no track is skipped.
                if (track) out.push_back(*track + (flags && std::stoul(*flags) & 0x8 ? " on air" : ""));
            }
        }
        return out;
    };
    struct Case {
        const char *name;
        std::function<void()> keys;
        std::vector<std::string> inserted;
    };
    const Case cases[] = {
        {"Alt tap", [] { zuv::guitest::pressKey(Qt::Key_Alt); }, {"v0 on air"}},
        {"Ctrl+F1", [] { zuv::guitest::pressKey(Qt::Key_F1, Qt::ControlModifier); }, {"v0"}},
        {"bare Ctrl", [] { zuv::guitest::pressKey(Qt::Key_Control); }, {}},
        {"Alt+F, the File menu", [] { zuv::guitest::pressKey(Qt::Key_F, Qt::AltModifier); }, {}},
        {"Alt held past the tap time",
         [&] {
             QTest::keyPress(handle, Qt::Key_Alt);
             // 250 milliseconds and one frame of 40 more, so the release comes safely after the
             // tap time.
             QTest::qWait(int(kTapSeconds * 1000) + kFrameMs);
             QTest::keyRelease(handle, Qt::Key_Alt, Qt::AltModifier);
         },
         {}},
    };
    for (const Case &c : cases) {
        // The Alt+F case opens a menu, which would catch the keys of the case after it.
        zuv::guitest::closeMenus();
        ASSERT_TRUE(zuv::guitest::activate(window->window())) << c.name;
        c.keys();
        EXPECT_EQ(inserts(), c.inserted) << c.name;
    }
    zuv::guitest::closeMenus();
}

// The window's one local preview follows the selection of each of its
// sources: a play selected in the workbench's list, a file in the library,
// and the workbench again (the library's file does not hold the preview).
// Before it plays, the preview shows the play's thumbnail.
TEST_F(MainWindow, ThePreviewFollowsThePlaySelectedInTheWorkbenchAndTheFileSelectedInTheLibrary) {
    ASSERT_NO_FATAL_FAILURE(graphicRepository({"Logo.png"}));
    const std::string graphics = documents.file("Graphics");
    ASSERT_NO_FATAL_FAILURE(join(new ManagerWindowController, {"v0", "g0"}));
    layOut(*window, 1920, 1000);
    window->window()->show();
    PlayoutPreviewView *preview = window->playoutPreview();
    ASSERT_TRUE(preview);

    // Two plays in the live folder, the folder in the workbench.
    const ZUVProjectNode::Ptr folder = live->contentsContainer()->firstChildNode();
    ASSERT_TRUE(folder);
    const auto opener = clip("Opener", 10), closer = clip("Closer", 10);
    folder->insertChildNode(opener);
    folder->insertChildNode(closer);
    project()->setFocusNode(folder);
    WorkbenchOutlineView *list = window->workbench()->workbenchOutlineView();
    ASSERT_TRUE(list);
    const auto selectInWorkbench = [&](const ZUVProjectNode::Ptr &node) {
        // Looks through the first ten rows for the one that holds the node, so the test does not
        // depend on the order of the rows. Selecting it ends the helper.
        for (int row = 0; row < 10; ++row)
            if (list->controller()->itemForIndex(list->indexForRow(row)).node == node) return list->selectRows({row});
        // Reached when no row matched. The message names the play, and the test goes on to fail at
        // the preview as well.
        ADD_FAILURE() << "no row of " << node->name().value_or("");
    };

    // The second play is selected first, so a preview that simply shows the first row would fail.
    selectInWorkbench(closer);
    EXPECT_EQ(preview->node(), closer);
    EXPECT_FALSE(preview->background().thumbnail().isNull()) << "the play's thumbnail before it plays";
    selectInWorkbench(opener);
    EXPECT_EQ(preview->node(), opener);

    // A file chosen in the library.
    window->libraryTabs()->selectButtonWithTag(LibraryController::GraphicTab);
    LibraryController *library = window->library();
    ASSERT_EQ(library->rowCount(), 1);
    // Selected through the selection model without a click, which is the signal that the preview
    // has to follow.
    window->libraryView()->selectionModel()->select(library->index(0, 0), QItemSelectionModel::ClearAndSelect |
                                                                             QItemSelectionModel::Rows);
    EXPECT_EQ(preview->path(), graphics + "/Logo.png");
    // For a file the preview makes a node of its own. A play from the workbench belongs to the
    // show, so ownsNode() has to go back to false when the workbench takes over again.
    EXPECT_TRUE(preview->ownsNode());

    // The workbench again: its play replaces the file.
    selectInWorkbench(closer);
    EXPECT_EQ(preview->node(), closer);
    EXPECT_FALSE(preview->ownsNode());
}
