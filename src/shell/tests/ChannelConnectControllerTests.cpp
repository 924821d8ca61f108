// The connect panel driven by its controller, against a channel server on
// loopback that answers the login as the channel server does. The panel's
// buttons are clicked with QTest; the main run loop and Qt's events are
// served together while a test waits.
#include "shell/ChannelConnectController.h"
#include "network/tests/support/ChannelLoginTestServer.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "guikit/ZUVGUIResources.h"
#include "network/ZUVStringDigest.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv::test;

namespace {

// Waits for done() while the main run loop and Qt's event loop both run.
bool runUntil(const std::function<bool()> &done, double seconds = 10.0) {
    return runMainUntil(
        [&] {
            // Qt's pending events are handled before done() is asked, so the condition sees the
            // widgets as they stand after the latest clicks, timers and redraws, not one pass
            // behind.
            QCoreApplication::processEvents();
            return done();
        },
        seconds);
}

// Expected statuses are looked up by key, so the tests do not depend on the wording. An unknown
// key comes back as itself and would compare equal on both sides; GUIResourcesTest below rules
// that out for the status keys.
std::string text(const char *key) { return ZUVGUIResources::localizedString(key); }

std::vector<std::string> popupItems(const ZUVConnectPanel &panel) {
    std::vector<std::string> items;
    // A pop-up without an item list gives an empty vector, the same as one whose list is empty.
    if (const auto &all = panel.connectPopup()->items())
        for (const auto &item : *all) items.push_back(item->title().toStdString());
    return items;
}

// Counts the moves of a window (a shake moves it sideways and back).
struct MoveCounter : QObject {
    // The window may go before the counter does:
    // RefusedClientsAndChannelsOfTheOtherKindAreShownInThePanel resets the controller while its
    // counter still lives. The QPointer is null by then, and the destructor leaves the window
    // alone.
    QPointer<QWidget> window;
    int moves = 0;
    explicit MoveCounter(QWidget *w) : window(w) { w->installEventFilter(this); }
    ~MoveCounter() override {
        if (window) window->removeEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Move) ++moves;
        // Returning false lets the event go on to the window; the filter only counts.
        return false;
    }
};

struct RecordingControllerDelegate : ChannelConnectControllerDelegate {
    // Null until the controller hands over a logged-in client, so tests wait on it to learn that
    // the login has succeeded.
    ZUVNetworkClient::Ptr connected;
    std::vector<std::pair<std::string, int>> extendedOptions;
    int quits = 0, connectErrors = 0, notAuthorized = 0;
    void channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &, const ZUVNetworkClient::Ptr &c) override {
        connected = c;
    }
    void channelConnectBrowserNotAuthorized(ChannelConnectBrowser &) override { ++notAuthorized; }
    void channelConnectBrowserConnectError(ChannelConnectBrowser &) override { ++connectErrors; }
    void channelConnectDidQuit(ChannelConnectController &) override { ++quits; }
    void channelConnectSelectExtendedOption(ChannelConnectController &, const std::string &title, int index) override {
        extendedOptions.emplace_back(title, index);
    }
};

class ConnectPanelTest : public ::testing::Test {
  protected:
    // The defaults live in a file under the temporary root, so no test reads or changes the
    // preferences of the user who runs it. The registered defaults are in place before a test sets
    // values of its own.
    ConnectPanelTest() : defaults("panel-test", roots.userRoot() + "/Preferences/panel-test.plist") {
        ChannelConnectBrowser::registerConnectionDefaults(defaults);
        // The app ID is static and outlives a test. One test below sets others, so each fixture
        // starts by setting it again.
        ZUVNetworkStream::setAppID("astrel");
    }
    ~ConnectPanelTest() override {
        // The controller is destroyed here and not with the members: statuses is declared after it
        // and would be gone first, while the panel's signal still writes to it. The short run
        // afterwards lets work already queued finish while the delegate and the defaults still
        // exist.
        controller.reset();
        runMainFor(0.05);
    }

