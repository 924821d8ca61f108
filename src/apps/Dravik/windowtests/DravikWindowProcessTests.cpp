// Dravik in window mode as a real process: a display is named (Qt draws
// offscreen all the same), so the program runs its channel window over the
// server. A second copy ends at once; quit signals save and end with 0.
#include "apps/Cendro/tests/CendroProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace cendrotest;

namespace {

class DravikWindowProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Programs started from here see a display and take window mode; this
        // process and Qt's platform stay offscreen.
        setenv("DISPLAY", ":dravik-window-test", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override { unsetenv("DISPLAY"); }
    std::string settings() const { return roots.systemRoot() + "/Application Support/Quorvane/Dravik"; }
    std::string config(const std::string &name) const {
        return zuv::test::readFile(settings() + "/" + name + ".zuvchannel/config.xml");
    }
    zuv::test::TempRoots roots;
};

} // namespace

TEST_F(DravikWindowProcessTest, ASecondCopyEndsAtOnceAndTheFirstRunsOn) {
    const uint16_t port = freePort();
    ASSERT_TRUE(zuv::test::writeFile(settings() + "/News.zuvchannel/config.xml",
                                     "<channel><format>HD 1080i25</format><tcpport>" + std::to_string(port) +
                                         "</tcpport></channel>")); // with a format: nothing is asked at start-up
    Process first({"-disableSystemChecker", "YES"}, "Dravik");
    ASSERT_TRUE(first.waitForLog("Channel News started on port " + std::to_string(port)));
    EXPECT_NE(first.log().find("The channel window is open"), std::string::npos); // window mode, not headless
    Process second({"-disableSystemChecker", "YES"}, "Dravik");
    EXPECT_TRUE(second.waitForLog("Terminating due to second instance"));
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_EQ(second.log().find("Loaded"), std::string::npos); // nothing was loaded
    EXPECT_TRUE(first.running());
    EXPECT_EQ(config("News").find("<uid>"), std::string::npos); // nothing saved yet
    first.terminate();
    EXPECT_EQ(first.waitForExit(), 0);
    EXPECT_NE(config("News").find("<uid>"), std::string::npos);
    EXPECT_NE(first.log().find("dravik ended"), std::string::npos);
}

TEST_F(DravikWindowProcessTest, TheHeadlessSettingKeepsItHeadlessWithADisplay) {
    Process headless({"-headless", "YES"}, "Dravik");
    ASSERT_TRUE(headless.waitForLog("Loaded 0 channels"));
    EXPECT_EQ(headless.log().find("The channel window is open"), std::string::npos);
    // Headless servers keep only the per-bundle locks: a window alongside is no second instance.
    Process window({"-disableSystemChecker", "YES"}, "Dravik");
    ASSERT_TRUE(window.waitForLog("Loaded 0 channels"));
    EXPECT_EQ(window.log().find("Terminating due to second instance"), std::string::npos);
    for (Process *process : {&headless, &window}) {
        process->terminate();
        EXPECT_EQ(process->waitForExit(), 0);
    }
}
