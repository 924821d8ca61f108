// Cendro's control port: it listens on tcpPort, keeps running when the port
// is taken, serves only the allowed channel-server addresses, and obeys only
// a peer that proved its channel's secret.
#include "apps/Cendro/tests/CendroProcess.h"
#include "engine/ZUVVantor.h"
#include "network/ZUVChannelSecret.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <memory>

using namespace cendrotest;

namespace {

// A connected socket to the loopback address of the family, or -1.
int connectTo(int family, uint16_t port) {
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t length;
    if (family == AF_INET) {
        auto &v4 = reinterpret_cast<sockaddr_in &>(address);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4;
    } else {
        auto &v6 = reinterpret_cast<sockaddr_in6 &>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        v6.sin6_addr = in6addr_loopback;
        length = sizeof v6;
    }
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer closes (true) or the time passes (false); bytes the
// peer sends on its own (its handshake) are read over.
bool closedByPeer(int fd, int milliseconds) {
    pollfd p{fd, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[256];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return true;
    }
    return false;
}

} // namespace

TEST_F(CendroTest, ListensOnItsPortAndEndsWithStatusZeroOnSIGTERM) {
    const uint16_t port = freePort();
    Process cendro({"-tcpPort", std::to_string(port), "-startupDelay", "0"});
    ASSERT_TRUE(cendro.waitForLog("Listening for the channel server on port " + std::to_string(port)));
    const int fd = connectTo(AF_INET, port);
    EXPECT_GE(fd, 0);
    EXPECT_FALSE(closedByPeer(fd, 300)); // 127.0.0.1 is allowed by default
    close(fd);
    EXPECT_NE(logOf(cendro.pid()).find("OS Version:"), std::string::npos);
    cendro.terminate();
    EXPECT_EQ(cendro.waitForExit(), 0);
}

TEST_F(CendroTest, TakenPortLogsTheNetworkErrorOnceAndKeepsRunning) {
    uint16_t port = 0;
    const int taken = listenOnFreePort(&port);
    ASSERT_GE(taken, 0);
    Process cendro({"-tcpPort", std::to_string(port), "-tcpBindAddress", "127.0.0.1", "-startupDelay", "0"});
    ASSERT_TRUE(cendro.waitForLog("Please verfiy the port and re-start cendro."));
    const std::string log = logOf(cendro.pid());
    EXPECT_NE(log.find("<Error>: Network error: The network service could not be started. This means that dravik will "
                       "not be able to connect to cendro.\n\nThe most likely reason for this is that the port specified "
                       "in cendro's preferences is already in use.\n\nPlease verfiy the port and re-start cendro."),
              std::string::npos);
    EXPECT_EQ(log.find("Network error"), log.rfind("Network error"));
    EXPECT_TRUE(cendro.running());
    cendro.terminate();
    EXPECT_EQ(cendro.waitForExit(), 0);
    close(taken);
}

TEST_F(CendroTest, PeersOutsideTheAllowedAddressesAreClosedAtOnce) {
    const uint16_t port = freePort();
    Process cendro({"-tcpPort", std::to_string(port), "-allowedServerAddresses", "::1", "-startupDelay", "0"});
    ASSERT_TRUE(cendro.waitForLog("Listening for the channel server"));

    const int refused = connectTo(AF_INET, port);
    ASSERT_GE(refused, 0);
    EXPECT_TRUE(closedByPeer(refused, 10000));
    close(refused);
    EXPECT_TRUE(cendro.waitForLog("Closing the connection from 127.0.0.1: not an allowed server address"));

    const int allowed = connectTo(AF_INET6, port);
    ASSERT_GE(allowed, 0);
    ASSERT_TRUE(cendro.waitForLog("Got streams"));
    EXPECT_FALSE(closedByPeer(allowed, 500));
    EXPECT_EQ(logOf(cendro.pid()).find("Closing the connection from ::1"), std::string::npos);
    close(allowed);
    cendro.terminate();
    EXPECT_EQ(cendro.waitForExit(), 0);
}

// ---- peers that are not the channel server ----------------------------------------------------------

namespace {

// What the engine's answers, heartbeats and closes may take past their time.
// A sanitized engine flooded by the hostile peers falls further behind than
// most: it gets four times the margin of a sanitized build.
constexpr double kBusyMargin = 1.0 + 4 * zuv::test::kSanitizerMargin.count() / 1000.0;
// What the engine's resident memory may grow by besides its peers' buffers.
// AddressSanitizer keeps freed memory in its quarantine (up to 256 MB), so
// its resident size shows every allocation since rather than what is held:
// the bound is checked on the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kChecksResidentMemory = false;
#else
constexpr bool kChecksResidentMemory = true;
#endif
constexpr size_t kResidentMargin = size_t(8) << 20;

// Sends everything, or stops at the first failure (the engine closed the
// connection, or read nothing for a while): false then.
bool sendAll(int fd, const std::string &bytes) {
    const timeval patience{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// The engine's first message on a fresh connection: its challenge's hex digits, "" when another came first.
std::string firstChallenge(int fd) {
    std::string received;
    pollfd p{fd, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.find('\0') == std::string::npos && std::chrono::steady_clock::now() < until) {
        char buffer[256];
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, size_t(n));
    }
    const std::string first = received.substr(0, received.find('\0'));
    return first.starts_with("challenge ") ? first.substr(10) : "";
}

// Of the sockets, those the engine closed within the time.
std::vector<bool> closedWithin(const std::vector<int> &fds, double seconds) {
    std::vector<bool> closed(fds.size(), false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until &&
           std::find(closed.begin(), closed.end(), false) != closed.end()) {
        std::vector<pollfd> open;
        for (size_t i = 0; i < fds.size(); ++i)
            if (!closed[i]) open.push_back({fds[i], POLLIN, 0});
        if (poll(open.data(), open.size(), 50) <= 0) continue;
        for (const pollfd &p : open) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            if (read(p.fd, buffer, sizeof buffer) <= 0)
                closed[size_t(std::find(fds.begin(), fds.end(), p.fd) - fds.begin())] = true;
        }
    }
    return closed;
}

// A playing Cendro and its channel server, beside which hostile local peers try their luck.
class CendroHostilePeers : public CendroTest {
  protected:
    void SetUp() override {
        CendroTest::SetUp();
        port = freePort();
        cendro = std::make_unique<Process>(std::vector<std::string>{"-tcpPort", std::to_string(port), "-startupDelay", "0"});
        ASSERT_TRUE(cendro->waitForLog("Listening for the channel server on port " + std::to_string(port)));
        stream = connectChannelServer(port, recorder);
        ASSERT_TRUE(runMainUntil([&] { return recorder.ready == 1; }));
        std::string list = "SD PAL,2,0";
        for (int i = 3; i < 27; ++i) list += i == 25 ? ",320" : i == 26 ? ",180" : ",0";
        stream->writeString("retRequestFormat " + list);
        ASSERT_TRUE(runMainUntil([&] { return recorder.configurations.size() == 1; }));
        stream->writeString("play");
        ASSERT_TRUE(runMainUntil([&] { return recorder.heartbeatLevels.size() >= 2; }, 60));
        residentBefore = residentBytes(cendro->pid());
        ASSERT_GT(residentBefore, 0u);
    }
    void TearDown() override {
        if (stream) {
            stream->setDelegate(nullptr);
            stream->disconnect();
        }
        cendro.reset();
        CendroTest::TearDown();
    }
    // The engine runs on, plays (its heartbeats go on), answers its channel
    // server and holds no more memory than its limits allow.
    void expectTheChannelServerIsStillObeyed(const std::string &what) {
        ASSERT_TRUE(cendro->running()) << what;
        const size_t heartbeats = recorder.heartbeatLevels.size();
        EXPECT_TRUE(runMainUntil([&] { return recorder.heartbeatLevels.size() > heartbeats; }, 1 + kBusyMargin)) << what;
        const auto answers = std::count(recorder.strings.begin(), recorder.strings.end(), "ackChannel");
        stream->writeString("channel Test");
        EXPECT_TRUE(runMainUntil([&] {
            return std::count(recorder.strings.begin(), recorder.strings.end(), "ackChannel") > answers;
        })) << what;
        if (kChecksResidentMemory)
            EXPECT_LE(residentBytes(cendro->pid()),
                      residentBefore + ZUVVantor::kControlConnectionLimit * ZUVVantor::kControlProofMessageLength +
                          kResidentMargin)
                << what;
    }