    // Stores the channels in the form the controller reads when it opens its panel, so tests call
    // this before start().
    void setChannels(const std::vector<ZUVConnectPanelChannel::Ptr> &channels) {
        zuv::Value::Array list;
        for (const auto &channel : channels) list.push_back(channel->dictionaryRepresentation());
        defaults.set(ChannelConnectBrowser::kFixChannelsKey, zuv::Value(std::move(list)));
    }
    // The controller with its panel; the statuses it shows are recorded.
    ZUVConnectPanel &start(const std::optional<std::vector<std::string>> &options = std::nullopt,
                           const std::optional<std::string> &initialStatus = std::nullopt,
                           const std::vector<std::string> &arguments = {}) {
        controller = std::make_unique<ChannelConnectController>(defaults, &delegate, options, initialStatus, arguments);
        ZUVConnectPanel &panel = controller->connectPanel();
        // Connected once the controller is built, so a status set during its construction, such as
        // the initial one, is not recorded. The list begins with the first change after start()
        // returns.
        QObject::connect(&panel, &ZUVConnectPanel::statusChanged,
                         [this](const QString &status, int) { statuses.push_back(status.toStdString()); });
        return panel;
    }
    void connectWith(ZUVConnectPanel &panel, const char *user, const char *password) {
        panel.userField()->setText(user);
        panel.passwordField()->setText(password);
        QTest::mouseClick(panel.connectButton(), Qt::LeftButton);
    }
    // The stored channel list.
    std::vector<std::string> storedChannelNames() {
        // A second UserDefaults object on the same file is read, so the names come from what was
        // stored and not from the object the controller works with.
        zuv::UserDefaults stored("panel-test", defaults.filePath());
        std::vector<std::string> names;
        if (auto list = stored.object(ChannelConnectBrowser::kFixChannelsKey); list && list->array())
            for (const zuv::Value &channel : *list->array()) names.push_back(channel.find("name")->toString());
        return names;
    }

    // The order of these members matters: defaults takes its path from roots, and the controller
    // is given both the defaults and the delegate, so each has to be built before its user.
    TempRoots roots;
    zuv::UserDefaults defaults;
    RecordingControllerDelegate delegate;
    std::unique_ptr<ChannelConnectController> controller;
    std::vector<std::string> statuses;
};

TEST(GUIResourcesTest, LocalizedStringsAnswerTheKitsTextsForKeysOnly) {
    // Text without a leading "!" is not a key and comes back unchanged, and so does a key that has
    // no text.
    EXPECT_EQ(ZUVGUIResources::localizedString("plain text"), "plain text");
    EXPECT_EQ(ZUVGUIResources::localizedString("!NO_SUCH_KEY"), "!NO_SUCH_KEY");
    for (const char *key : {"!CONNECTING", "!HOST_NOT_REACHABLE", "!CONNECTION_REFUSED", "!TIMED_OUT",
                            "!UNKNOWN_CONNECTION_ERROR", "!USER_NOT_AUTHORIZED", "!UI_NOT_AUTHORIZED",
                            "!WRONG_FORMAT_BORVEL", "!WRONG_FORMAT_ASTREL"}) {
        EXPECT_NE(text(key), key);
        // These texts are compared with the status just as they are, with no number put in, so a
        // percent sign in one would mean a placeholder left standing.
        EXPECT_EQ(text(key).find('%'), std::string::npos) << key;
    }
    // The retry text is the one with a number in it. The first and the last percent sign being the
    // same proves there is a single placeholder, which the refused-connection test relies on when
    // it builds its expected statuses.
    const std::string retry = text("!CONNECTION_RETRY");
    EXPECT_NE(retry.find("%i"), std::string::npos);
    EXPECT_EQ(retry.find('%'), retry.rfind('%')); // one number only
}

TEST_F(ConnectPanelTest, WithoutAChannelListThePanelOffersTheLocalChannelToTheCurrentUser) {
    ZUVConnectPanel &panel = start(std::nullopt, "Welcome");
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_EQ(popupItems(panel), std::vector<std::string>{"localhost"});
    // Stops the test here if the list is empty, because the next line reads its first element. The
    // local channel is in the panel's list as well as in the pop-up.
    ASSERT_EQ(panel.fixChannels().size(), 1u);
    EXPECT_EQ(panel.fixChannels()[0]->port(), 5519);
    EXPECT_EQ(panel.status(), "Welcome");
    EXPECT_EQ(panel.statusColor(), 5);
    EXPECT_FALSE(panel.userField()->text().isEmpty()); // the login name of whoever runs the tests
    EXPECT_EQ(panel.otherButtonType(), ZUVConnectPanel::kQuitButton);
}

