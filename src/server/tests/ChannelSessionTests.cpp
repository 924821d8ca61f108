// Client sessions on a channel's port: who is accepted, the login dialogue,
// the commands the channel answers itself, and what a session that has not
// logged in may not do. All on loopback with clients that speak by hand.
#include "server/tests/support/ChannelPeers.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVLoginFailures.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "network/ZUVStringDigest.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

using servertest::RawClient;
using servertest::TestEngine;

namespace {

// Pieces of XML that open() pastes unescaped into a channel's config.xml, so each string must hold
// complete elements. Assigning tracks replaces the two default ones, appending to it keeps them.
struct ChannelSetup {
    std::string settings;       // extra root elements
    std::string clients;        // "client" elements
    // The order counts: ReadOnlyCommands expects v0 as the second track of an answer.
    std::string tracks = "<track><identifier>g0</identifier><name>FX</name><visible>F</visible></track>"
                         "<track><identifier>v0</identifier><name>Video</name></track>";
};

// How late an answer that is due may reach the client.
constexpr double kAnswerSlack = 0.25 + zuv::test::kSanitizerMargin.count() / 1000.0;

// Opens real channels from bundles written to a temporary folder. The configuration gives port 0,
// so a test takes the port to connect to from netService()->port() once the channel has started.
class ChannelSessionTest : public ::testing::Test {
  protected:
    // Short waits after wrong passwords, so that the dialogues stay quick.
    static constexpr double kFirstDelay = 0.1, kDelayLimit = 0.3;
    // Runs before the test body, so the delays are in the defaults before open() makes a channel.
    // They are in seconds, as the timing test compares them with measured seconds.
    void SetUp() override {
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        defaults.set(ZUVAutomatorChannel::kLoginFailureDelayKey, zuv::Value(kFirstDelay));
        defaults.set(ZUVAutomatorChannel::kLoginFailureDelayLimitKey, zuv::Value(kDelayLimit));
    }
    // Writes a new bundle, loads it and, unless told otherwise, starts it. It may be called more
    // than once in a test, with each channel getting its own bundle.
    ZUVAutomatorChannel::Ptr open(const ChannelSetup &setup, bool start = true) {
        // The users cover three cases: anna has no password, Bob has one, stored as the same
        // digest a client sends, and viewer has rights 0. Tests take anna as users()[0], so she
        // must stay first.
        const std::string config =
            "<channel><format>HD 1080i25</format><tcpport>0</tcpport><uid>C1</uid>" + setup.settings + setup.tracks +
            "<users>"
            "<user><uid>U1</uid><name>anna</name><rights>1</rights></user>"
            "<user><uid>U2</uid><name>Bob</name><rights>1</rights><password>" + sha1Digest("secret") + "</password></user>"
            "<user><uid>U3</uid><name>viewer</name><rights>0</rights></user>"
            "</users><clients>" + setup.clients + "</clients>"
            "<repositories><videoRepository>" + videoFolder() + "</videoRepository>"
            "<graphicRepository>" + folder.file("no graphics here") + "</graphicRepository></repositories></channel>";
        // The counter makes the names Test0, Test1 and so on, so a second channel in one test does
        // not overwrite the first one's configuration.
        const std::string bundle = folder.file("Test" + std::to_string(opened++) + ".zuvchannel");
        EXPECT_TRUE(zuv::test::writeFile(bundle + "/config.xml", config));
        auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(channel);
        if (start) {
            EXPECT_TRUE(channel->start());
        }
        return channel;
    }
    // The channel's video folder, which exists (its graphic folder does not).
    std::string videoFolder() {
        // Does nothing when the folder is already there, so a test can call this again to build
        // the message it expects after open() has called it.
        std::filesystem::create_directories(folder.file("video"));
        return folder.file("video");
    }
    // The uid E1 is what the master elements in kMasterOnBoth refer to; the two must change
    // together. The port is that of a TestEngine already listening on loopback.
    static std::string engineClient(uint16_t port) {
        return "<client><uid>E1</uid><name>Engine</name><clientType>0</clientType><hostName>127.0.0.1</hostName><port>" +
               std::to_string(port) + "</port></client>";
    }
    // A registered desk is recognised by its host, so the port is left at 0. Type 1 admits a
    // "borvel" session; type 2 is passed for Astrel desks.
    static std::string registered(const std::string &host, int type = 1) {
        return "<client><name>Desk</name><clientType>" + std::to_string(type) + "</clientType><hostName>" + host +
               "</hostName><port>0</port></client>";
    }
    // Takes the place of the default tracks. Both name the engine E1 as master, so that commands
    // for either track have an engine to go to.
    static constexpr const char *kMasterOnBoth =
        "<track><identifier>g0</identifier><name>FX</name><visible>F</visible><master>E1</master></track>"
        "<track><identifier>v0</identifier><name>Video</name><master>E1</master></track>";

