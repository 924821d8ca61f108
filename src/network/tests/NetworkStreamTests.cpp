// The channel stream over loopback TCP, with a stream at both ends.
#include "network/tests/support/NetworkTestSupport.h"
#include "network/ZUVNetworkFraming.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <future>
#include <regex>
#include <thread>

using namespace zuv::test;
using zuv::RunLoop;
using zuv::SocketStreamPair;

namespace {

// Puts a stream at both ends of a loopback connection and checks the wire protocol: handshake,
// messages ended by a zero byte, announced binary blocks, heartbeats, limits and the way a
// connection ends. The fixture's connect() makes the pair and returns once both ends are ready;
// after that a test writes at one end and waits on the main loop for what the other end's delegate
// records. Network work runs on a shared streams thread, which some tests block or feed with
// simulated events to force a certain order. The last tests need no connection and check class
// functions for logging, addresses and dispatch.
uint64_t datedTicks(uint32_t day, uint32_t month, uint32_t year, uint32_t frames) {
    // Month and day are stored counting from 0. For 12.5.2013 with 900000 frames the fields are
    // 2013 in the bits from 48, 4 from 40, 11 from 32, and the frames in the low 32 bits.
    return uint64_t(year) << 48 | uint64_t(month - 1) << 40 | uint64_t(day - 1) << 32 | frames;
}

class NetworkStreamTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Tests without a connection leave both pointers empty. The delegates go first, so that
        // the disconnect is not reported to them.
        for (auto *s : {&client, &server})
            if (*s) {
                (*s)->setDelegate(nullptr);
                (*s)->disconnect();
            }
        // One of the tests lowers this limit, which holds for the whole class; here it goes back
        // to its default for the tests that follow.
        ZUVNetworkStream::setMaximumMessageLength(ZUVNetworkStream::kDefaultMaximumMessageLength);
    }

    // Connects a client stream to a stream on the accepted socket. With
    // peerFirst the accepted socket already holds the client's whole
    // handshake before its stream opens.
    void connect(bool peerFirst = false) {
        client = ZUVNetworkStream::create();
        // The delegate is in place before the sockets are handed over, since the handshake starts
        // with them and readiness might otherwise be told to nobody.
        client->setDelegate(&clientDelegate);
        client->setStreamPair(pairToLoopback(listener.port()));
        int fd = listener.accept();
        ASSERT_GE(fd, 0);
        if (peerFirst) {
            // "handshake" and its zero byte make 10; the other three messages each add their
            // length and one more zero.
            const size_t handshake = 10 + ZUVNetworkStream::hostMessage().size() + 1 +
                                     ZUVNetworkStream::ipv4Message().size() + 1 +
                                     ZUVNetworkStream::appIDMessage().size() + 1;
            ASSERT_TRUE(runMainUntil([&] {
                int count = 0;
                // FIONREAD tells how many bytes wait in the socket without taking them out, so the
                // server's stream still finds the whole handshake.
                return ioctl(fd, FIONREAD, &count) == 0 && size_t(count) >= handshake;
            }));
        }
        // Kept in the fixture so that a test can inject socket events at the server's end.
        serverPair = SocketStreamPair::createWithSocket(fd);
        server = ZUVNetworkStream::create();
        server->setDelegate(&serverDelegate);
        server->setStreamPair(serverPair);
        ASSERT_TRUE(runMainUntil([&] { return clientDelegate.ready && serverDelegate.ready; }));
    }

    Listener listener;
    TempRoots roots;
    RecordingStreamDelegate clientDelegate, serverDelegate;
    ZUVNetworkStream::Ptr client, server;
    std::shared_ptr<SocketStreamPair> serverPair;
};

TEST_F(NetworkStreamTest, HandshakeMakesBothEndsReadyAndTellsThePeersClaims) {
    connect();
    EXPECT_TRUE(client->isReady());
    EXPECT_EQ(server->streamStatus(), 0x1FFu);
    // "generic" while the process has set no id.
    EXPECT_EQ(server->peerAppID(), ZUVNetworkStream::appID().value_or("generic"));
    EXPECT_EQ(server->peerHostName(), ZUVNetworkStream::publishingName());
    // The address and the names are what the peer says of itself in its handshake. Both ends live
    // in this process, so they equal the class's own values.
    EXPECT_EQ(server->peerIPv4Address(), ZUVNetworkStream::localHostIPv4());
}

