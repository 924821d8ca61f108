// The client and the server of the channel protocol over loopback TCP.
#include "network/tests/support/NetworkTestSupport.h"
#include "platform/discovery/ZUVNetService.h"
#include "network/ZUVNetworkClient.h"
#include "network/ZUVNetworkServer.h"
#include "platform/testsupport/ZUVTestDiscovery.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using namespace zuv::test;
using zuv::RunLoop;

namespace {

// Runs clients and servers of the channel protocol against each other over real loopback sockets
// and checks what they report. Recording delegates collect the callbacks in counters and vectors;
// a test starts a connection, then calls runMainUntil with a condition on those records, which
// runs the main loop until the callbacks have come. The fixture owns the server, the clients and
// the shared delegates and takes them down in TearDown. Where a well-behaved client would hide the
// case, a raw socket plays a peer that is silent or does not read. Times are steady-clock seconds,
// so a change of the wall clock cannot disturb the measured spans.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Keeps the callbacks by kind, so the order within one vector is known but not the order between
// two of them. Tests derive from it when they need one more callback or a different record.
struct RecordingClientDelegate : ZUVNetworkClientDelegate {
    struct ConnectError {
        int code;
        bool willRetry;
        // Seconds from now() at the moment of the callback; the retry test subtracts neighbouring
        // values to measure the pause between attempts.
        double at;
    };
    std::vector<ConnectError> errors;
    std::vector<std::string> strings;
    std::vector<bool> heartbeatNotifications; // lost (true) or back (false)
    std::vector<bool> terminations;           // willReconnect
    // Counters rather than flags, so that a callback told twice shows as 2 and fails a comparison
    // with 1.
    int ready = 0, heartbeats = 0, txtUpdates = 0;

    void networkClientReceivedString(const ClientPtr &, const std::string &text) override { strings.push_back(text); }
    void networkClientReceivedHeartbeatAtTimecode(const ClientPtr &, const ZUVProjectTimecode::Ptr &,
                                                  const std::optional<std::string> &) override {
        ++heartbeats;
    }
    void networkClientIsReady(const ClientPtr &) override { ++ready; }
    void networkClientWasTerminated(const ClientPtr &, bool willReconnect) override { terminations.push_back(willReconnect); }
    void networkClientConnectError(const ClientPtr &, int code, bool willRetry) override {
        errors.push_back({code, willRetry, now()});
    }
    void networkClientServiceUpdatedTXTRecordData(const ClientPtr &) override { ++txtUpdates; }
    void networkClientHeartbeatNotification(const ClientPtr &, bool lost) override { heartbeatNotifications.push_back(lost); }
};

// Counts over all streams of the server and does not note which stream called. A test with several
// peers therefore waits for totals, such as ready == 3 once three peers have shaken hands.
struct RecordingServerDelegate : ZUVNetworkServerDelegate {
    std::vector<std::string> strings;
    int ready = 0, terminated = 0;
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &,
                                                   const std::string &text) override {
        strings.push_back(text);
    }
    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &) override { ++ready; }
    void networkServiceNetworkStreamWasTerminated(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &) override {
        ++terminated;
    }
};

// A port on loopback that nobody listens on.
uint16_t closedPort() {
    // The port number is copied into the return value before the local listener is destroyed, so
    // the caller gets a number whose socket is already gone and a connection to it is refused.
    Listener listener;
    return listener.port(); // closed again when the listener goes
}

