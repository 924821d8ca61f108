// The channel login against a small channel server on loopback that answers
// as the channel server does: registered application ids, users with and
// without a password digest, and the authorising sequence.
#include "network/ChannelConnectBrowser.h"
#include "network/tests/support/ChannelLoginTestServer.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "network/ZUVGUIFolders.h"
#include "platform/discovery/ZUVNetService.h"
#include "platform/testsupport/ZUVTestDiscovery.h"
#include "model/ZUVProjectResource.h"
#include "network/ZUVStringDigest.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

using namespace zuv::test;

namespace {

using LoginServer = ChannelLoginTestServer;

// Records what the browser reports, so that a test can run the main loop until a count is reached
// and notice a repeated call. The wrong-format flags are kept in order of arrival.
struct RecordingBrowserDelegate : ChannelConnectBrowserDelegate {
    ZUVNetworkClient::Ptr connected;
    int notAuthorized = 0, notRegistered = 0, connectErrors = 0;
    std::vector<bool> wrongFormat;
    void channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &, const ZUVNetworkClient::Ptr &c) override {
        connected = c;
    }
    void channelConnectBrowserNotAuthorized(ChannelConnectBrowser &) override { ++notAuthorized; }
    void channelConnectBrowserNotRegistered(ChannelConnectBrowser &) override { ++notRegistered; }
    void channelConnectBrowserWrongFormat(ChannelConnectBrowser &, bool borvel) override { wrongFormat.push_back(borvel); }
    void channelConnectBrowserConnectError(ChannelConnectBrowser &) override { ++connectErrors; }
};

class ChannelLoginTest : public ::testing::Test {
  protected:
    // The preferences file lies under the test's own user root, so each test starts from the
    // registered defaults alone. The application id is static and set again here because a test
    // may leave another one behind.
    ChannelLoginTest() : defaults("login-test", roots.userRoot() + "/Preferences/login-test.plist") {
        ChannelConnectBrowser::registerConnectionDefaults(defaults);
        browser.setDelegate(&delegate);
        ZUVNetworkStream::setAppID("astrel");
    }
    // Drops the client, then runs the main loop briefly while the browser and delegate still
    // exist; the members are destroyed only after this body.
    ~ChannelLoginTest() override {
        browser.setNetClient(nullptr);
        runMainFor(0.05);
    }

    // Begins a login to a server on loopback. The outcome arrives through the delegate, so callers
    // run the main loop until it has recorded something.
    void login(uint16_t port, const std::string &user, const std::string &password) {
        browser.setUser(user);
        browser.setPassword(password);
        browser.connectToFixChannel(ZUVConnectPanelChannel::create("Channel", "127.0.0.1", port, true));
    }

    // The order of these members matters: the defaults need a path from the roots, and the browser
    // is given both the defaults and the delegate, so it is built last and destroyed first.
    TempRoots roots;
    zuv::UserDefaults defaults;
    RecordingBrowserDelegate delegate;
    ChannelConnectBrowser browser{defaults};
};

// Nothing is stored under the channel list key here, so the single local entry is the fallback.
TEST_F(ChannelLoginTest, WithoutAChannelListThereIsExactlyTheLocalChannel) {
    ChannelConnectBrowser::ChannelList all = browser.synchronizeFixChannelsFromUserDefaultsToConnectPanel();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name(), "localhost");
    EXPECT_EQ(all[0]->hostName(), "localhost");
    EXPECT_EQ(all[0]->port(), 5519);
    EXPECT_TRUE(all[0]->isActive());
    EXPECT_EQ(browser.activeFixChannels(), all);
}

// One channel is stored active and one inactive: the full list keeps both, the active list only
// "One".
TEST_F(ChannelLoginTest, TheChannelListComesFromTheDefaultsWithItsActiveChannels) {
    zuv::Value::Array list{ZUVConnectPanelChannel::create("One", "one.example", 5520, true)->dictionaryRepresentation(),
                           ZUVConnectPanelChannel::create("Two", "two.example", 5521, false)->dictionaryRepresentation()};
    defaults.set(ChannelConnectBrowser::kFixChannelsKey, zuv::Value(list));
    ChannelConnectBrowser::ChannelList all = browser.synchronizeFixChannelsFromUserDefaultsToConnectPanel();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->hostName(), "two.example");
    EXPECT_EQ(all[1]->port(), 5521);
    ASSERT_EQ(browser.activeFixChannels().size(), 1u);
    EXPECT_EQ(browser.activeFixChannels()[0]->name(), "One");
    // "Two" is still in the list but inactive, so removing "One" leaves no active channel.
    browser.removeFixChannel(all[0]);
    EXPECT_TRUE(browser.activeFixChannels().empty());
}

