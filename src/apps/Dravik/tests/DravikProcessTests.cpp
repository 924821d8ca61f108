// Dravik as a real process: channels loaded and started from the settings
// folder of a temporary system root, the bundle lock between two servers, the
// legacy files and saving on SIGTERM.
#include "apps/Cendro/tests/CendroProcess.h"
#include "server/tests/support/ChannelPeers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

using namespace cendrotest;
using namespace std::chrono_literals;

namespace {

class DravikTest : public ::testing::Test {
  protected:
    std::string settings() const { return roots.systemRoot() + "/Application Support/Quorvane/Dravik"; }
    std::string bundle(const std::string &name) const { return settings() + "/" + name + ".zuvchannel"; }
    void makeChannel(const std::string &name, uint16_t port, const std::string &more = "") {
        ASSERT_TRUE(zuv::test::writeFile(bundle(name) + "/config.xml", "<?xml version=\"1.0\"?>\n<channel><tcpport>" +
                                                                           std::to_string(port) + "</tcpport>" + more +
                                                                           "</channel>"));
    }
    std::string config(const std::string &name) const { return zuv::test::readFile(bundle(name) + "/config.xml"); }
    zuv::test::TempRoots roots;
};

bool accepts(uint16_t port) {
    const int fd = servertest::connectToLoopback(port);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

} // namespace

TEST_F(DravikTest, StartsItsChannelsAndSavesThemOnSIGTERM) {
    const uint16_t port = freePort();
    makeChannel("News", port, "<unknownSetting>kept</unknownSetting>");
    Process dravik({}, "Dravik");
    ASSERT_TRUE(dravik.waitForLog("Channel News started on port " + std::to_string(port)));
    EXPECT_TRUE(accepts(port));
    EXPECT_EQ(config("News").find("<uid>"), std::string::npos); // nothing saved yet
    dravik.terminate();
    EXPECT_EQ(dravik.waitForExit(), 0);
    const std::string saved = config("News");
    EXPECT_NE(saved.find("<uid>"), std::string::npos);
    EXPECT_NE(saved.find("<tcpport>" + std::to_string(port) + "</tcpport>"), std::string::npos);
    EXPECT_NE(saved.find("<unknownSetting>kept</unknownSetting>"), std::string::npos);
    EXPECT_NE(dravik.log().find("dravik ended"), std::string::npos);
}

TEST_F(DravikTest, ASecondServerRefusesTheChannelTheFirstHoldsAndServesTheOthers) {
    const uint16_t first = freePort();
    makeChannel("Held", first);
    Process holder({}, "Dravik");
    ASSERT_TRUE(holder.waitForLog("Channel Held started"));
    const uint16_t second = freePort();
    makeChannel("Free", second);
    Process other({}, "Dravik");
    EXPECT_TRUE(other.waitForLog("Channel Held.zuvchannel is held by another channel server (process id " +
                                 std::to_string(holder.pid()) + ")"));
    EXPECT_TRUE(other.waitForLog("Channel Free started on port " + std::to_string(second)));
    EXPECT_TRUE(holder.running());
    other.terminate();
    EXPECT_EQ(other.waitForExit(), 0);
    holder.terminate();
    EXPECT_EQ(holder.waitForExit(), 0);
}

TEST_F(DravikTest, AChannelWhosePortIsTakenIsReportedAndTheProgramRunsOn) {
    uint16_t port = 0;
    const int blocker = listenOnFreePort(&port);
    ASSERT_GE(blocker, 0);
    makeChannel("Busy", port);
    Process dravik({}, "Dravik");
    EXPECT_TRUE(dravik.waitForLog("<Error>: Channel error: The network service of channel Busy could not be started"));
    EXPECT_TRUE(dravik.running());
    dravik.terminate();
    EXPECT_EQ(dravik.waitForExit(), 0);
    close(blocker);
}

TEST_F(DravikTest, KeepsTheMachineAwakeThroughLogindForItsWholeLife) {
    expectSleepInhibitedForLife("Dravik", {}, "Loaded 0 channels");
}

TEST_F(DravikTest, BrokenLegacyUsersAreKeptAsideAndReadableOnesGoOnceSaved) {
    makeChannel("A", freePort());
    ASSERT_TRUE(zuv::test::writeFile(settings() + "/users.xml", "<users><user>"));
    ASSERT_TRUE(zuv::test::writeFile(settings() + "/clients.xml", "<clients/>"));
    ASSERT_TRUE(zuv::test::writeFile(settings() + "/mos.xml", "<gateway><mosID>newsroom</mosID></gateway>"));
    Process dravik({}, "Dravik");
    ASSERT_TRUE(dravik.waitForLog("Channel A started"));
    EXPECT_EQ(zuv::test::readFile(settings() + "/users.xml.unreadable"), "<users><user>");
    EXPECT_NE(dravik.log().find("users.xml could not be read"), std::string::npos);
    struct stat info;
    EXPECT_NE(stat((settings() + "/users.xml").c_str(), &info), 0);
    EXPECT_NE(stat((settings() + "/mos.xml").c_str(), &info), 0);
    EXPECT_EQ(stat((settings() + "/clients.xml").c_str(), &info), 0); // client records are not taken over yet
    EXPECT_NE(config("A").find("<mos><mosID>newsroom</mosID>"), std::string::npos); // saved before mos.xml went
    dravik.terminate();
    EXPECT_EQ(dravik.waitForExit(), 0);
}

TEST_F(DravikTest, ItsChannelPortsNameItDravikInTheHandshake) {
    const uint16_t port = freePort();
    makeChannel("News", port);
    Process dravik({}, "Dravik");
    ASSERT_TRUE(dravik.waitForLog("Channel News started"));
    const int fd = servertest::connectToLoopback(port);
    ASSERT_GE(fd, 0);
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    size_t appID = std::string::npos;
    while (std::chrono::steady_clock::now() < deadline) {
        appID = received.find(std::string("\0appID ", 7));
        if (appID != std::string::npos && received.find('\0', appID + 1) != std::string::npos) break;
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 200) <= 0) continue;
        char buffer[512];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        received.append(buffer, size_t(got));
    }
    close(fd);
    ASSERT_NE(appID, std::string::npos) << received;
    EXPECT_EQ(received.substr(appID + 1, received.find('\0', appID + 1) - appID - 1), "appID dravik");
}