// Each test gets a new fixture object. Members are destroyed in reverse order, clients and server
// before the delegates they were given by address, and TearDown has closed the connections before
// that.
class NetworkClientTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (auto &c : clients) {
            // The delegate is taken away before the client is closed, so that the closing has
            // nobody to report to; some delegates are locals of the test body and are already gone
            // by now.
            c->setClientDelegate(nullptr);
            c->cleanUp();
        }
        if (server) {
            server->setDelegate(nullptr);
            server->stop();
        }
        // Lets work that the closing has queued for the main loop run while the fixture's members
        // still exist.
        runMainFor(0.05);
    }

    // Port 0 lets the system choose a free port, which the tests read back with server->port().
    // The ASSERT leaves this helper, not the test that called it.
    void startServer(uint16_t port = 0) {
        server = ZUVNetworkServer::serverWithName("test", port);
        server->setListenAddress("127.0.0.1");
        server->setDelegate(&serverDelegate);
        ZUVNetworkError error;
        ASSERT_TRUE(server->start(&error)) << error.code;
    }

    // The client is not connected yet, so a test can still set its limits. It is stored in clients
    // as well as returned, because TearDown closes what it finds there.
    ZUVNetworkClient::Ptr makeClient(uint16_t port, RecordingClientDelegate &delegate) {
        auto client = ZUVNetworkClient::clientWithName("engine", "127.0.0.1", port, &delegate);
        clients.push_back(client);
        return client;
    }

    // A client of a fresh server that judges its peer's silence with these
    // limits (negative seconds, as the client takes them), connected and ready.
    ZUVNetworkClient::Ptr watchingClient(double problem, double disconnect, double firstAnswer = 0) {
        startServer(0);
        auto client = makeClient(server->port(), delegate);
        // The limits are set before connect() so that they hold from the first moment of the
        // connection.
        client->setHeartbeatProblemTimeout(problem);
        client->setHeartbeatDisconnectTimeout(disconnect);
        client->setFirstAnswerTimeout(firstAnswer);
        client->connect();
        // An ASSERT cannot stand in a function that returns a value, so this is an EXPECT, and the
        // callers check delegate.ready again with an ASSERT before they go on.
        EXPECT_TRUE(runMainUntil([&] { return delegate.ready == 1; }));
        return client;
    }

    TempRoots roots;
    RecordingServerDelegate serverDelegate;
    RecordingClientDelegate delegate;
    ZUVNetworkServer::Ptr server;
    std::vector<ZUVNetworkClient::Ptr> clients;
};

TEST_F(NetworkClientTest, ServerOnPortZeroReportsTheChosenPortAndServesAClient) {
    startServer(0);
    ASSERT_NE(server->port(), 0);
    auto client = makeClient(server->port(), delegate);
    client->connect();
    // The two ends become ready independently, so both are awaited; with the client alone the
    // server's side might still be on its way.
    ASSERT_TRUE(runMainUntil([&] { return delegate.ready == 1 && serverDelegate.ready == 1; }));
    ASSERT_EQ(server->streams().size(), 1u);
    EXPECT_EQ(server->streams()[0]->peerAddress(), "127.0.0.1");
    // A true result means that the text was taken for sending, not that it arrived; the arrival is
    // checked after the wait below.
    EXPECT_TRUE(client->writeString("hello"));
    server->writeString("welcome");
    server->sendHeartbeatAtTimecode(ZUVProjectTimecode::withFrames(900000), std::nullopt);
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.strings.size() == 1 && delegate.strings.size() == 1 && delegate.heartbeats == 1; }));
    EXPECT_EQ(serverDelegate.strings[0], "hello");
    EXPECT_EQ(delegate.strings[0], "welcome");
    client->disconnect();
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.terminated == 1; }));
    // By the time the end of a stream has been told, the server no longer lists it.
    EXPECT_TRUE(server->streams().empty());
}

TEST_F(NetworkClientTest, ATakenPortFailsWithCodeOne) {
    startServer(0);
    // The first server still listens on this port, so the second cannot bind it. It has no
    // delegate: the failure comes back from start() and its error argument.
    auto second = ZUVNetworkServer::serverWithName("second", server->port());
    second->setListenAddress("127.0.0.1");
    ZUVNetworkError error;
    EXPECT_FALSE(second->start(&error));
    // The code alone says too little: a client also reports a 1, for a connect() while it is
    // connected. Domain and code belong together.
    EXPECT_EQ(error.domain, "zuvTCPServerErrorDomain");
    EXPECT_EQ(error.code, 1);
}

TEST(NetworkServerText, HeartbeatTexts) {
    ZUVProjectTimecode dated = ZUVProjectTimecode::withString("12.5.2013 900000");
    EXPECT_EQ(ZUVNetworkServer::timecodeStringForTimecode(dated, std::string("0.750000")),
              "heartbeat 12.5.2013 900000 0.750000");
    // A timecode made from frames has no date, so the text is just the number; without extended
    // information nothing follows it, not even a blank.
    EXPECT_EQ(ZUVNetworkServer::timecodeStringForTimecode(ZUVProjectTimecode::withFrames(25), std::nullopt), "heartbeat 25");
    // The zero byte ends a message on the wire, so a text of two characters becomes three bytes.
    EXPECT_EQ(ZUVNetworkServer::bytesFromString("ab"), (std::vector<uint8_t>{'a', 'b', 0}));
}