    zuv::test::TempRoots roots;
    // Holds the bundles and the video folder. The graphic folder named in the configuration is
    // deliberately not created in it.
    zuv::test::TempFolder folder;
    int opened = 0;
};

} // namespace

// The channel's folders that are missing here are not sent: the interface would warn of them at every login.
TEST_F(ChannelSessionTest, LoginWithoutPasswordAuthorizesAndSendsTheRepositoriesHereAndTheFormat) {
    // Empty braces leave settings and clients empty but keep the default tracks, as the member's
    // initializer still applies.
    auto channel = open({});
    RawClient client(channel->netService()->port(), "borvel");
    ASSERT_TRUE(client.connected());
    client.send("user anna");
    // Wait for all five messages first; the comparison of the whole list then checks their order
    // too, and that no graphicRepository is among them.
    ASSERT_TRUE(client.waitForCount(5));
    EXPECT_EQ(client.messages, (std::vector<std::string>{"authorized", "resetRepositories",
                                                         "videoRepository " + videoFolder(), "format HD 1080i25",
                                                         "channelConnected"}));
    // The folder held back from the client is still reported on the server's side.
    EXPECT_EQ(channel->missingRepositoryFolders(), std::vector<std::string>{folder.file("no graphics here")});
    const auto stream = servertest::streamOf(*channel->netService(), client);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(channel->sessions().isStreamAuthorized(*stream));
    // The count belongs to the user, not to the stream. It must fall back to 0 after the close,
    // which the server notices only while the main loop runs.
    EXPECT_EQ(channel->users()[0]->connected(), 1);
    client.close();
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel->users()[0]->connected() == 0; }));
}

// One connection goes through the whole dialogue, so each step also shows what state the step
// before it left behind.
TEST_F(ChannelSessionTest, PasswordDialogue) {
    auto channel = open({});
    RawClient client(channel->netService()->port(), "borvel");
    // Letter case matters; a name nobody has is asked for a password as a
    // known one is, and no password passes for it.
    EXPECT_EQ(client.ask("user bob"), "passwordRequired");
    // This is Bob's right digest, refused because the name given was "bob". The answer to the name
    // alone did not tell the two apart.
    EXPECT_EQ(client.ask("password " + sha1Digest("secret")), "notAuthorized");
    EXPECT_EQ(client.ask("user Bob"), "passwordRequired");
    EXPECT_EQ(client.ask("password " + sha1Digest("wrong")), "notAuthorized");
    // The right digest without its first character: a comparison that accepted a part of the
    // digest would let it pass.
    EXPECT_EQ(client.ask("password " + sha1Digest("secret").substr(1)), "notAuthorized");
    EXPECT_EQ(client.ask("password " + sha1Digest("secret")), "authorized");
    EXPECT_TRUE(client.waitFor("channelConnected"));
    // Naming another user on a session that is logged in ends that login at once, before any
    // password is sent, which the check of the stream below confirms.
    EXPECT_EQ(client.ask("user nobody"), "passwordRequired");
    EXPECT_FALSE(
        channel->sessions().isStreamAuthorized(*servertest::streamOf(*channel->netService(), client)));
}