TEST_F(ConnectPanelTest, ThePanelOpensWithTheActiveChannelsTheLastUserAndTheLastChannel) {
    setChannels({ZUVConnectPanelChannel::create("One", "127.0.0.1", 5520, true),
                 ZUVConnectPanelChannel::create("Off", "127.0.0.1", 5521, false),
                 ZUVConnectPanelChannel::create("Two", "127.0.0.1", 5522, true)});
    defaults.set(ChannelConnectBrowser::kLastUserKey, zuv::Value("anna"));
    defaults.set(ChannelConnectBrowser::kChannelNameKey, zuv::Value("Two"));
    ZUVConnectPanel &panel = start(std::vector<std::string>{"Offline"});
    // The extended options come first, then the active channels in list order. "Off" is inactive
    // and has no item, so "One" is at index 1 and "Two" at index 2.
    EXPECT_EQ(popupItems(panel), (std::vector<std::string>{"Offline", "One", "Two"}));
    // The stored channel name decides the selection; without it the test could not tell the last
    // channel from whichever item comes first.
    EXPECT_EQ(panel.connectPopup()->titleOfSelectedItem().value_or(QString()), "Two");
    EXPECT_EQ(panel.userField()->text(), "anna");
    // The panel's list keeps the inactive channel, so it has three entries where the pop-up shows
    // two channels.
    EXPECT_EQ(panel.fixChannels().size(), 3u);
    // The channels and the add row.
    EXPECT_EQ(panel.fixChannelsModel().rowCount(), 4);
}

TEST_F(ConnectPanelTest, PopUpItemsPickAnExtendedOptionOrTheActiveChannelBehindThem) {
    ChannelLoginTestServer server;
    ASSERT_TRUE(server.started());
    // The server knows a user by the digest of the password, the same form in which the client
    // sends it.
    server.users["operator"] = sha1Digest("secret");
    setChannels({ZUVConnectPanelChannel::create("First", "127.0.0.1", server.port(), true),
                 ZUVConnectPanelChannel::create("Second", "127.0.0.1", 1, true)});
    ZUVConnectPanel &panel = start(std::vector<std::string>{"Open Offline", "Browse"});

    // The two options take indexes 0 and 1, so index 1 is "Browse". The delegate gets its title
    // together with its index among the options.
    panel.connectPopup()->selectItemAtIndex(1);
    connectWith(panel, "operator", "secret");
    EXPECT_EQ(delegate.extendedOptions, (std::vector<std::pair<std::string, int>>{{"Browse", 1}}));
    // Picking an option creates no network client, yet the panel goes over to its connecting state
    // with a Cancel button. It has to be cancelled before another item can be tried.
    EXPECT_EQ(controller->netClient(), nullptr);
    EXPECT_EQ(panel.otherButtonType(), ZUVConnectPanel::kCancelButton);
    QTest::mouseClick(panel.otherButton(), Qt::LeftButton); // cancel

    // Index 2 less the two options gives active channel 0, which is "First". The port tells it
    // from "Second", which is on port 1.
    panel.connectPopup()->selectItemAtIndex(2);
    connectWith(panel, "operator", "secret");
    ASSERT_NE(controller->netClient(), nullptr);
    EXPECT_EQ(controller->netClient()->port(), server.port());
    EXPECT_EQ(panel.status(), text("!CONNECTING"));
    EXPECT_FALSE(panel.connectButton()->enabled());
    ASSERT_TRUE(runUntil([&] { return delegate.connected != nullptr; }));
    EXPECT_EQ(delegate.connected, controller->netClient());
    // The whole exchange is compared, so a repeated login or a password sent in plain text would
    // show. The user name goes first, then the digest.
    EXPECT_EQ(server.received, (std::vector<std::string>{"user operator", "password " + sha1Digest("secret")}));
    // Still the one entry from "Browse": connecting to a channel is not reported as an option.
    EXPECT_EQ(delegate.extendedOptions.size(), 1u);
    EXPECT_EQ(zuv::UserDefaults("panel-test", defaults.filePath()).string(ChannelConnectBrowser::kLastUserKey),
              "operator");
}

