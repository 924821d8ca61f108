#include "ZUVProcess.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace zuv {

namespace {

pid_t spawn(const std::string &executable, const std::vector<std::string> &arguments, std::string *error,
            const std::string &outputFile, bool ownSession) {
    std::vector<std::string> copies = arguments;
    std::vector<char *> argv;
    for (auto &a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGMASK;
    if (ownSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        // A signal the starter ignores would stay ignored: the group's end must reach the program.
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigdefault(&attributes, &all);
        flags |= POSIX_SPAWN_SETSIGDEF;
    }
    posix_spawnattr_setflags(&attributes, flags);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t child = -1;
    const int result = posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        if (error) *error = std::strerror(result);
        return -1;
    }
    return child;
}

} // namespace

pid_t spawnDetached(const std::string &executable, const std::vector<std::string> &arguments, std::string *error,
                    const std::string &outputFile) {
    return spawn(executable, arguments, error, outputFile, true);
}

pid_t spawnInProcessGroup(const std::string &executable, const std::vector<std::string> &arguments,
                          std::string *error, const std::string &outputFile) {
    return spawn(executable, arguments, error, outputFile, false);
}

} // namespace zuv
