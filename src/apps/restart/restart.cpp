// restart: starts a program of the suite again once it has ended.
//
// Usage: restart <process id> <program name>
// The process must run the named program (its executable's file name) as
// the same user. The tool reads the process's executable, arguments and
// working folder, waits for it to end and then becomes the program again
// with the same arguments: the new program keeps the tool's process, session
// and process group, which are those of the program that started the tool,
// so that whoever ends that group ends the restarted program too. A
// "-tcpPort" argument takes the value stored in the program's preferences
// ("tcpPort"), so that a port set by the channel server survives the restart.
#include "platform/base/ZUVUserDefaults.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

std::string readLink(const std::string &path) {
    char target[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

std::vector<std::string> readArguments(pid_t pid) {
    std::vector<std::string> arguments;
    FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "r");
    if (!file) return arguments;
    std::string current;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(char(c));
        }
    }
    std::fclose(file);
    return arguments;
}

// Waits for the process to end (pidfd where the kernel has it, else polling).
void waitForExit(pid_t pid) {
    int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(fd);
        return;
    }
    while (::kill(pid, 0) == 0 || errno == EPERM) ::usleep(50 * 1000);
}

std::string baseName(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: restart <process id> <program name>\n");
        return 2;
    }
    char *end = nullptr;
    const long value = std::strtol(argv[1], &end, 10);
    const std::string name = argv[2];
    if (!end || *end != 0 || value <= 1 || value > INT_MAX || name.empty() || name.find('/') != std::string::npos) {
        std::fprintf(stderr, "restart: bad arguments\n");
        return 2;
    }
    const pid_t pid = pid_t(value);
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat owner;
    const std::string executable = readLink(proc + "/exe");
    if (::stat(proc.c_str(), &owner) != 0 || owner.st_uid != ::getuid() || baseName(executable) != name) {
        std::fprintf(stderr, "restart: process %d is no %s of this user\n", int(pid), name.c_str());
        return 1;
    }
    std::vector<std::string> arguments = readArguments(pid);
    const std::string folder = readLink(proc + "/cwd");
    if (arguments.empty()) arguments.push_back(executable);

    // the preferences of the program as it stores them (its file, not its arguments)
    zuv::UserDefaults stored(name, zuv::UserDefaults::preferencesFolder() + "/" + name + ".plist");
    if (std::optional<zuv::Value> port = stored.object("tcpPort")) {
        for (size_t i = 1; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "-tcpPort") arguments[i + 1] = std::to_string(port->toInteger());
    }

    std::printf("restart: waiting for %s (process %d) to end\n", name.c_str(), int(pid));
    std::fflush(stdout);
    waitForExit(pid);

    if (!folder.empty() && ::chdir(folder.c_str()) != 0) std::perror("restart: chdir");
    std::printf("restart: starting %s again as process %d\n", name.c_str(), int(::getpid()));
    std::fflush(stdout);
    std::vector<char *> again;
    for (std::string &argument : arguments) again.push_back(argument.data());
    again.push_back(nullptr);
    ::execv(executable.c_str(), again.data());
    std::fprintf(stderr, "restart: %s could not be started: %s\n", executable.c_str(), std::strerror(errno));
    return 1;
}