TEST_F(NetworkClientTest, RefusedConnectionsAreRetriedThenGivenUp) {
    LogCapture log;
    auto client = makeClient(closedPort(), delegate);
    // The limit counts the retries after the first attempt: 3 gives four attempts and four errors,
    // and the fourth is the one that says willRetry == false.
    client->setMaxRetryAttempts(3);
    client->setAutoRetryInterval(0.3);
    client->connect();
    ASSERT_TRUE(runMainUntil([&] { return delegate.errors.size() == 4; }));
    // Longer than the retry interval of 0.3 s, so a fifth attempt would have shown up before the
    // count is checked again.
    runMainFor(0.5);
    ASSERT_EQ(delegate.errors.size(), 4u);
    const bool retries[] = {true, true, true, false};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(delegate.errors[i].code, 4);
        EXPECT_EQ(delegate.errors[i].willRetry, retries[i]) << i;
        if (i) {
            // Pauses of 0.3 s are asked for; 0.25 leaves 50 ms for timers and for the moment at
            // which the callback is stamped.
            EXPECT_GE(delegate.errors[i].at - delegate.errors[i - 1].at, 0.25) << i;
        }
    }
    EXPECT_TRUE(log.contains("connectFailedWithError, but too many attempts"));
}

TEST_F(NetworkClientTest, AConnectWhileConnectedKeepsTheConnectionAndTheRetries) {
    startServer(0);
    const uint16_t port = server->port();
    auto client = makeClient(port, delegate);
    client->setMaxRetryAttempts(2);
    client->setAutoRetryInterval(0.2);
    client->setAutoReconnectDelay(0.1);
    client->setAttemptReconnect(true);
    client->connect();
    ASSERT_TRUE(runMainUntil([&] { return delegate.ready == 1; }));
    client->connect();
    // Checked without running the main loop in between: the refusal is told from within connect()
    // itself.
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors[0].code, 1);
    EXPECT_FALSE(delegate.errors[0].willRetry);
    EXPECT_TRUE(client->isReady());
    // The refused call must leave the settings alone, as the reconnection further down depends on
    // them.
    EXPECT_EQ(client->maxRetryAttempts(), 2);
    // The channel goes away: the reconnection is refused and retried as configured.
    server->stop();
    // One error from the second connect() plus three refusals: the first reconnection attempt and
    // the two retries allowed by setMaxRetryAttempts(2).
    ASSERT_TRUE(runMainUntil([&] { return delegate.errors.size() == 4; }));
    // The loss is told once, with the promise to reconnect. The failed attempts that follow are
    // connect errors and add no further terminations.
    EXPECT_EQ(delegate.terminations, std::vector<bool>{true});
    // Starts at 1 because entry 0 is the error of the connect() made while connected; the refusals
    // after it have code 4.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(delegate.errors[i].code, 4);
    EXPECT_TRUE(delegate.errors[1].willRetry);
    EXPECT_TRUE(delegate.errors[2].willRetry);
    EXPECT_FALSE(delegate.errors[3].willRetry);
}

TEST_F(NetworkClientTest, APeerThatNeverShakesHandsTimesOut) {
    Listener silent; // accepts in the kernel, never answers
    auto client = makeClient(silent.port(), delegate);
    // TCP itself connects at once here, so the limit has to cover the wait for the peer's
    // handshake too. That ends with code 3, unlike a refused connection, which gives 4.
    client->setConnectTimeout(0.5);
    const double start = now();
    client->connect();
    ASSERT_TRUE(runMainUntil([&] { return !delegate.errors.empty(); }));
    EXPECT_EQ(delegate.errors[0].code, 3);
    EXPECT_FALSE(delegate.errors[0].willRetry);
    EXPECT_GE(delegate.errors[0].at - start, 0.45);
    // After the timeout the half-made connection must be given up and not linger.
    EXPECT_FALSE(client->hasStreams());
}

TEST_F(NetworkClientTest, AHeartbeatAfterTheLossReportBringsTheConnectionBackOnce) {
    // The loss is reported after 1.5 s of silence, while the limit for dropping the peer is 60 s,
    // far beyond the test's waits, so a drop cannot mix with the report.
    auto client = watchingClient(-1.5, -60);
    ASSERT_EQ(delegate.ready, 1);
    ASSERT_TRUE(runMainUntil([&] { return !delegate.heartbeatNotifications.empty(); }, 15));
    EXPECT_EQ(delegate.heartbeatNotifications, std::vector<bool>{true});
    server->sendHeartbeatAtTimecode(ZUVProjectTimecode::withFrames(1), std::nullopt);
    // The first heartbeat turns the state from lost to back. The second finds it already back and
    // must add no notification, hence exactly {true, false}.
    server->sendHeartbeatAtTimecode(ZUVProjectTimecode::withFrames(2), std::nullopt);
    ASSERT_TRUE(runMainUntil([&] { return delegate.heartbeats == 2; }));
    EXPECT_EQ(delegate.heartbeatNotifications, (std::vector<bool>{true, false}));
    EXPECT_TRUE(client->isReady());
}