TEST_F(NetworkStreamTest, TheApplicationIdSetGoesOutInTheHandshake) {
    // Set before connect() because the id travels in the handshake. It belongs to the class and
    // outlives this test, so the handshake test above compares with appID() and not with a fixed
    // text.
    ZUVNetworkStream::setAppID("cendro");
    EXPECT_EQ(ZUVNetworkStream::appID(), "cendro");
    connect();
    EXPECT_EQ(server->peerAppID(), "cendro");
}

TEST_F(NetworkStreamTest, ReadyIsToldOnceAlsoWhenThePeersHandshakeArrivesFirst) {
    connect(true);
    // Waits a little longer, as a second readiness callback would come after the first one that
    // connect() waited for.
    runMainFor(0.3);
    EXPECT_EQ(serverDelegate.ready, 1);
    EXPECT_EQ(clientDelegate.ready, 1);
}

TEST_F(NetworkStreamTest, WritesBeforeReadyAreRefused) {
    // This stream has no sockets. Its writes are refused with false and not stored for a later
    // connection.
    auto lone = ZUVNetworkStream::create();
    EXPECT_FALSE(lone->writeString("early"));
    EXPECT_FALSE(lone->writeBinaryData({1, 2}, "t", false));
    EXPECT_FALSE(lone->isReady());
}

TEST_F(NetworkStreamTest, MessagesArriveWholeAndInOrder) {
    connect();
    std::string longMessage(10000, 'x');
    longMessage += "end";
    // Queued together, the short ones share one read; the long one spans several.
    EXPECT_TRUE(client->writeString("one"));
    EXPECT_TRUE(client->writeString(longMessage));
    EXPECT_TRUE(client->writeString("two"));
    EXPECT_TRUE(client->writeString("three"));
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.strings.size() >= 4; }));
    // Some more time for a surplus message, such as an empty one from a wrongly split read, before
    // the exact list is compared.
    runMainFor(0.1);
    EXPECT_EQ(serverDelegate.strings, (std::vector<std::string>{"one", longMessage, "two", "three"}));
}

TEST_F(NetworkStreamTest, BlockWithZeroBytesArrivesWholeBeforeTheMessagesAfterIt) {
    connect();
    std::vector<uint8_t> data(300);
    // Every seventh byte is zero, the byte that ends a text message. The receiver must therefore
    // take the block by its announced length and not look for a terminator.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 7 == 0 ? 0 : i);
    EXPECT_TRUE(client->writeString("before"));
    EXPECT_TRUE(client->writeBinaryData(data, "proxyframe", false));
    EXPECT_TRUE(client->writeString("after"));
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.strings.size() >= 2; }));
    runMainFor(0.1);
    // The zero byte after the data makes no message.
    EXPECT_EQ(serverDelegate.events,
              (std::vector<std::string>{"ready", "string:before", "block:proxyframe", "string:after"}));
    ASSERT_EQ(serverDelegate.blocks.size(), 1u);
    EXPECT_EQ(serverDelegate.blocks[0].data, data);
}

TEST_F(NetworkStreamTest, BlockCompletedOverLaterReadsArrivesWithItsLastByte) {
    connect();
    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31);
    // The pattern would end in 0xA1. A different last byte shows that the block was not handed
    // over one byte too early.
    data.back() = 0xAB;
    EXPECT_TRUE(client->writeBinaryData(data, "sys diagnostics", false));
    EXPECT_TRUE(client->writeString("done"));
    ASSERT_TRUE(runMainUntil([&] { return !serverDelegate.strings.empty(); }));
    ASSERT_EQ(serverDelegate.blocks.size(), 1u);
    // The type contains a blank: what follows the length in the announcement belongs to the type
    // as a whole.
    EXPECT_EQ(serverDelegate.blocks[0].contentType, "sys diagnostics");
    EXPECT_EQ(serverDelegate.blocks[0].data, data);
}