TEST_F(ChannelSessionTest, WrongPasswordsFromOneAddressWaitLongerEachTime) {
    // Made before the channel, so that it also catches what is logged while the channel opens.
    zuv::test::LogCapture log;
    auto channel = open({});
    RawClient client(channel->netService()->port(), "borvel");
    EXPECT_EQ(client.ask("user Bob"), "passwordRequired");
    const std::string wrong = "password " + sha1Digest("wrong");
    // The wait runs from the server's check of the wrong password, which comes
    // after the client sent it and before its answer arrived: each answer comes
    // at least the wait after the last wrong password was sent, and at most the
    // wait and the slack after that one's answer.
    const auto seconds = [](std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); };
    // Taken before the send, so it is no later than the server's check. A lower bound measured
    // from here cannot fail merely because a message was slow.
    auto lastSent = std::chrono::steady_clock::now();
    EXPECT_EQ(client.ask(wrong), "notAuthorized"); // checked at once: the next waits the fixture's first delay
    auto lastAnswer = std::chrono::steady_clock::now();
    // The loop expects 0.1, then 0.2, then 0.3 seconds: doubling 0.2 would give 0.4, which the
    // limit cuts to 0.3.
    double expected = kFirstDelay;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_EQ(client.ask(wrong), "notAuthorized");
        const auto answered = std::chrono::steady_clock::now();
        // The lower bound runs from the last send and the upper from the last answer, because the
        // server's check lies between the two. Swapping them would make the test depend on how
        // fast messages travel.
        EXPECT_GE(seconds(answered - lastSent), expected) << attempt;
        EXPECT_LE(seconds(answered - lastAnswer), expected + kAnswerSlack) << attempt;
        expected = std::min(expected * 2, kDelayLimit);
        lastSent = sent;
        lastAnswer = answered;
    }
    // Another connection from the address waits as well; the right password after the wait passes.
    RawClient other(channel->netService()->port(), "borvel");
    // Only the password is held back; the name is not timed here.
    EXPECT_EQ(other.ask("user Bob"), "passwordRequired");
    EXPECT_EQ(other.ask("password " + sha1Digest("secret")), "authorized");
    // The right password has to sit out the wait as well, by now the full 0.3 seconds since the
    // loop's last wrong one. Otherwise a quick answer would tell a right guess from a wrong one.
    EXPECT_GE(seconds(std::chrono::steady_clock::now() - lastSent), kDelayLimit);
    // Then the address starts anew.
    EXPECT_EQ(client.ask("user Bob"), "passwordRequired");
    // The clock starts after the name was answered, so only the password is measured. The success
    // on the other connection cleared the address, so this wrong password is checked without a
    // wait.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(client.ask(wrong), "notAuthorized");
    EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), kAnswerSlack);
    // The log has the address and the wait, nothing of the password.
    EXPECT_TRUE(log.contains("Wrong password in a login from 127.0.0.1"));
    // The digest is what a client sends to log in, so it must stay out of the log just as the
    // password must.
    EXPECT_FALSE(log.contains(sha1Digest("wrong")));
    EXPECT_FALSE(log.contains(sha1Digest("secret")));
}

TEST_F(ChannelSessionTest, GenericRecordsCountTheirSessions) {
    auto channel = open({});
    // The handshake gives the program, two values the client claims about itself, and last the
    // address it really connects from. The two sessions differ in name and address yet share one
    // record.
    RawClient first(channel->netService()->port(), RawClient::Handshake{"borvel", "one", "127.0.0.1", "127.0.0.1"});
    RawClient second(channel->netService()->port(), RawClient::Handshake{"borvel", "two", "127.0.0.1", "127.0.0.3"});
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel->borvelClient()->connectedUsers() == 2; }));
    // Both sessions are already counted at this point, so silence here means that acceptance
    // itself sends nothing, not that it is still to come.
    EXPECT_TRUE(second.quietAfter(0.2).empty()) << "nothing is written on acceptance";
    // Only records that asked for diagnostics count.
    EXPECT_EQ(channel->connectedClients(), 0u);
    first.send("user anna");
    first.send("enableDiagnostics");
    // Only the first session asked for diagnostics, but the count goes to 2: the request marks the
    // shared record, and all its sessions then count.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel->connectedClients() == 2; }));
    second.close();
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel->borvelClient()->connectedUsers() == 1; }));
}

TEST_F(ChannelSessionTest, RefusedSessionsNeverLogInNorGetAnswers) {
    ChannelSetup setup;
    setup.settings = "<onlyRegisteredClients>T</onlyRegisteredClients>";
    // An address no client here connects from, so that loopback sessions match no registered host.
    setup.clients = registered("192.0.2.10");
    auto channel = open(setup);
    RawClient unregistered(channel->netService()->port(), "borvel");
    ASSERT_TRUE(unregistered.waitFor("notRegistered"));
    // An accepted session would get this answer once logged in; a refused one gets nothing.
    unregistered.send("requestFormat");
    EXPECT_TRUE(unregistered.quietAfter().empty());
    // She needs no password, so only the refusal of the session can be the reason. The unknown
    // name below is turned down directly too, instead of being asked for a password.
    EXPECT_EQ(unregistered.ask("user anna"), "notAuthorized");
    EXPECT_EQ(unregistered.ask("user nobody"), "notAuthorized");
    EXPECT_EQ(channel->users()[0]->connected(), 0);

    auto playout = open({});
    RawClient astrel(playout->netService()->port(), "astrel");
    ASSERT_TRUE(astrel.waitFor("wrongFormatBorvel"));
    EXPECT_EQ(astrel.ask("user anna"), "notAuthorized");
    astrel.close();
    // Gives the server time to handle the close, so that a count changed by mistake on connecting
    // or closing would show.
    zuv::test::runMainFor(0.3);
    EXPECT_EQ(playout->astrelClient()->connectedUsers(), 0u);

    ChannelSetup liveSetup;
    // Channel type 1 turns the rule round: here "borvel" is the wrong program and is told so,
    // while a program of neither kind gets notRegistered.
    liveSetup.settings = "<channelType>1</channelType>";
    auto live = open(liveSetup);
    RawClient borvel(live->netService()->port(), "borvel");
    EXPECT_TRUE(borvel.waitFor("wrongFormatAstrel"));
    RawClient other(live->netService()->port(), "generic");
    EXPECT_TRUE(other.waitFor("notRegistered"));
}