TEST_F(ChannelLoginTest, AFullLoginHandsTheConnectedClientOverWithTheRepositories) {
    TempFolder media;
    // The folder names contain spaces, so a message such as "videoRepository <path>" must be taken
    // whole after its first space.
    const std::string clips = media.file("My Clips");
    const std::string playlists = media.file("Play Lists");
    ::mkdir(clips.c_str(), 0755);
    ::mkdir(playlists.c_str(), 0755);
    ZUVProjectResource::addVideoRepository(media.path()); // forgotten at "resetRepositories"
    LoginServer server;
    ASSERT_TRUE(server.started());
    server.users["operator"] = sha1Digest("secret");
    server.repositories = {"videoRepository " + clips, "graphicRepository " + clips, "playlistRepository " + playlists};
    login(server.port(), "operator", "secret");
    ASSERT_TRUE(runMainUntil([&] { return delegate.connected != nullptr; }));
    EXPECT_EQ(delegate.connected, browser.netClient());
    EXPECT_TRUE(delegate.connected->isReady());
    // Compares the whole conversation: the user name goes first, then the digest in place of the
    // password, and nothing else.
    EXPECT_EQ(server.received,
              (std::vector<std::string>{"user operator", "password " + sha1Digest("secret")}));
    // The lists must match exactly, so the folder added before the login may not linger beside the
    // announced one.
    EXPECT_EQ(ZUVProjectResource::videoRepositories(), std::vector<std::string>{clips});
    EXPECT_EQ(ZUVProjectResource::graphicRepositories(), std::vector<std::string>{clips});
    EXPECT_EQ(ZUVGUIFolders::playlistsFolders(), std::vector<std::string>{playlists});
    // The password itself is nowhere in the stored defaults.
    defaults.synchronize();
    // Looks in the file after synchronizing, not in memory. A digest could not match, since it
    // holds only hexadecimal digits.
    EXPECT_EQ(readFile(defaults.filePath()).find("secret"), std::string::npos);
    // handed over, the client still runs but no longer answers to the browser, which may go first
    const ZUVNetworkClient::Ptr taken = browser.takeNetClient();
    // Taking the client empties the browser and clears the client's delegate, yet the connection
    // stays ready.
    EXPECT_EQ(taken, delegate.connected);
    EXPECT_EQ(browser.netClient(), nullptr);
    EXPECT_EQ(taken->clientDelegate(), nullptr);
    EXPECT_TRUE(taken->isReady());
}

// The account decides, not what was typed: "guest" has no digest, so its typed password is never
// sent, while "editor" has one and sends a digest even for an empty password.
TEST_F(ChannelLoginTest, PasswordsAreAskedForOnlyWhenTheUserHasOne) {
    struct Case {
        const char *user, *password;
        std::vector<std::string> expected;
    } cases[] = {
        {"guest", "ignored", {"user guest"}},
        {"editor", "", {"user editor", "password " + sha1Digest("")}},
    };
    for (const Case &c : cases) {
        LoginServer server;
        ASSERT_TRUE(server.started());
        server.users = {{"guest", ""}, {"editor", sha1Digest("")}};
        // Without this the wait below would end at once on the client of the previous round.
        delegate.connected = nullptr;
        login(server.port(), c.user, c.password);
        ASSERT_TRUE(runMainUntil([&] { return delegate.connected != nullptr; })) << c.user;
        EXPECT_EQ(server.received, c.expected) << c.user;
        // Lets go of the client before this round's server is destroyed at the end of the loop
        // body.
        browser.setNetClient(nullptr);
    }
}