TEST_F(NetworkStreamTest, TransportMessagesAreNeverDeliveredAsApplicationMessages) {
    connect();
    for (const char *m : {"ipv4 not for you", "host other", "appID borvel", "handshake", "!bin! 7", "marker"})
        EXPECT_TRUE(client->writeString(m));
    // The marker is sent last and messages keep their order, so once it is here the five before it
    // have been dealt with.
    ASSERT_TRUE(runMainUntil([&] { return !serverDelegate.strings.empty(); }));
    runMainFor(0.1);
    // "!bin! 7" without a content type is ignored as an announcement.
    EXPECT_EQ(serverDelegate.strings, std::vector<std::string>{"marker"});
    // The claims are taken over even after the handshake is done; a later message replaces the
    // earlier value.
    EXPECT_EQ(server->peerIPv4Address(), "not for you");
    EXPECT_EQ(server->peerHostName(), "other");
    EXPECT_EQ(server->peerAppID(), "borvel");
    // The bare form leaves the address empty (no socket address was stored here).
    EXPECT_TRUE(client->writeString("ipv4"));
    EXPECT_TRUE(client->writeString("marker 2"));
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.strings.size() == 2; }));
    EXPECT_EQ(server->peerIPv4Address(), std::nullopt);
    EXPECT_TRUE(server->isReady());
}

TEST_F(NetworkStreamTest, HeartbeatsCarryTheirTimecodeAndExtendedInformation) {
    connect();
    EXPECT_TRUE(client->writeString("heartbeat 12.5.2013 900000 0.5"));
    EXPECT_TRUE(client->writeString("heartbeat 12.5.2013 900000"));
    EXPECT_TRUE(client->writeString("heartbeat 900000"));
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.heartbeats.size() == 3; }));
    const uint64_t dated = datedTicks(12, 5, 2013, 900000);
    EXPECT_EQ(serverDelegate.heartbeats[0], std::make_pair(dated, std::optional<std::string>("0.5")));
    EXPECT_EQ(serverDelegate.heartbeats[1], std::make_pair(dated, std::optional<std::string>()));
    // Without a date the upper bits stay zero and the ticks are the frame number itself.
    EXPECT_EQ(serverDelegate.heartbeats[2], std::make_pair(uint64_t(900000), std::optional<std::string>()));
    EXPECT_TRUE(serverDelegate.strings.empty());
}

TEST(NetworkStreamHeartbeat, SplitsExtendedInformationOnlyAfterADatedTimecode) {
    struct Case {
        const char *message;
        uint64_t ticks;
        std::optional<std::string> extended;
    } cases[] = {
        {"heartbeat 12.5.2013 900000 0.750000", datedTicks(12, 5, 2013, 900000), "0.750000"},
        {"heartbeat 12.5.2013 900000 with blanks", datedTicks(12, 5, 2013, 900000), "with blanks"},
        {"heartbeat 900000 0.5", 0, std::nullopt}, // too short: read as one text, which is no timecode
        {"heartbeat 1.1.2000 25", datedTicks(1, 1, 2000, 25), std::nullopt},
    };
    for (const Case &c : cases) {
        ZUVProjectTimecode timecode;
        std::optional<std::string> extended;
        ZUVNetworkStream::parseHeartbeat(c.message, timecode, extended);
        EXPECT_EQ(extended, c.extended) << c.message;
        // A case with 0 ticks checks the extended information alone, because its text gives no
        // timecode to compare with.
        if (c.ticks) {
            EXPECT_EQ(timecode.ticks(), c.ticks) << c.message;
        }
    }
}

