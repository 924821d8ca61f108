// The system update's steps: which of them it takes, and the whole run it
// refuses for one step it does not take, as the system checker runs it.
#include "shell/testsupport/SystemCheckerTesting.h"
#include "apps/ZUVSystemUpdate/ZUVSystemUpdateSteps.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SystemCheckerTest : public ::testing::Test {
  protected:
    zuv::test::TempRoots roots;
    TestSystemChecker checker;
};

} // namespace

TEST(SystemUpdateSteps, OnlyTheSuitesFoldersUnderTheRoot) {
    zuv::test::TempFolder root;
    const std::string r = root.path();
    fs::create_directories(r + "/PreferencePanes");
    fs::create_directory_symlink("/etc", r + "/PreferencePanes/link");
    fs::create_directories(r + "/Source.prefPane");
    struct Case {
        std::vector<std::string> arguments;
        bool allowed;
    };
    const Case cases[] = {
        {{"remove", r + "/Graphics/Quartz Composer Plug-Ins/ZUVQuartzComposerPlugIns.plugin"}, true},
        {{"create", r + "/Application Support/Quorvane"}, true},
        {{"copy", r + "/Source.prefPane", r + "/PreferencePanes"}, true},
        {{"remove", r + "/PreferencePanes"}, false},              // the suite's folder itself
        {{"remove", r + "/PreferencePanes/../../etc"}, false},    // ".."
        {{"remove", r + "/PreferencePanes/link/passwd"}, false},  // through a link
        {{"create", r + "/Application Support/Other"}, false},    // not the suite's
        {{"create", "/etc/Application Support/Quorvane"}, false}, // not under the root
        {{"create", "PreferencePanes/x"}, false},                 // relative
        {{"copy", r + "/Missing.prefPane", r + "/PreferencePanes"}, false},
        {{"copy", r + "/Source.prefPane", r + "/Application Support"}, false},
    };
    for (const Case &c : cases) {
        std::vector<zuv::systemupdate::Step> steps;
        std::string reason;
        ASSERT_TRUE(zuv::systemupdate::parseSteps(c.arguments, steps, reason)) << reason;
        EXPECT_EQ(zuv::systemupdate::stepAllowed(steps[0], r, reason), c.allowed) << c.arguments[1];
    }
    std::vector<zuv::systemupdate::Step> steps;
    std::string reason;
    EXPECT_FALSE(zuv::systemupdate::parseSteps({"chmod", r}, steps, reason));
    EXPECT_FALSE(zuv::systemupdate::parseSteps({"copy", r}, steps, reason));
    EXPECT_FALSE(zuv::systemupdate::parseSteps({}, steps, reason));
}

TEST_F(SystemCheckerTest, TheSystemUpdateRefusesTheWholeRunForOneBadStep) {
    const std::string support = SystemChecker::applicationSupportFolder();
    SystemUpdateAuthorization authorization;
    checker.createFolder(support, authorization);
    checker.createFolder(roots.systemRoot() + "/Application Support/Other", authorization);
    EXPECT_EQ(checker.executeTool(authorization), zuv::systemupdate::kRefused);
    EXPECT_FALSE(fs::exists(support));
}