// Three logins run on one browser against one server. A wrong password and an unknown user end in
// the same callback, so the count goes to 1 and then 2, and neither keeps the third login from
// succeeding.
TEST_F(ChannelLoginTest, RefusalsReachTheDelegateAndTheUserMayTryAgain) {
    LoginServer server;
    ASSERT_TRUE(server.started());
    server.users["operator"] = sha1Digest("secret");
    login(server.port(), "operator", "wrong");
    ASSERT_TRUE(runMainUntil([&] { return delegate.notAuthorized == 1; }));
    login(server.port(), "nobody", "");
    ASSERT_TRUE(runMainUntil([&] { return delegate.notAuthorized == 2; }));
    login(server.port(), "operator", "secret");
    ASSERT_TRUE(runMainUntil([&] { return delegate.connected != nullptr; }));
}

// Each block sets the application id before its login and has its own server, which goes away with
// the block.
TEST_F(ChannelLoginTest, UnregisteredClientsAndWrongChannelKindsAreRefused) {
    {
        ZUVNetworkStream::setAppID("ivrent");
        LoginServer server;
        login(server.port(), "operator", "");
        ASSERT_TRUE(runMainUntil([&] { return delegate.notRegistered == 1; }));
    }
    {
        ZUVNetworkStream::setAppID("astrel");
        LoginServer borvelChannel(true);
        login(borvelChannel.port(), "operator", "");
        ASSERT_TRUE(runMainUntil([&] { return delegate.wrongFormat.size() == 1; }));
    }
    {
        ZUVNetworkStream::setAppID("borvel");
        LoginServer astrelChannel(false);
        login(astrelChannel.port(), "operator", "");
        ASSERT_TRUE(runMainUntil([&] { return delegate.wrongFormat.size() == 2; }));
    }
    // The flag follows the kind of the channel, not of the client: true came from the borvel
    // channel, false from the astrel one.
    EXPECT_EQ(delegate.wrongFormat, (std::vector<bool>{true, false}));
}

TEST_F(ChannelLoginTest, TheClientTakesItsSettingsFromTheDefaults) {
    // Set before the login, so that the first failed connection is reported instead of being
    // retried.
    defaults.set(ChannelConnectBrowser::kConnectionMaxRetryAttemptsKey, zuv::Value(0));
    uint16_t port;
    {
        // Borrows a port number from a listener that closes at the end of the block, so the login
        // after it meets a refused connection.
        Listener closed; // nobody listens there once it is gone
        port = closed.port();
    }
    login(port, "operator", "");
    ASSERT_TRUE(runMainUntil([&] { return delegate.connectErrors == 1; }));
    // Keeps the main loop running so that a second report within this time would raise the count.
    runMainFor(0.3);
    EXPECT_EQ(delegate.connectErrors, 1);
    // The registered -1 is not used as a time: the client ends up with 10.0 here and 1.0 for the
    // retry interval.
    EXPECT_EQ(browser.netClient()->connectTimeout(), 10.0);   // registered -1
    EXPECT_EQ(browser.netClient()->autoRetryInterval(), 1.0); // registered -1
    EXPECT_FALSE(browser.netClient()->attemptReconnect());
}

} // namespace

namespace {

// Skipped where no discovery daemon is available, as the service must really be published and
// found.
TEST_F(ChannelLoginTest, AChannelFoundAsAServiceIsRememberedByNameOnAuthorisation) {
    DiscoveryDaemon &daemon = DiscoveryDaemon::shared();
    if (!daemon.ready()) GTEST_SKIP() << daemon.why();
    LoginServer server;
    ASSERT_TRUE(server.started());
    server.users["operator"] = "";
    // The login server holds the port; the service only names it.
    auto service = zuv::NetService::create("", "_zuvlogin._tcp", "Studio A", int32_t(server.port()));
    // Registers on a thread of its own, leaving this one free to run the main loop. The lambda
    // holds its own reference to the service.
    std::thread publisher([service] { service->registerService(); });
    browser.setUser("operator");
    // Same type and name as the published service but port 0, so the connection depends on
    // discovery supplying the server's real port.
    auto found = zuv::NetService::create("", "_zuvlogin._tcp", "Studio A", 0);
    // Bypasses login(), so only the user name is set; the account has no digest and needs no
    // password.
    browser.setNetClient(ZUVNetworkClient::clientWithNetService(found, &browser));
    ASSERT_TRUE(runMainUntil([&] { return delegate.connected != nullptr; }, 15));
    EXPECT_EQ(defaults.string(ChannelConnectBrowser::kChannelNameKey), "Studio A");
    // Cancelling comes first because join waits until registerService has returned.
    service->cancel();
    publisher.join();
}

} // namespace
