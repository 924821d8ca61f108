#include "platform/base/ZUVProcess.h"

#include <gtest/gtest.h>

TEST(Process, RunToCompletionAnswersTheExitStatus) {
    EXPECT_EQ(zuv::runToCompletion("true", {"true"}), 0); // looked up on PATH
    EXPECT_EQ(zuv::runToCompletion("false", {"false"}), 1);
    std::string error;
    EXPECT_EQ(zuv::runToCompletion("/nonexistent/tool", {"tool"}, &error), -1);
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_EQ(zuv::runToCompletion("sleep", {"sleep", "-1"}, &error), 1); // a refused argument is a status
    EXPECT_EQ(zuv::runToCompletion("sh", {"sh", "-c", "kill -TERM $$"}, &error), -1); // ended by a signal
    EXPECT_EQ(error, "ended by signal 15");
}