TEST_F(DravikTest, PeersThatNeverLogInCannotMakeItHoldMemory) {
    const uint16_t port = freePort();
    makeChannel("News", port, "<format>HD 1080i25</format><users><user><name>anna</name><rights>1</rights></user></users>");
    Process dravik({"-tcpBindAddress", "127.0.0.1"}, "Dravik");
    ASSERT_TRUE(dravik.waitForLog("Channel News started"));
    servertest::RawClient client(port, "borvel");
    client.send("user anna");
    ASSERT_TRUE(client.waitFor("channelConnected"));
    ASSERT_EQ(client.ask("requestFormat"), "retRequestFormat HD 1080i25");
    std::this_thread::sleep_for(500ms);
    const size_t idle = residentBytes(dravik.pid());
    ASSERT_GT(idle, 0u);

    // Twenty peers each send 60 MiB without a zero byte, for at most 30 seconds.
    constexpr size_t kPeers = 20, kBytesEach = size_t(60) << 20;
    std::atomic<bool> flooding{true};
    std::atomic<size_t> closedEarly{0};
    std::thread flood([&] {
        std::vector<int> peers;
        std::vector<size_t> sent(kPeers, 0);
        for (size_t i = 0; i < kPeers; ++i) {
            const int fd = servertest::connectToLoopback(port);
            if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            peers.push_back(fd);
        }
        const std::string chunk(64 << 10, 'x');
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (bool active = true; active && std::chrono::steady_clock::now() < deadline;) {
            active = false;
            std::vector<pollfd> waiting;
            for (size_t i = 0; i < kPeers; ++i)
                if (peers[i] >= 0) waiting.push_back({peers[i], POLLOUT, 0});
            if (waiting.empty()) break;
            poll(waiting.data(), waiting.size(), 100);
            for (size_t i = 0; i < kPeers; ++i) {
                if (peers[i] < 0) continue;
                const ssize_t written = send(peers[i], chunk.data(), std::min(chunk.size(), kBytesEach - sent[i]), MSG_NOSIGNAL);
                if (written > 0) sent[i] += size_t(written);
                if ((written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || sent[i] >= kBytesEach) {
                    if (sent[i] < kBytesEach) closedEarly++;
                    close(peers[i]);
                    peers[i] = -1;
                    continue;
                }
                active = true;
            }
        }
        for (int fd : peers)
            if (fd >= 0) close(fd);
        flooding = false;
    });

    // Meanwhile the logged-in client is served and the server's size stays put.
    size_t largest = idle;
    int answered = 0, unanswered = 0;
    while (flooding) {
        (client.ask("requestFormat", 5) == "retRequestFormat HD 1080i25" ? answered : unanswered)++;
        largest = std::max(largest, residentBytes(dravik.pid()));
        std::this_thread::sleep_for(100ms);
    }
    flood.join();
    largest = std::max(largest, residentBytes(dravik.pid()));
    EXPECT_EQ(unanswered, 0);
    EXPECT_GT(answered, 0);
    EXPECT_EQ(closedEarly.load(), kPeers) << "every peer is closed long before its 60 MiB";
    EXPECT_LT(largest - idle, size_t(6) << 20) << "idle " << idle << ", largest " << largest;
    EXPECT_TRUE(dravik.waitForLog("longer than 65536 bytes: closing the connection"));
    EXPECT_EQ(client.ask("requestFormat"), "retRequestFormat HD 1080i25");
    dravik.terminate();
    EXPECT_EQ(dravik.waitForExit(), 0);
}