TEST_F(NetworkClientTest, ASilentPeerIsDroppedAfterTheDisconnectTimeout) {
    // The two limits are passed in order: the loss is reported at 1.2 s and the connection ends at
    // 2.5 s, which leaves one notification and one termination.
    auto client = watchingClient(-1.2, -2.5);
    ASSERT_EQ(delegate.ready, 1);
    ASSERT_TRUE(runMainUntil([&] { return !delegate.terminations.empty(); }, 15));
    EXPECT_EQ(delegate.heartbeatNotifications, std::vector<bool>{true});
    // False because no reconnection was asked for on this client; with setAttemptReconnect(true)
    // the same callback carries true.
    EXPECT_EQ(delegate.terminations, std::vector<bool>{false});
    EXPECT_FALSE(client->hasStreams());
}

TEST_F(NetworkClientTest, SilenceCountsOnlyOnceThePeerHasAnswered) {
    auto client = watchingClient(-1.0, -1.5, 60);
    ASSERT_EQ(delegate.ready, 1);
    // Twice the disconnect limit of 1.5 s. If the silence counted from the moment of readiness,
    // the client would be gone by now.
    runMainFor(3.0); // a peer still setting itself up
    EXPECT_TRUE(delegate.heartbeatNotifications.empty());
    EXPECT_TRUE(delegate.terminations.empty());
    EXPECT_TRUE(client->isReady());
    // From here the limits of 1.0 and 1.5 s apply, although nothing has come over the network.
    client->firstAnswerReceived();
    const double answered = now();
    ASSERT_TRUE(runMainUntil([&] { return !delegate.terminations.empty(); }, 10));
    // The limit is 1.5 s; a tenth of a second is left for the time between the call and the
    // reading of the clock.
    EXPECT_GE(now() - answered, 1.4);
    EXPECT_EQ(delegate.heartbeatNotifications, std::vector<bool>{true});
}

TEST_F(NetworkClientTest, APeerThatNeverAnswersIsDroppedAtTheFirstAnswerLimit) {
    LogCapture log;
    // The first-answer limit of 2.5 s lies beyond the other two, 0.5 and 1.0 s. If those applied
    // already, a loss would be notified first and the end would come too early.
    auto client = watchingClient(-0.5, -1.0, 2.5);
    ASSERT_EQ(delegate.ready, 1);
    // Read after the wait has returned, thus a little later than the connection became ready. The
    // measured span can come out shorter than 2.5 s, and the check below asks for 2.4.
    const double ready = now();
    ASSERT_TRUE(runMainUntil([&] { return !delegate.terminations.empty(); }, 10));
    EXPECT_GE(now() - ready, 2.4);
    EXPECT_TRUE(delegate.heartbeatNotifications.empty());
    // The message gives whole seconds, and 2.5 may become 2 or 3 depending on how it is rounded.
    EXPECT_TRUE(log.contains("gave no first answer within 2 seconds") || log.contains("gave no first answer within 3 seconds"));
}

TEST_F(NetworkClientTest, AHeartbeatEndsTheWaitForTheFirstAnswer) {
    auto client = watchingClient(-1.0, -1.5, 60);
    ASSERT_EQ(delegate.ready, 1);
    // No call of firstAnswerReceived() here: the heartbeat itself has to count as the answer.
    server->sendHeartbeatAtTimecode(ZUVProjectTimecode::withFrames(1), std::nullopt);
    ASSERT_TRUE(runMainUntil([&] { return delegate.heartbeats == 1; }));
    // The wait of 10 s is much shorter than the first-answer limit of 60 s, so a drop within it
    // can come only from the silence limits having taken over.
    ASSERT_TRUE(runMainUntil([&] { return !delegate.terminations.empty(); }, 10));
    EXPECT_EQ(delegate.heartbeatNotifications, std::vector<bool>{true});
}

TEST_F(NetworkClientTest, ClientsWithoutTimeoutsNeverStartTheMonitor) {
    LogCapture log;
    // The monitor's log lines have to be switched on, or their absence at the end would prove
    // nothing.
    ZUVNetworkStream::setLoggingMask(ZUVNetworkStream::kLogHeartbeatMonitor);
    auto client = watchingClient(0, 0);
    ASSERT_EQ(delegate.ready, 1);
    // Longer than the default problem timeout of 2 s, so a client that fell back to the default
    // instead of taking 0 as "off" would have notified a loss.
    runMainFor(2.5);
    EXPECT_TRUE(delegate.heartbeatNotifications.empty());
    EXPECT_TRUE(client->isReady());
    EXPECT_FALSE(log.contains("Starting heartbeat monitor"));
    // The mask belongs to the class, not to a stream, and would go on into the tests after this
    // one.
    ZUVNetworkStream::setLoggingMask(0);
}

