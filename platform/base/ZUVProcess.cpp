#include "platform/base/ZUVProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace zuv {

namespace {

enum class Placement { OwnSession, StartersGroup, OwnGroup };

pid_t spawn(const std::string &executable, const std::vector<std::string> &arguments, std::string *error,
            const std::string &outputFile, Placement placement, const std::string &workingDirectory = {},
            bool searchPath = false) {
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
    if (placement == Placement::OwnSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        if (placement == Placement::OwnGroup) {
            posix_spawnattr_setpgroup(&attributes, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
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
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t child = -1;
    const int result = searchPath && executable.find('/') == std::string::npos
                           ? posix_spawnp(&child, executable.c_str(), &actions, &attributes, argv.data(), environ)
                           : posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), environ);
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
    return spawn(executable, arguments, error, outputFile, Placement::OwnSession);
}

pid_t spawnInProcessGroup(const std::string &executable, const std::vector<std::string> &arguments,
                          std::string *error, const std::string &outputFile) {
    return spawn(executable, arguments, error, outputFile, Placement::StartersGroup);
}

int runToCompletion(const std::string &executable, const std::vector<std::string> &arguments, std::string *error) {
    const pid_t child = spawn(executable, arguments, error, std::string(), Placement::StartersGroup, {}, true);
    if (child < 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) {
            if (error) *error = std::strerror(errno);
            return -1;
        }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (error) *error = "ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
}

pid_t spawnProcessGroup(const std::string &executable, const std::vector<std::string> &arguments,
                        const std::string &workingDirectory, std::string *error) {
    return spawn(executable, arguments, error, std::string(), Placement::OwnGroup, workingDirectory);
}

void endProcessGroup(pid_t leader, double graceSeconds) {
    if (leader <= 0) return;
    ::kill(-leader, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
    for (;;) {
        const pid_t reaped = waitpid(leader, nullptr, WNOHANG);
        if (reaped == leader || (reaped < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-leader, SIGKILL);
            while (waitpid(leader, nullptr, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Members that ignored the request (or were left behind by their leader) end now.
    ::kill(-leader, SIGKILL);
}

pid_t startProgram(const std::vector<std::string> &words, std::string *error) {
    if (words.empty()) {
        if (error) *error = "no program";
        return -1;
    }
    std::vector<std::string> copies = words;
    std::vector<char *> argv;
    for (std::string &word : copies) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int result = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (result != 0) {
        if (error) *error = "could not run " + words[0] + ": " + std::strerror(result);
        return -1;
    }
    return child;
}

int waitForProgram(pid_t child) {
    if (child <= 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runProgram(const std::vector<std::string> &words, std::string *error) {
    const pid_t child = startProgram(words, error);
    return child < 0 ? -1 : waitForProgram(child);
}

} // namespace zuv