TEST_F(ConnectPanelTest, ARefusedConnectionCountsItsAttemptsThenOffersToQuit) {
    defaults.set(ChannelConnectBrowser::kConnectionMaxRetryAttemptsKey, zuv::Value(3));
    // With no pause between attempts, all three retries run within the wait below.
    defaults.set(ChannelConnectBrowser::kConnectionAutoRetryIntervalKey, zuv::Value(0));
    uint16_t port;
    {
        Listener closed; // nobody listens there once it is gone
        // The port number outlives the listener, which closes at the end of this block.
        // Connections to the port are then refused at once, where an unanswered one would have to
        // time out.
        port = closed.port();
    }
    setChannels({ZUVConnectPanelChannel::create("Gone", "127.0.0.1", port, true)});
    ZUVConnectPanel &panel = start();
    connectWith(panel, "operator", "");
    const std::string refused = text("!CONNECTION_REFUSED");
    const std::string retry = text("!CONNECTION_RETRY");
    // Puts the number where "%i" stands and skips the placeholder's two characters. If the retry
    // text were " - try %i.", attempt(2) would be the refused text followed by " - try 2.".
    auto attempt = [&](int n) { return refused + retry.substr(0, retry.find("%i")) + std::to_string(n) +
                                       retry.substr(retry.find("%i") + 2); };
    // The client is kept between attempts and dropped when the controller gives up, so a null
    // client marks the end of the whole series.
    ASSERT_TRUE(runUntil([&] { return controller->netClient() == nullptr; }));
    // With a maximum of 3 there are six statuses: the cleared one, the connecting text, three
    // numbered refusals, and at the end the refusal without a number.
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"", text("!CONNECTING"), attempt(1), attempt(2), attempt(3), refused}));
    EXPECT_EQ(panel.otherButtonType(), ZUVConnectPanel::kQuitButton);
    EXPECT_TRUE(panel.connectButton()->enabled());
    EXPECT_TRUE(panel.connectPopup()->isEnabled());
    EXPECT_EQ(delegate.connectErrors, 0); // the panel shows them instead

    QTest::mouseClick(panel.otherButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.quits, 1);
}

TEST_F(ConnectPanelTest, CancellingStopsTheAttemptsAndQuittingEndsTheLogin) {
    defaults.set(ChannelConnectBrowser::kConnectionMaxRetryAttemptsKey, zuv::Value(3));
    // A pause of 60 seconds is longer than runUntil waits, so after the first refusal the
    // controller is certain to be between attempts when the test cancels.
    defaults.set(ChannelConnectBrowser::kConnectionAutoRetryIntervalKey, zuv::Value(60));
    uint16_t port;
    {
        Listener closed;
        port = closed.port();
    }
    setChannels({ZUVConnectPanelChannel::create("Gone", "127.0.0.1", port, true)});
    ZUVConnectPanel &panel = start();
    connectWith(panel, "operator", "");
    // The third status is the first numbered refusal, after the cleared status and the connecting
    // text. The client must still exist at this point, or there would be nothing to cancel.
    ASSERT_TRUE(runUntil([&] { return statuses.size() == 3; }));
    ASSERT_NE(controller->netClient(), nullptr);
    QTest::mouseClick(panel.otherButton(), Qt::LeftButton);
    EXPECT_EQ(panel.status(), "Cancelled,");
    EXPECT_EQ(controller->netClient(), nullptr);
    EXPECT_EQ(panel.otherButtonType(), ZUVConnectPanel::kQuitButton);
    EXPECT_TRUE(panel.userField()->isEnabled());
    EXPECT_EQ(delegate.quits, 0);
    // The same button has two meanings: the first click cancelled and told the delegate nothing,
    // and this one, with the button back to Quit, ends the panel.
    QTest::mouseClick(panel.otherButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.quits, 1);
}