TEST_F(ChannelSessionTest, RegisteredHostsAreMatchedByTheSocketsPeerAddress) {
    ChannelSetup setup;
    setup.settings = "<onlyRegisteredClients>T</onlyRegisteredClients>";
    setup.clients = registered("127.0.0.1");
    auto channel = open(setup);
    // The handshake claims the registered address; the socket says otherwise.
    RawClient spoofed(channel->netService()->port(), RawClient::Handshake{"borvel", "127.0.0.1", "127.0.0.1", "127.0.0.2"});
    ASSERT_TRUE(spoofed.waitFor("notRegistered"));
    EXPECT_EQ(spoofed.ask("user anna"), "notAuthorized");
    // The reverse case: the claimed name and address match nothing, but the socket comes from the
    // registered host, and that alone decides.
    RawClient genuine(channel->netService()->port(), RawClient::Handshake{"borvel", "elsewhere", "10.9.9.9", "127.0.0.1"});
    EXPECT_EQ(genuine.ask("user anna"), "authorized");
    // The other session is still open, so a count of 1 also shows that it was not added to the
    // record.
    EXPECT_EQ(channel->clients().at(0)->connectedUsers(), 1u);
}

TEST_F(ChannelSessionTest, ReadOnlyCommands) {
    ChannelSetup setup;
    // The eas element names a9 as its audio track, which the answer to requestTracks is expected
    // to leave out.
    setup.settings = "<resyncEngines>F</resyncEngines><eas><audioTrack>a9</audioTrack></eas>"
                     "<events><event><name>GPI</name></event></events>";
    setup.tracks += "<track><identifier>a9</identifier><name>Alert</name></track>";
    auto channel = open(setup);
    RawClient client(channel->netService()->port(), "borvel");
    // Asked before the login, answered after it, in order.
    client.send("requestFormat");
    client.send("requestOutputFlags");
    // Silence before the login, although both requests are valid: they are held, not refused.
    EXPECT_TRUE(client.quietAfter(0.3).empty());
    client.send("user anna");
    // This answers the later of the two requests, so once it is here the earlier answers can be
    // looked up in the list.
    ASSERT_TRUE(client.waitFor("retRequestOutputFlags 101000000120"));
    const auto format = std::find(client.messages.begin(), client.messages.end(), "retRequestFormat HD 1080i25");
    const auto authorized = std::find(client.messages.begin(), client.messages.end(), "authorized");
    EXPECT_LT(authorized, format);
    // The two held answers must be neighbours, in the order in which they were asked.
    EXPECT_EQ(*std::next(format), "retRequestOutputFlags 101000000120");
    EXPECT_EQ(client.ask("requestOutputFlags"), "retRequestOutputFlags 101000000120");
    // No engine is configured, so the time is zero, whether a track is named or not.
    EXPECT_EQ(client.ask("requestStatus v0"), "retRequestStatus 00:00:00:00");
    EXPECT_EQ(client.ask("requestStatus"), "retRequestStatus 00:00:00:00");
    EXPECT_EQ(client.ask("requestEvents"), "retRequestEvents <events><event><name>GPI</name></event></events>");
    const std::optional<std::string> tracks = client.ask("requestTracks");
    ASSERT_TRUE(tracks);
    // Here the whole message is XML with the answer's name as its root element, unlike the answers
    // above, which put a word before their value.
    zuv::XMLNodePtr root = zuv::parseXML(*tracks);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "retRequestTracks");
    // Three tracks are configured and two come back; a9 is the one left out.
    ASSERT_EQ(root->elementsForName("track").size(), 2u) << *tracks;
    EXPECT_EQ(root->elementsForName("track")[1]->textFromSingleChildElementWithName("identifier"), "v0");
    // No block time, no failover status: no answer.
    client.send("requestBlockTimecode");
    client.send("requestFailoverStatus");
    EXPECT_TRUE(client.quietAfter().empty());
}