TEST_F(NetworkStreamTest, FencedBlocksWaitForTheEarlierOneToLeave) {
    connect();
    const std::vector<uint8_t> big(1 << 20, 0x5A);
    // The network thread is held while the blocks are queued, so none has left yet.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Until set_value() the network thread stands in this task and sends nothing, so the state of
    // the fence below does not depend on timing. Nothing in between may wait for an arrival.
    ZUVNetworkStream::streamsThread()->performAsync([released] { released.wait(); });
    EXPECT_TRUE(client->writeBinaryData(big, "proxyframe", true));
    EXPECT_GT(client->dataFence(), 0u);
    // While a fenced block is still queued the fence is not 0, and another fenced block is refused
    // at once instead of joining the queue.
    EXPECT_FALSE(client->writeBinaryData({1, 2, 3}, "proxyframe", true));
    EXPECT_TRUE(client->writeBinaryData({4, 5}, "diagnostics", false)); // unfenced: never dropped
    release.set_value();
    // The fence falls back to 0 when the big block has left, and from then on a fenced block is
    // taken again.
    ASSERT_TRUE(runMainUntil([&] { return client->dataFence() == 0; }));
    EXPECT_TRUE(client->writeBinaryData({6}, "proxyframe", true));
    // Of the four blocks written three arrive: the big one, the unfenced one and the last. The
    // refused one leaves no trace and the others keep their order.
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.blocks.size() == 3; }));
    EXPECT_EQ(serverDelegate.blocks[0].data.size(), big.size());
    EXPECT_EQ(serverDelegate.blocks[1].data, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(serverDelegate.blocks[2].data, std::vector<uint8_t>{6});
}

TEST_F(NetworkStreamTest, APeerPassingTheLimitIsDisconnectedAndTheOwnerToldOnce) {
    struct Case {
        const char *name;
        std::function<void(ZUVNetworkStream &)> send;
    } cases[] = {
        {"endless message", [](ZUVNetworkStream &s) { std::string x(20000, 'x'); s.writeBytes(x.data(), x.size(), false, false); }},
        {"huge block", [](ZUVNetworkStream &s) { s.writeString("!bin! 100000 proxyframe"); }},
    };
    // Both cases pass 8192: one sends 20000 bytes without a terminator, the other merely announces
    // 100000. The announcement alone is enough, no data has to follow.
    ZUVNetworkStream::setMaximumMessageLength(8192);
    for (const Case &c : cases) {
        // The records are cleared because connect() waits for ready to be set; the count of the
        // round before would end that wait too early.
        clientDelegate = {};
        serverDelegate = {};
        connect();
        c.send(*client);
        ASSERT_TRUE(runMainUntil([&] { return serverDelegate.terminated > 0; })) << c.name;
        ASSERT_TRUE(runMainUntil([&] { return clientDelegate.terminated > 0; })) << c.name;
        // A second report of the same end would come in this time and make the count 2.
        runMainFor(0.2);
        EXPECT_EQ(serverDelegate.terminated, 1) << c.name;
        EXPECT_FALSE(server->hasStreams()) << c.name;
        EXPECT_FALSE(server->writeString("gone")) << c.name;
    }
}

TEST_F(NetworkStreamTest, AnEndAfterAnErrorTellsTheOwnerNothingMore) {
    connect();
    auto pair = serverPair;
    // Both events are raised in one task on the network thread, so the end follows the error
    // directly with no other network work between them.
    ZUVNetworkStream::streamsThread()->performAsync([pair] {
        pair->simulateEvent(SocketStreamPair::Side::Input, SocketStreamPair::Event::ErrorOccurred, ECONNRESET);
        pair->simulateEvent(SocketStreamPair::Side::Input, SocketStreamPair::Event::EndEncountered);
    });
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.terminated > 0; }));
    runMainFor(0.3);
    EXPECT_EQ(serverDelegate.terminated, 1);
    // The error has already cleared the whole state, which leaves the end nothing to act on.
    EXPECT_EQ(server->streamStatus(), 0u);
}

TEST_F(NetworkStreamTest, ThePeersEndTerminatesOnce) {
    connect();
    client->disconnect();
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.terminated > 0; }));
    runMainFor(0.2);
    EXPECT_EQ(serverDelegate.terminated, 1);
    EXPECT_EQ(clientDelegate.terminated, 0); // closing one's own side tells nobody
}

