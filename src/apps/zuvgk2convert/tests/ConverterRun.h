// Runs the zuvgk2convert program as a child and reads XIB results back.
#pragma once

#include "ZUVTestPaths.h"
#include "platform/base/ZUVXMLDocument.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>


namespace zuvgk2test {

struct ProgramRun {
    int status = -1; // exit status, -1 when it did not exit normally
    std::string errors; // standard error
};

struct RunSettings {
    std::map<std::string, std::string> environment; // added to the test's own
    std::optional<rlim_t> fileSizeLimit;             // bytes the program may write to a file
};

inline ProgramRun runConverter(const std::vector<std::string> &arguments, const RunSettings &settings = {}) {
    std::vector<std::string> argv = {ZUVGK2CONVERT_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char *> pointers;
    for (std::string &a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        for (const auto &[name, value] : settings.environment) setenv(name.c_str(), value.c_str(), 1);
        if (settings.fileSizeLimit) {
            // An oversized write then fails with EFBIG instead of ending the program.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*settings.fileSizeLimit, *settings.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    ProgramRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0) run.errors.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The "customClass" of every element with an "id", by id ("-" for none).
inline std::map<std::string, std::string> classesByID(const zuv::XMLNodePtr &document) {
    std::map<std::string, std::string> classes;
    for (const zuv::XMLNodePtr &element : document->nodesForXPathFromDocument("//*[@id]")) {
        const std::string *customClass = element->attribute("customClass");
        classes[*element->attribute("id")] = customClass ? *customClass : "-";
    }
    return classes;
}

// The lines of the program's standard error that hold the text.
inline size_t linesContaining(const std::string &errors, const std::string &text) {
    size_t count = 0;
    for (size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + text.size())) ++count;
    return count;
}

} // namespace zuvgk2test
