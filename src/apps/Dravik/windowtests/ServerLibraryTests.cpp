// The channel server library as built: what it loads, as the dynamic loader
// resolves it, includes no output engine library.
#include "apps/Dravik/windowtests/DravikWindowTestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The loader's list of the libraries the file needs, directly or not.
std::string librariesOf(const char *file) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execlp("ldd", "ldd", file, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, size_t(got));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

} // namespace

TEST(ServerLibrary, LoadsTheModelAndNoEngineLibrary) {
    const std::string libraries = librariesOf(ZUV_SERVER_LIBRARY);
    // The as-run log comes with the model.
    EXPECT_NE(libraries.find("libZUVModel"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libZUVEngine"), std::string::npos) << libraries;
}