// Nothing connects here; host and port are there just to create a client whose settings can be
// read.
TEST(NetworkClientSettings, NormalisationAndClassDefaults) {
    RecordingClientDelegate d;
    auto client = ZUVNetworkClient::clientWithName("x", "localhost", 1, &d);
    EXPECT_EQ(client->connectTimeout(), 10.0);
    client->setConnectTimeout(-1);
    // A negative connect timeout does not get through: the value stays at the default of 10 s.
    EXPECT_EQ(client->connectTimeout(), 10.0);
    client->setAutoRetryInterval(-1);
    EXPECT_EQ(client->autoRetryInterval(), 1.0);
    EXPECT_EQ(client->heartbeatDisconnectTimeout(), -3.0);
    EXPECT_EQ(client->heartbeatProblemTimeout(), -2.0);
    // The class setters take positive seconds, while the client holds its limits negated: 10 is
    // read back as -10, the form that watchingClient passes in.
    ZUVNetworkClient::setDefaultHeartbeatDisconnectTimeout(10);
    ZUVNetworkClient::setDefaultHeartbeatProblemTimeout(5);
    auto later = ZUVNetworkClient::clientWithName("y", "localhost", 1, &d);
    EXPECT_EQ(later->heartbeatDisconnectTimeout(), -10.0);
    EXPECT_EQ(later->heartbeatProblemTimeout(), -5.0);
    // Back to 3 and 2, the values behind the -3 and -2 read above, because the defaults hold for
    // the whole process.
    ZUVNetworkClient::setDefaultHeartbeatDisconnectTimeout(3);
    ZUVNetworkClient::setDefaultHeartbeatProblemTimeout(2);
    // Each entry starts with its length: 5 covers "a=bcd" and 3 covers "xyz". The key ends at the
    // equals sign, and an entry without one becomes a key with an empty value.
    EXPECT_EQ(ZUVNetworkClient::dictionaryFromTXTRecordData({5, 'a', '=', 'b', 'c', 'd', 3, 'x', 'y', 'z'}),
              (std::map<std::string, std::string>{{"a", "bcd"}, {"xyz", ""}}));
}

// A peer that completes its handshake and then never reads.
int nonReadingPeer(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    // A small receive buffer makes the connection back up after few bytes. It is set before
    // connect() so that it already counts for the window offered to the server.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return -1;
    // The zeros are appended as single characters, because a zero inside a string literal would
    // end the text there. Each of the four messages carries its own terminator.
    const std::string handshake = std::string("handshake") + '\0' + "host peer" + '\0' + "ipv4" + '\0' + "appID astrel" + '\0';
    (void)!::write(fd, handshake.data(), handshake.size());
    // The descriptor passes to the caller, who closes it at the end of the test.
    return fd;
}

TEST_F(NetworkClientTest, AFanOutDropsFencedBlocksForAPeerThatDoesNotRead) {
    LogCapture log;
    startServer(0);
    auto reader = makeClient(server->port(), delegate);
    struct Blocks : RecordingClientDelegate {
        int blocks = 0;
        // Binary blocks have to be asked for; this delegate is there to count them.
        bool wantsBinaryData() const override { return true; }
        void networkClientReceivedBinaryData(const ClientPtr &, const std::vector<uint8_t> &, const std::string &) override {
            ++blocks;
        }
    } blocks;
    // The delegate is exchanged before connect(), so readiness and all blocks are told to the
    // local one.
    reader->setClientDelegate(&blocks);
    reader->connect();
    const int silent = nonReadingPeer(server->port());
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(runMainUntil([&] { return blocks.ready == 1 && serverDelegate.ready == 2; }));
    // One MiB per frame, 12 MiB in all, far beyond the small receive buffer of the silent peer, so
    // its frames pile up at the server.
    const std::vector<uint8_t> frame(1 << 20, 0x33);
    constexpr int kFrames = 12;
    for (int i = 0; i < kFrames; ++i) {
        server->writeBinaryData(frame, "proxyframe", true);
        // The next frame goes out after the reader has the last one. The reader is thus not
        // behind, and a dropped block concerns the silent peer; the reader must still get all 12.
        ASSERT_TRUE(runMainUntil([&] { return blocks.blocks == i + 1; })) << i;
    }
    EXPECT_EQ(blocks.blocks, kFrames);
    EXPECT_TRUE(log.contains("Data fence: dropping binary data with content proxyframe"));
    ::close(silent);
}