TEST_F(ConnectPanelTest, AWrongPasswordResetsAndShakesThePanelAndTheUserMayConnectAgain) {
    ChannelLoginTestServer server;
    ASSERT_TRUE(server.started());
    server.users["operator"] = sha1Digest("secret");
    setChannels({ZUVConnectPanelChannel::create("Studio", "127.0.0.1", server.port(), true)});
    ZUVConnectPanel &panel = start();
    // Taken before the login, so that the check after the shake proves the window came back to
    // where it stood.
    const QPoint origin = panel.window()->pos();
    MoveCounter shakes(panel.window());
    connectWith(panel, "operator", "wrong");
    ASSERT_TRUE(runUntil([&] { return panel.status() == text("!USER_NOT_AUTHORIZED"); }));
    // A lower bound, since the window system may add moves of its own. The shake must be over once
    // the status can be seen, because both the count and the position are checked straight away.
    EXPECT_GE(shakes.moves, 10);
    EXPECT_EQ(panel.window()->pos(), origin);
    EXPECT_EQ(controller->netClient(), nullptr);
    EXPECT_TRUE(panel.connectButton()->enabled());
    EXPECT_TRUE(panel.passwordField()->isEnabled());
    EXPECT_EQ(delegate.notAuthorized, 0); // shown in the panel, not passed on

    connectWith(panel, "operator", "secret");
    ASSERT_TRUE(runUntil([&] { return delegate.connected != nullptr; }));
    // The server's record also holds the messages of the failed login, so only the last one
    // belongs to this attempt.
    EXPECT_EQ(server.received.back(), "password " + sha1Digest("secret"));
}

TEST_F(ConnectPanelTest, RefusedClientsAndChannelsOfTheOtherKindAreShownInThePanel) {
    // Each case pairs the client's app ID with a kind of channel and the text expected. The
    // wrong-format texts name the channel's kind: an "astrel" client on a borvel channel gets
    // "!WRONG_FORMAT_BORVEL", and the other way round.
    struct Case {
        const char *appID;
        bool borvelChannel;
        const char *key;
    } cases[] = {
        {"ivrent", false, "!UI_NOT_AUTHORIZED"},
        {"astrel", true, "!WRONG_FORMAT_BORVEL"},
        {"borvel", false, "!WRONG_FORMAT_ASTREL"},
    };
    for (const Case &c : cases) {
        ZUVNetworkStream::setAppID(c.appID);
        ChannelLoginTestServer server(c.borvelChannel);
        ASSERT_TRUE(server.started());
        setChannels({ZUVConnectPanelChannel::create("Studio", "127.0.0.1", server.port(), true)});
        ZUVConnectPanel &panel = start();
        connectWith(panel, "operator", "");
        MoveCounter shakes(panel.window());
        ASSERT_TRUE(runUntil([&] { return panel.status() == text(c.key); })) << c.key;
        EXPECT_GE(shakes.moves, 10) << c.key;
        EXPECT_EQ(controller->netClient(), nullptr) << c.key;
        // Ends this case's panel before the next pass changes the app ID and the stored channels,
        // so two controllers never share the defaults.
        controller.reset();
    }
}