// An owner may drop the stream from its readiness callback while the network
// thread waits for that callback to return.
TEST_F(NetworkStreamTest, DisconnectFromTheReadyCallbackDoesNotWaitForTheNetworkThread) {
    struct Dropper : RecordingStreamDelegate {
        void networkStreamIsReady(const std::shared_ptr<ZUVNetworkStream> &stream) override {
            // The base counts the callback before the stream is dropped, since the test waits for
            // that count.
            RecordingStreamDelegate::networkStreamIsReady(stream);
            stream->disconnect();
        }
    };
    // Repeated because the order in which the two threads meet differs from round to round.
    for (int round = 0; round < 20; ++round) {
        Dropper dropper;
        auto s = ZUVNetworkStream::create();
        s->setDelegate(&dropper);
        s->setStreamPair(pairToLoopback(listener.port()));
        int fd = listener.accept();
        ASSERT_GE(fd, 0);
        // Needed to answer the handshake, without which the first stream would not become ready.
        // It has no delegate and goes at the end of the round.
        auto peer = ZUVNetworkStream::networkStreamWithStreamPair(SocketStreamPair::createWithSocket(fd));
        ASSERT_TRUE(runMainUntil([&] { return dropper.ready == 1; })) << "round " << round;
        EXPECT_FALSE(s->hasStreams());
        s->setDelegate(nullptr);
    }
}

TEST_F(NetworkStreamTest, WritesFromSeveralThreadsArriveWholeAndInEachThreadsOrder) {
    connect();
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) client->writeString(std::to_string(t) + ":" + std::to_string(i));
        });
    // The main loop does not run during the joins, so a write must be able to return without the
    // main thread's help.
    for (auto &w : writers) w.join();
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.strings.size() == kThreads * kEach; }));
    // One counter per thread: the threads may mix in any way, but the numbers of one thread must
    // come without a gap or a swap.
    std::vector<int> next(kThreads, 0);
    for (const std::string &s : serverDelegate.strings) {
        // A text such as "2:17" gives thread 2 and number 17. One digit for the thread is enough
        // while there are no more than ten of them.
        const int t = s[0] - '0';
        EXPECT_EQ(s.substr(2), std::to_string(next[t]++));
    }
}

TEST_F(NetworkStreamTest, PasswordsAreMaskedInTheLog) {
    LogCapture log;
    // Both ends are in this process, so one log shows the client's outgoing and the server's
    // incoming lines, and the masking is checked on both paths.
    ZUVNetworkStream::setLoggingMask(ZUVNetworkStream::kLogIncoming | ZUVNetworkStream::kLogOutgoing);
    connect();
    const std::string digest = "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8";
    EXPECT_TRUE(client->writeString("password " + digest));
    EXPECT_TRUE(client->writeString("user operator"));
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.strings.size() == 2; }));
    EXPECT_TRUE(log.contains("Outgoing stream bytes: user operator"));
    EXPECT_TRUE(log.contains("Incoming string user operator"));
    EXPECT_TRUE(log.contains("Incoming string password ********"));
    EXPECT_TRUE(log.contains("Outgoing stream bytes: password ********"));
    EXPECT_FALSE(log.contains(digest));
    EXPECT_EQ(serverDelegate.strings[0], "password " + digest); // the peer gets it as sent
}

