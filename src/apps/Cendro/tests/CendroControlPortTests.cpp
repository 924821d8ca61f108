// Cendro's control port: it listens on tcpPort, keeps running when the port
// is taken, and serves only the allowed channel-server addresses.
#include "apps/Cendro/tests/CendroProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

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