    uint16_t port = 0;
    std::unique_ptr<Process> cendro;
    Recorder recorder;
    ZUVNetworkStream::Ptr stream;
    size_t residentBefore = 0;
};

} // namespace

// Whatever a local peer sends before it proved the channel's secret, the
// engine closes it unheard and obeys its channel server as before.
TEST_F(CendroHostilePeers, APeerThatDoesNotProveTheChannelSecretIsClosedUnheard) {
    std::string error;
    const std::string bundle = ZUVChannelSecret::channelsFolder() + "/" + kTestChannel + ".zuvchannel";
    const std::optional<ZUVChannelSecret::Secret> secret = ZUVChannelSecret::bundleSecret(bundle, &error);
    ASSERT_TRUE(secret) << error;
    const std::string otherChallenge(64, 'a');
    const struct {
        const char *name;
        std::string bytes; // what the peer sends after the engine's challenge
        const char *logged;
    } cases[] = {
        {"quit first", std::string("quit", 5), "Closing the connection to 127.0.0.1: a message before the proof"},
        {"events first", std::string("events <events/>", 17), "Closing the connection to 127.0.0.1: a message before the proof"},
        {"a wrong proof", "proof " + std::string(64, '0') + std::string(1, '\0'), "Closing the connection to 127.0.0.1: a wrong proof"},
        {"a proof of another challenge", "proof " + *ZUVChannelSecret::proofFor(*secret, otherChallenge) + std::string(1, '\0'),
         "Closing the connection to 127.0.0.1: a wrong proof"},
        {"60 MB without a zero byte", std::string(size_t(60) << 20, 'x'),
         "Incoming message or block from 127.0.0.1 longer than 65536 bytes: closing the connection"},
    };
    for (const auto &hostile : cases) {
        const int fd = connectTo(AF_INET, port);
        ASSERT_GE(fd, 0) << hostile.name;
        EXPECT_EQ(firstChallenge(fd).size(), 64u) << hostile.name;
        sendAll(fd, hostile.bytes);
        EXPECT_TRUE(closedByPeer(fd, int(1000 * (1 + kBusyMargin)))) << hostile.name;
        close(fd);
        EXPECT_TRUE(cendro->waitForLog(hostile.logged)) << hostile.name;
        expectTheChannelServerIsStillObeyed(hostile.name);
    }
    const std::string log = cendro->log();
    EXPECT_EQ(log.find("cendromain"), std::string::npos); // the scripts were never loaded
    const std::string secretText = zuv::test::readFile(bundle + "/" + ZUVChannelSecret::kFileName);
    ASSERT_EQ(secretText.size(), 65u);
    EXPECT_EQ(log.find(secretText.substr(0, 64)), std::string::npos);
}

// Connections past the cap are refused as they come; those that stay silent
// go at the deadline, and then a channel server gets in again.
TEST_F(CendroHostilePeers, ConnectionsPastTheCapAreRefusedAndSilentOnesGoAtTheDeadline) {
    const size_t kPeers = 4 * ZUVVantor::kControlConnectionLimit;
    std::vector<int> peers;
    for (size_t i = 0; i < kPeers; ++i) peers.push_back(connectTo(AF_INET, port));
    const auto connected = std::chrono::steady_clock::now();
    ASSERT_EQ(std::count(peers.begin(), peers.end(), -1), 0);
    // The channel server holds one of the engine's connections.
    const std::vector<bool> refused = closedWithin(peers, 2.0);
    EXPECT_EQ(size_t(std::count(refused.begin(), refused.end(), true)), kPeers - ZUVVantor::kControlConnectionLimit + 1);
    expectTheChannelServerIsStillObeyed("past the cap");

    std::vector<int> silent;
    for (size_t i = 0; i < peers.size(); ++i)
        if (!refused[i]) silent.push_back(peers[i]);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - connected).count();
    const std::vector<bool> early = closedWithin(silent, ZUVVantor::kControlProofSeconds - waited - 0.5);
    EXPECT_EQ(std::count(early.begin(), early.end(), true), 0);
    // The engine looks for overdue peers once a second.
    const std::vector<bool> gone = closedWithin(silent, 1.5 + kBusyMargin);
    EXPECT_EQ(std::count(gone.begin(), gone.end(), false), 0);
    for (int fd : peers) close(fd);

    Recorder second;
    const ZUVNetworkStream::Ptr another = connectChannelServer(port, second);
    EXPECT_TRUE(runMainUntil([&] { return second.ready == 1; }));
    another->setDelegate(nullptr);
    another->disconnect();
    expectTheChannelServerIsStillObeyed("after the deadline");
}