TEST(NetworkStreamLogging, MaskFromTheDefaultsAndDatedLogFileNames) {
    TempRoots roots;
    ZUVNetworkStream::setAppID("dravik:test");
    // The colon in the id does not reach the folder name: a blank takes its place in the path
    // expected below.
    zuv::UserDefaults defaults("network-test", roots.userRoot() + "/prefs.plist", {"-loggingMask", "4"});
    EXPECT_EQ(ZUVNetworkStream::logFilenameWithPrefix("schedule", "xml"), std::nullopt);
    ZUVNetworkStream::setLoggingMaskFromUserDefaults(defaults);
    EXPECT_EQ(ZUVNetworkStream::loggingMask(), 4u);
    const std::string folder = roots.userRoot() + "/Logs/Quorvane/dravik test";
    EXPECT_EQ(ZUVNetworkStream::loggingPath(), folder);
    struct stat st {};
    // Asked of the file system, because a path alone does not show that the folder has been made.
    EXPECT_EQ(stat(folder.c_str(), &st), 0);
    // Date, time with milliseconds and dots instead of colons, then the counter as the one
    // captured group, then the prefix and the extension.
    const std::regex form(R"(/\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3} (\d+) schedule\.xml)");
    // The counter goes up by one with every name (from 0 in a fresh process).
    std::vector<long> indexes;
    for (int i = 0; i < 2; ++i) {
        std::optional<std::string> name = ZUVNetworkStream::logFilenameWithPrefix("schedule", "xml");
        ASSERT_TRUE(name);
        // A result of 0 from rfind with start 0 means that the name begins with the folder.
        ASSERT_EQ(name->rfind(folder, 0), 0u) << *name;
        std::smatch match;
        const std::string rest = name->substr(folder.size());
        ASSERT_TRUE(std::regex_match(rest, match, form)) << *name;
        indexes.push_back(std::stol(match[1]));
    }
    // Compared with each other and not with fixed numbers, as names asked for earlier in the
    // process have moved the counter on.
    EXPECT_EQ(indexes[1], indexes[0] + 1);
}

TEST(NetworkStreamClass, AddressTextsAndMessages) {
    // The function takes the address in network byte order, hence the htonl.
    EXPECT_EQ(ZUVNetworkStream::stringFromIPv4Address(htonl(0x7F000001)), "127.0.0.1");
    EXPECT_EQ(ZUVNetworkStream::hostMessage(), "host " + ZUVNetworkStream::publishingName());
    std::optional<std::string> local = ZUVNetworkStream::localHostIPv4();
    EXPECT_EQ(ZUVNetworkStream::ipv4Message(), local ? "ipv4 " + *local : "ipv4");
    if (local) {
        // If a local address is found it must be one that other machines could use, not a loopback
        // one.
        EXPECT_NE(local->rfind("127.", 0), 0u);
    }
    auto stream = ZUVNetworkStream::create();
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    six.sin6_port = htons(5519);
    six.sin6_addr = in6addr_loopback;
    stream->setPeerAddressFromData(&six, sizeof six);
    EXPECT_EQ(stream->peerAddress(), "::1");
    // The port is handed back as it stood in the socket address, in network byte order.
    EXPECT_EQ(stream->peerPort(), htons(5519));
    // An IPv6 address fills in the general address but leaves the IPv4 one empty.
    EXPECT_EQ(stream->peerIPv4Address(), std::nullopt);
    sockaddr_in four{};
    four.sin_family = AF_INET;
    four.sin_addr.s_addr = htonl(0x7F000001);
    stream->setPeerAddressFromData(&four, sizeof four - 1); // wrong size: ignored
    // The address set before stays; a structure of the wrong size changes nothing.
    EXPECT_EQ(stream->peerAddress(), "::1");
    stream->setPeerAddressFromData(&four, sizeof four);
    EXPECT_EQ(stream->peerIPv4Address(), "127.0.0.1");
}

TEST(NetworkStreamClass, DispatchToTheMainThread) {
    int ran = 0;
    // With false on the main thread the function is called directly, so the count is up before the
    // next line.
    ZUVNetworkStream::dispatchToMainThreadAsync(false, [&] { ++ran; }); // on the main thread: at once
    EXPECT_EQ(ran, 1);
    ZUVNetworkStream::dispatchToMainThreadAsync(true, [&] { ++ran; });
    // With true the call is queued even from the main thread, so it has not run yet; it does so
    // when the loop runs below.
    EXPECT_EQ(ran, 1);
    // From another thread the call goes to the main thread even with false. All three increments
    // thus happen on one thread, and ran needs no lock.
    std::thread other([&] { ZUVNetworkStream::dispatchToMainThreadAsync(false, [&] { ++ran; }); });
    ASSERT_TRUE(runMainUntil([&] { return ran == 3; }));
    other.join();
}

} // namespace