TEST_F(ConnectPanelTest, EditingTheChannelListKeepsThePopUpAndTheDefaultsInStep) {
    setChannels({ZUVConnectPanelChannel::create("One", "127.0.0.1", 5520, true),
                 ZUVConnectPanelChannel::create("Two", "127.0.0.1", 5521, false)});
    ZUVConnectPanel &panel = start();
    zuv::gui::TableDataSourceModel &table = panel.fixChannelsModel();
    // Writes through the model as a cell editor does, so the panel's own rules decide whether the
    // value is taken. Columns are found by identifier and may change places without breaking the
    // test.
    auto edit = [&](int row, const char *column, const QVariant &value) {
        table.setData(table.index(row, table.columnWithIdentifier(column)), value, Qt::EditRole);
    };
    auto shown = [&](int row, const char *column) {
        return table.index(row, table.columnWithIdentifier(column)).data(Qt::DisplayRole).toString();
    };

    QTest::mouseClick(panel.settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(panel.fixChannelsTable()->isVisible());
    EXPECT_EQ(panel.status(), "");

    edit(1, "active", true); // "Two" becomes active
    EXPECT_EQ(popupItems(panel), (std::vector<std::string>{"One", "Two"}));
    edit(0, "name", "Main"); // an active channel renamed
    // A renamed channel goes to the end of the active ones: "One" was first, and as "Main" it
    // follows "Two". Its table row does not move, so it is still row 0 in the edits below.
    EXPECT_EQ(popupItems(panel), (std::vector<std::string>{"Two", "Main"}));
    EXPECT_EQ(controller->activeFixChannels().back()->name(), "Main");
    // A port has to fit 16 bits, so the highest is 65535.
    edit(0, "port", "70000"); // no port: the old one stays
    EXPECT_EQ(shown(0, "port"), "5520");
    edit(0, "port", "5600");
    EXPECT_EQ(panel.fixChannels()[0]->port(), 5600);
    edit(1, "active", false);
    EXPECT_EQ(popupItems(panel), std::vector<std::string>{"Main"});

    // A channel typed into the add row is stored once it is complete.
    edit(2, "name", "New Channel");
    // Row 2 was the add row, below the two channels. With only a name the new channel is shown in
    // the table but not yet stored.
    EXPECT_EQ(storedChannelNames(), (std::vector<std::string>{"Main", "Two"}));
    edit(2, "hostName", "127.0.0.1");
    edit(2, "port", "5700");
    // The port was the last value missing. The channel is stored now, and it is in the pop-up too,
    // because a new channel starts out active.
    EXPECT_EQ(storedChannelNames(), (std::vector<std::string>{"Main", "Two", "New Channel"}));
    EXPECT_EQ(popupItems(panel), (std::vector<std::string>{"Main", "New Channel"}));
    // Leaves "Main" as the only active channel, so deleting it below empties the pop-up while two
    // inactive channels remain in the list.
    edit(2, "active", false);

    panel.fixChannelsTable()->selectRow(0);
    panel.deleteItemsInTableView(*panel.fixChannelsTable());
    EXPECT_EQ(storedChannelNames(), (std::vector<std::string>{"Two", "New Channel"}));
    EXPECT_TRUE(popupItems(panel).empty());
    // With no active channel and no extended options there is nothing to connect to, so both the
    // button and the pop-up are turned off.
    EXPECT_FALSE(panel.connectButton()->enabled());
    EXPECT_FALSE(panel.connectPopup()->isEnabled());
    zuv::UserDefaults stored("panel-test", defaults.filePath());
    ASSERT_TRUE(stored.object(ChannelConnectBrowser::kFixChannelsKey));
    // With "Main" deleted, the first stored channel is "Two", which was turned off in the table
    // above; the change of its check box has reached the file.
    EXPECT_EQ(stored.object(ChannelConnectBrowser::kFixChannelsKey)->array()->at(0).find("active")->toBool(true), false);
}

TEST_F(ConnectPanelTest, ChoosingAnotherChannelDropsTheAttemptAndRemembersTheChoice) {
    // The long pause keeps the client waiting for its next attempt, so it is the choice of a
    // channel that ends it and not a used-up number of retries.
    defaults.set(ChannelConnectBrowser::kConnectionAutoRetryIntervalKey, zuv::Value(60));
    setChannels({ZUVConnectPanelChannel::create("One", "127.0.0.1", 1, true),
                 ZUVConnectPanelChannel::create("Two", "127.0.0.1", 1, true)});
    ZUVConnectPanel &panel = start();
    connectWith(panel, "operator", "");
    ASSERT_NE(controller->netClient(), nullptr);
    panel.connectPopup()->selectItemAtIndex(1);
    // Selecting an item in code only moves the selection; sendAction() then reports it to the
    // controller, as a user's pick would.
    panel.connectPopup()->sendAction();
    EXPECT_EQ(controller->netClient(), nullptr);
    EXPECT_EQ(panel.status(), "");
    EXPECT_EQ(zuv::UserDefaults("panel-test", defaults.filePath()).string(ChannelConnectBrowser::kChannelNameKey), "Two");
}

TEST_F(ConnectPanelTest, AutoconnectConnectsToTheLocalChannelAtOnce) {
    // The word stands last, behind a key and its value, so it has to be found anywhere among the
    // arguments and not just at the front.
    ZUVConnectPanel &panel = start(std::nullopt, std::nullopt, {"-someKey", "value", "autoconnect"});
    ASSERT_NE(controller->netClient(), nullptr);
    // No channel list is stored, so the channel is the local one that the panel offers by itself.
    // No button was clicked: the client exists as soon as start() returns.
    EXPECT_EQ(controller->netClient()->host(), "localhost");
    EXPECT_EQ(controller->netClient()->port(), 5519);
    EXPECT_EQ(controller->activeFixChannels().front()->name(), "localhost");
    EXPECT_EQ(panel.status(), text("!CONNECTING"));
    EXPECT_EQ(controller->user(), panel.userField()->text().toStdString());
    EXPECT_EQ(popupItems(panel).front(), "localhost");
}

} // namespace