TEST_F(NetworkClientTest, PeersNotYetAdmittedSendShortMessagesAndAreFew) {
    LogCapture log;
    server = ZUVNetworkServer::serverWithName("test", 0);
    server->setListenAddress("127.0.0.1");
    server->setDelegate(&serverDelegate);
    // The limits not named here keep their default values.
    server->setAdmissionLimits({.messageLength = 1024, .pendingStreams = 2});
    ASSERT_TRUE(server->start());
    RecordingClientDelegate first, second, third, fourth;
    auto admitted = makeClient(server->port(), first);
    admitted->connect();
    ASSERT_TRUE(runMainUntil([&] { return first.ready == 1 && serverDelegate.ready == 1; }));
    EXPECT_EQ(server->pendingStreamCount(), 1u);
    // Until this call the client counts as pending although its handshake is complete: being ready
    // and being admitted are two separate steps.
    server->admitStream(*server->streams().at(0));
    EXPECT_EQ(server->pendingStreamCount(), 0u);

    auto pending = makeClient(server->port(), second);
    auto other = makeClient(server->port(), third);
    pending->connect();
    other->connect();
    // The server's count is a total: the admitted client and the two pending ones make 3.
    ASSERT_TRUE(runMainUntil([&] { return second.ready == 1 && third.ready == 1 && serverDelegate.ready == 3; }));
    EXPECT_EQ(server->pendingStreamCount(), 2u);
    // A third peer that has not shown who it is is closed as it comes.
    auto refused = makeClient(server->port(), fourth);
    refused->connect();
    // How far the client gets before the server closes the socket is a matter of timing, so it may
    // see a failed connect or a terminated connection. Either will do, as long as it never becomes
    // ready.
    ASSERT_TRUE(runMainUntil([&] { return !fourth.terminations.empty() || !fourth.errors.empty(); }));
    EXPECT_EQ(fourth.ready, 0);
    EXPECT_EQ(server->streams().size(), 3u);
    EXPECT_TRUE(log.contains("2 connections have not logged in yet"));

    // The admitted peer sends what it likes; a pending one that sends more than its limit is closed.
    const std::string longText(4000, 'x');
    ASSERT_TRUE(admitted->writeString(longText));
    // The same 4000 characters go from both clients; the limit of 1024 applies to the pending one
    // alone, so one text arrives and one connection ends.
    ASSERT_TRUE(pending->writeString(longText));
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.terminated == 1 && !second.terminations.empty(); }));
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.strings.size() == 1; }));
    EXPECT_EQ(serverDelegate.strings[0], longText);
    EXPECT_TRUE(log.contains("longer than 1024 bytes: closing the connection"));
    EXPECT_TRUE(first.terminations.empty());
    // With a place free again, a new peer is served.
    EXPECT_EQ(server->pendingStreamCount(), 1u);
    // The same client object is used again after its refusal. One of the two pending places is
    // taken, so this time it gets through.
    refused->connect();
    EXPECT_TRUE(runMainUntil([&] { return fourth.ready == 1; }));
}

// What a connection's end may take past its deadline (a sanitized build on a busy machine adds its margin).
constexpr double kSlack = 0.2 + zuv::test::kSanitizerMargin.count() / 1000.0;