TEST_F(ChannelSessionTest, AutoHideColourNeedsAColourAndATrack) {
    auto channel = open({});
    RawClient client(channel->netService()->port(), "borvel");
    client.send("requestAutoHideColour #FF0000");
    // Complete and valid, so it can only be the login that is lacking. Unlike the read requests,
    // it is not held for later.
    client.send("requestAutoHideColour #00FF00 g0");
    client.send("user anna");
    // Messages on one connection are handled in order, so by the time this arrives both commands
    // above have been dealt with and the check is not too early.
    ASSERT_TRUE(client.waitFor("channelConnected"));
    EXPECT_FALSE(channel->trackWithIdentifier("g0")->autoHideColour()) << "dropped before the login";
    client.send("requestAutoHideColour #FF0000");
    client.send("requestAutoHideColour #0000FF g0 extra");
    // The only well-formed command goes last: once its colour appears, the two malformed ones
    // before it have been handled.
    client.send("requestAutoHideColour #00FF00 g0");
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel->trackWithIdentifier("g0")->autoHideColour().has_value(); }));
    EXPECT_EQ(*channel->trackWithIdentifier("g0")->autoHideColour(), *zuv::colorWithString("#00FF00"));
    // The command without a track must not have been taken to mean all tracks.
    EXPECT_FALSE(channel->trackWithIdentifier("v0")->autoHideColour());
}

TEST_F(ChannelSessionTest, CommandsNeedACompletedLoginAndRights) {
    TestEngine engine;
    ChannelSetup setup;
    setup.clients = engineClient(engine.port());
    setup.tracks = kMasterOnBoth;
    auto channel = open(setup);
    // Commands can only be seen to reach the engine once it is playing; without this wait the zero
    // counts below would prove nothing.
    ASSERT_TRUE(zuv::test::runMainUntil(
        [&] { return channel->engines()[0]->status() == ZUVAutomatorEngine::Playing; }, 20));

    RawClient client(channel->netService()->port(), "borvel");
    client.send("playtrack v0");
    client.send("unblockTime 0");
    client.send("requestInfiniteGraphicUpdate g0 <x/>");
    EXPECT_EQ(client.ask("user Bob"), "passwordRequired");
    // Sent between the name and the password: a login that has only begun gives no rights.
    client.send("playtrack v0");
    EXPECT_EQ(client.ask("password " + sha1Digest("wrong")), "notAuthorized");
    client.send("playtrack v0");
    client.send("requestInfiniteGraphicUpdate g0 <x/>");

    RawClient viewer(channel->netService()->port(), "borvel");
    // The login succeeds, so what stops this session's commands is its rights of 0, not the
    // dialogue.
    EXPECT_EQ(viewer.ask("user viewer"), "authorized");
    viewer.send("playtrack v0");
    viewer.send("unblockTime 0");
    // Leaves time for a command that was wrongly let through to reach the engine before the counts
    // are read.
    zuv::test::runMainFor(0.5);
    EXPECT_EQ(engine.count("playtrack v0"), 0u);
    EXPECT_EQ(engine.count("unblockTime 0"), 0u);
    EXPECT_EQ(engine.count("requestInfiniteGraphicUpdate g0 <x/>"), 0u);

    // The name does not have to be sent again: Bob still stands after the wrong password.
    EXPECT_EQ(client.ask("password " + sha1Digest("secret")), "authorized");
    client.send("playtrack v0");
    client.send("unblockTime 0");
    client.send("requestInfiniteGraphicUpdate g0 <x/>");
    EXPECT_TRUE(engine.waitFor("playtrack v0"));
    EXPECT_TRUE(engine.waitFor("unblockTime 0"));
    EXPECT_TRUE(engine.waitFor("requestInfiniteGraphicUpdate g0 <x/>"));
    // Exactly one, though this session sent it four times: the three from before the login were
    // dropped, not kept and sent on afterwards.
    EXPECT_EQ(engine.count("playtrack v0"), 1u);
}

