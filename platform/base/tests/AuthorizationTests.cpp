// The administrator right: the superuser has it without asking; any other
// user's process asks polkit through the first "pkcheck" on PATH (here a
// stand-in script that records its arguments and answers as told).
#include "platform/base/ZUVAuthorization.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

class Authorization : public ::testing::Test {
  protected:
    void SetUp() override {
        chmod(folder.path().c_str(), 0777);
        ASSERT_TRUE(zuv::test::writeFile(folder.file("pkcheck"),
                                         "#!/bin/sh\necho \"$@\" >> '" + folder.file("asked") + "'\nexit $(cat '" +
                                             folder.file("answer") + "')\n"));
        chmod(folder.file("pkcheck").c_str(), 0755);
        const char *path = std::getenv("PATH");
        searchPath = folder.path() + ":" + (path ? path : "/usr/bin:/bin");
    }
    // Asks as this user or, when this is the superuser, in a child as "nobody":
    // whether the right was granted, and the child's process id in *asker.
    bool obtainAsOrdinaryUser(const std::string &answer, pid_t *asker) {
        EXPECT_TRUE(zuv::test::writeFile(folder.file("answer"), answer + "\n"));
        const pid_t child = fork();
        if (child == 0) {
            if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
            setenv("PATH", searchPath.c_str(), 1);
            _exit(ZUVAuthorization::obtainAdministratorRight() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        *asker = child;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << status;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::string asked() { return zuv::test::readFile(folder.file("asked")); }

    zuv::test::TempFolder folder;
    std::string searchPath;
};

} // namespace

TEST_F(Authorization, AnOrdinaryUserGetsTheRightOnlyWhenPolkitGrantsItForItsProcess) {
    pid_t asker = 0;
    EXPECT_TRUE(obtainAsOrdinaryUser("0", &asker));
    EXPECT_EQ(asked(), "--action-id org.freedesktop.policykit.exec --process " + std::to_string(asker) +
                           " --allow-user-interaction\n");
    EXPECT_FALSE(obtainAsOrdinaryUser("1", &asker));
}

TEST_F(Authorization, TheSuperuserHasTheRightWithoutAsking) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser";
    const std::string previous = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", searchPath.c_str(), 1);
    ASSERT_TRUE(zuv::test::writeFile(folder.file("answer"), "1\n"));
    EXPECT_TRUE(ZUVAuthorization::obtainAdministratorRight());
    setenv("PATH", previous.c_str(), 1);
    EXPECT_EQ(asked(), "");
}