// A raw connection from the loopback address, -1 when it cannot be made.
int rawPeer(uint16_t port, const char *from) {
    // Sends no handshake: to the server this is a connection that says nothing about itself.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has ended the connection (reads to its end, running the main loop meanwhile).
bool endedWithin(int fd, double seconds) {
    return runMainUntil(
        [fd] {
            char buffer[4096];
            // Must not block: the main loop runs between the polls, and a waiting recv would hold
            // it up. Bytes the server sent are read and thrown away, and the next poll looks
            // again.
            const long n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // Zero is an orderly end, and an error such as a reset counts as an end too. EAGAIN or
            // EWOULDBLOCK just means that nothing has come yet.
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        },
        seconds);
}

TEST_F(NetworkClientTest, PendingPeersAreFewPerAddressAndGoWhenTheirTimeIsUp) {
    LogCapture log;
    constexpr double kDeadline = 1.0;
    server = ZUVNetworkServer::serverWithName("test", 0);
    server->setListenAddress("127.0.0.1");
    server->setDelegate(&serverDelegate);
    // The total of 10 is out of reach with the four raw peers, so a refusal can only be due to the
    // limit of 2 per address.
    server->setAdmissionLimits({.pendingStreams = 10, .pendingPerAddress = 2, .deadline = kDeadline});
    ASSERT_TRUE(server->start());
    auto admitted = makeClient(server->port(), delegate);
    admitted->connect();
    ASSERT_TRUE(runMainUntil([&] { return delegate.ready == 1 && serverDelegate.ready == 1; }));
    // The admitted client also comes from 127.0.0.1. It has to leave the pending ones first, or it
    // would use up one of the two places.
    server->admitStream(*server->streams().at(0));

    // Taken before the peers connect, so the time measured for the first one cannot come out
    // shorter than its real wait.
    const auto start = std::chrono::steady_clock::now();
    const int first = rawPeer(server->port(), "127.0.0.1"), second = rawPeer(server->port(), "127.0.0.1");
    ASSERT_TRUE(runMainUntil([&] { return server->pendingStreamCount() == 2; }));
    // A third from the same address is closed as it comes; another address is served.
    const int third = rawPeer(server->port(), "127.0.0.1");
    const int elsewhere = rawPeer(server->port(), "127.0.0.2");
    // The refused peer has a valid descriptor as well: the kernel completes the connection before
    // the server gets to close it.
    ASSERT_GE(third, 0);
    ASSERT_GE(elsewhere, 0);
    // Half the deadline, so this end cannot be the work of the deadline sweep.
    EXPECT_TRUE(endedWithin(third, kDeadline / 2));
    ASSERT_TRUE(runMainUntil([&] { return server->pendingStreamCount() == 3; }));
    EXPECT_TRUE(log.contains("2 connections from 127.0.0.1 have not logged in yet"));
    // They go once their time is up, not before, and the admitted client stays.
    EXPECT_FALSE(endedWithin(first, kDeadline / 2));
    EXPECT_TRUE(endedWithin(first, kDeadline + kSlack));
    // With a deadline of 1 s and a look every 0.25 s, a peer whose time is up just after one look
    // goes at the next, at about 1.25 s. The slack comes on top.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, kDeadline);
    // The sweep looks a quarter of the deadline apart.
    EXPECT_LE(took, kDeadline * 1.25 + kSlack);
    // The others came a little later: their time may be up at the next sweep.
    EXPECT_TRUE(endedWithin(second, kDeadline / 4 + kSlack));
    EXPECT_TRUE(endedWithin(elsewhere, kDeadline / 4 + kSlack));
    // Three ends are told: first, second and elsewhere. The peer refused on arrival is not among
    // them.
    EXPECT_TRUE(runMainUntil([&] { return server->pendingStreamCount() == 0 && serverDelegate.terminated == 3; }));
    EXPECT_TRUE(log.contains("did not log in within 1 s"));
    EXPECT_TRUE(delegate.terminations.empty());
    EXPECT_TRUE(admitted->writeString("still here"));
    EXPECT_TRUE(runMainUntil([&] { return serverDelegate.strings.size() == 1; }));
    for (int fd : {first, second, third, elsewhere}) ::close(fd);
}

TEST_F(NetworkClientTest, APeerThatDoesNotReadHoldsItsInputAndIsClosedAtTheOutputBound) {
    LogCapture log;
    startServer(0);
    // The limit holds for all streams of the process, so the old value is kept and put back at the
    // end.
    const size_t limit = ZUVNetworkStream::outputLimit();
    // Twice the mark at which input is held, which keeps the two effects apart: the stream first
    // stops reading, and closes only later.
    ZUVNetworkStream::setOutputLimit(ZUVNetworkStream::kInputHoldOutputBytes * 2);
    const int silent = nonReadingPeer(server->port());
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.ready == 1; }));
    // Holding the pointer keeps the stream alive after the server has dropped it, so that its
    // queue can still be looked at.
    const ZUVNetworkStream::Ptr stream = server->streams().at(0);
    ASSERT_TRUE(stream->guardsOutput());
    // Past the lower mark the peer's messages wait in its socket (what the
    // sockets' buffers take of the answer is less than half of it).
    const std::vector<uint8_t> answer(ZUVNetworkStream::kInputHoldOutputBytes * 4, 'a');
    // The answer is four times the mark and thus twice the bound, yet it is taken: a single large
    // answer may pass the bound, and it is the following write that gets refused.
    ASSERT_TRUE(stream->writeData(answer));
    ASSERT_TRUE(runMainUntil([&] { return stream->queuedOutputBytes() > ZUVNetworkStream::kInputHoldOutputBytes; }));
    const std::string request = std::string("request") + '\0';
    // The exclamation mark uses the result of write(), since a plain cast to void does not quiet
    // the compiler's warning about an ignored result.
    for (int i = 0; i < 3; ++i) (void)!::write(silent, request.data(), request.size());
    // Time enough for the three requests to be delivered if the stream were still reading.
    runMainFor(0.3);
    EXPECT_TRUE(serverDelegate.strings.empty());
    EXPECT_TRUE(stream->isInputHeld());
    // Past the bound the next write closes the stream; what it held is freed.
    EXPECT_FALSE(stream->writeString("one more"));
    EXPECT_TRUE(runMainUntil([&] { return serverDelegate.terminated == 1 && stream->queuedOutputBytes() == 0; }));
    EXPECT_TRUE(log.contains("which does not read them: closing the connection"));
    ZUVNetworkStream::setOutputLimit(limit);
    ::close(silent);
}