TEST_F(ChannelSessionTest, TheServerFindsTheChannelAndRecordOfAClientsStream) {
    // The first channel serves registered Astrel desks only, none of them here.
    ChannelSetup registeredOnly;
    registeredOnly.settings = "<onlyRegisteredClients>T</onlyRegisteredClients>";
    registeredOnly.clients = registered("192.0.2.10", 2);
    auto first = open(registeredOnly);
    auto second = open({});
    ZUVAutomator automator;
    // Added first, so that the search has to pass over a channel the stream does not belong to.
    automator.addChannel(first);
    automator.addChannel(second);

    RawClient astrel(second->netService()->port(), "astrel");
    RawClient engineLike(second->netService()->port(), "cendro");
    ASSERT_TRUE(astrel.connected() && engineLike.connected());
    // The program's name is known only after the handshake, so connected sockets are not enough.
    // The loops below pick streams by that name and do not rely on their order.
    ASSERT_TRUE(zuv::test::runMainUntil([&] {
        const auto streams = second->netService()->streams();
        return streams.size() == 2 && streams[0]->peerAppID() && streams[1]->peerAppID();
    }));
    std::shared_ptr<ZUVAutomatorClient> client;
    ZUVAutomator::Channel channel;
    for (const ZUVNetworkStream::Ptr &stream : second->netService()->streams()) {
        if (stream->peerAppID() != "astrel") continue;
        ASSERT_TRUE(automator.getClient(&client, &channel, *stream));
        EXPECT_EQ(channel, second);
        EXPECT_EQ(client, second->astrelClient());
    }
    // If the loop had found no "astrel" stream, its checks would have been skipped without a
    // failure; this catches that.
    ASSERT_TRUE(client);
    // A program that is no client finds no record, and the outputs stay as they were.
    for (const ZUVNetworkStream::Ptr &stream : second->netService()->streams()) {
        if (stream->peerAppID() != "cendro") continue;
        // Being connected to the channel is not enough. Both outputs still hold the result of the
        // search before, which makes a change to them visible.
        EXPECT_FALSE(automator.getClient(&client, &channel, *stream));
        EXPECT_EQ(channel, second);
        EXPECT_EQ(client, second->astrelClient());
    }
    automator.cleanUp();
}

TEST(LoginFailures, DelaysDoubleUpToTheLimitAndEndWithARightPasswordOrQuiet) {
    // op: F a wrong password (answers the delay), W the wait before the next, S a right one.
    struct Step {
        const char *address;
        char op;
        // The time is passed in, so the steps need no real waiting. A step S gives no value and
        // expects 0.
        double now, expected;
    };
    // Follow a: failures at 0, 1, 3, 7, 15 and 31 give 1, 2, 4, 8, 16 and 32; the one at 63 would
    // give 64 and is cut to 60. The failure at 123 blocks until 183, so 33 remain at 150. Another
    // 60 of quiet end at 243, where the delay is 1 again. The steps of b show that addresses do
    // not affect each other.
    const Step steps[] = {
        {"a", 'W', 0, 0},     {"a", 'F', 0, 1},     {"a", 'W', 0.25, 0.75}, {"a", 'F', 1, 2},    {"a", 'F', 3, 4},
        {"b", 'W', 3, 0},     {"b", 'F', 3, 1},     {"a", 'F', 7, 8},       {"a", 'F', 15, 16},  {"a", 'F', 31, 32},
        {"a", 'F', 63, 60},   {"a", 'F', 123, 60},  {"a", 'W', 150, 33},    {"b", 'S', 150, 0},  {"b", 'W', 150, 0},
        {"a", 'W', 243, 0},   {"a", 'F', 243, 1},   // quiet for the limit after its wait: anew
        {"a", 'S', 244, 0},   {"a", 'F', 244, 1},
    };
    ZUVLoginFailures failures(1, 60);
    for (const Step &step : steps) {
        double got = 0;
        if (step.op == 'F') got = failures.recordFailure(step.address, step.now);
        else if (step.op == 'W') got = failures.waitBefore(step.address, step.now);
        else failures.recordSuccess(step.address);
        EXPECT_DOUBLE_EQ(got, step.expected) << step.address << " " << step.op << " at " << step.now;
    }
    // Many addresses: the quiet ones are forgotten.
    for (int i = 0; i < 3000; ++i) failures.recordFailure("x" + std::to_string(i), 1000 + i);
    // With one failure a second, a 1 second wait and 60 seconds of quiet, only about 61 of the
    // 3000 addresses still matter at the end. The much higher bound leaves room for old ones to be
    // removed now and then instead of at each call.
    EXPECT_LE(failures.addressCount(), 1100u);
}
