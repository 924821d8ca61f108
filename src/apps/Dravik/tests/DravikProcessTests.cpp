// Dravik as a real process: channels loaded and started from the settings
// folder of a temporary system root, the bundle lock between two servers, the
// legacy files and saving on SIGTERM.
#include "CendroProcess.h"

#include <sys/stat.h>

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
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return connected;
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

TEST_F(DravikTest, BrokenLegacyUsersAreKeptAsideAndReadableOnesGoOnceSaved) {
    makeChannel("A", freePort());
    ASSERT_TRUE(zuv::test::writeFile(settings() + "/users.xml", "<users><user>"));
    ASSERT_TRUE(zuv::test::writeFile(settings() + "/clients.xml", "<clients/>"));
    ASSERT_TRUE(zuv::test::writeFile(settings() + "/mos.xml", "<gateway><host>newsroom</host></gateway>"));
    Process dravik({}, "Dravik");
    ASSERT_TRUE(dravik.waitForLog("Channel A started"));
    EXPECT_EQ(zuv::test::readFile(settings() + "/users.xml.unreadable"), "<users><user>");
    EXPECT_NE(dravik.log().find("users.xml could not be read"), std::string::npos);
    struct stat info;
    EXPECT_NE(stat((settings() + "/users.xml").c_str(), &info), 0);
    EXPECT_NE(stat((settings() + "/mos.xml").c_str(), &info), 0);
    EXPECT_EQ(stat((settings() + "/clients.xml").c_str(), &info), 0); // client records are not taken over yet
    EXPECT_NE(config("A").find("<mos><host>newsroom</host></mos>"), std::string::npos); // saved before mos.xml went
    dravik.terminate();
    EXPECT_EQ(dravik.waitForExit(), 0);
}