TEST_F(NetworkClientTest, AReaderGetsAnAnswerLargerThanTheInputMarkAndItsRequestsAfterIt) {
    startServer(0);
    struct Counting : RecordingClientDelegate {
        size_t longest = 0;
        void networkClientReceivedString(const ClientPtr &c, const std::string &text) override {
            // Answer lengths are followed by their maximum; the base then stores the text as
            // usual.
            longest = std::max(longest, text.size());
            RecordingClientDelegate::networkClientReceivedString(c, text);
        }
    } reader;
    auto client = makeClient(server->port(), reader);
    client->connect();
    ASSERT_TRUE(runMainUntil([&] { return reader.ready == 1 && serverDelegate.ready == 1; }));
    // Three times the mark, so the server holds the client's requests while the answer drains and
    // has to take them up again afterwards. Unlike the peer above, this one reads.
    const std::string answer(ZUVNetworkStream::kInputHoldOutputBytes * 3, 'b');
    ASSERT_TRUE(server->streams().at(0)->writeString(answer));
    // Written without waiting for the answer, so the requests meet a stream whose output is still
    // queued.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(client->writeString("request " + std::to_string(i)));
    ASSERT_TRUE(runMainUntil([&] { return reader.longest == answer.size() && serverDelegate.strings.size() == 100; }));
    EXPECT_EQ(serverDelegate.strings.back(), "request 99");
    EXPECT_TRUE(reader.terminations.empty());
}

TEST_F(NetworkClientTest, SerializedWritesLeaveInOrder) {
    startServer(0);
    auto client = makeClient(server->port(), delegate);
    client->connect();
    ASSERT_TRUE(runMainUntil([&] { return delegate.ready == 1; }));
    {
        // The braces matter: leaving the block destroys the serializer, which waits until its 50
        // writes are done.
        ZUVNetworkSerializer serializer(client);
        for (int i = 0; i < 50; ++i) serializer.writeString(std::to_string(i));
    } // waits for the queue
    ASSERT_TRUE(runMainUntil([&] { return serverDelegate.strings.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(serverDelegate.strings[size_t(i)], std::to_string(i));
}

TEST_F(NetworkClientTest, AServiceClientResolvesPublishedServiceAndConnects) {
    DiscoveryDaemon &daemon = DiscoveryDaemon::shared();
    // Without a running discovery daemon there is nothing to resolve against, so the test is
    // skipped and does not fail.
    if (!daemon.ready()) GTEST_SKIP() << daemon.why();
    auto service = ZUVNetworkService::serviceWithDomain("", "_zuvchannel._tcp", "Channel One", 0);
    service->setListenAddress("127.0.0.1");
    service->setDelegate(&serverDelegate);
    // Set before start() so that the record is there when the service is published.
    ASSERT_TRUE(service->setTXTRecordDictionary({{"format", "1080i50"}}));
    ZUVNetworkError error;
    ASSERT_TRUE(service->start(&error));
    ASSERT_TRUE(runMainUntil([&] { return service->isPublished(); }));
    // Names the service but knows no port; the client has to learn it by resolving, which the
    // comparison of the ports checks.
    auto found = zuv::NetService::create("", "_zuvchannel._tcp", "Channel One", 0);
    auto client = ZUVNetworkClient::clientWithNetService(found, &delegate);
    clients.push_back(client);
    // There is no connect() here: a client made from a net service resolves and connects by
    // itself.
    ASSERT_TRUE(runMainUntil([&] { return delegate.ready == 1; }, 15));
    EXPECT_EQ(client->port(), service->port());
    EXPECT_EQ(client->serviceTXTRecordDictionary().at("format"), "1080i50");
    EXPECT_EQ(delegate.txtUpdates, 1);
    // The service is a local and not the fixture's server, so TearDown does not reach it and it is
    // detached and stopped here.
    service->setDelegate(nullptr);
    service->stop();
}

} // namespace
