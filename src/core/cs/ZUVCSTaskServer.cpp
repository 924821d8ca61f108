// The task server: a fork server, forked from the application at the start of
// main, that starts children on request. Three pipes connect them: start
// requests (application to server), the process id of each new child (child
// to application) and the exits the server reaps (server to application),
// which a read-back thread of the application turns into finished tasks.
#include "core/cs/ZUVCSTaskPrv.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

ZUVCSTaskServer g_CSTaskServer;

namespace {

// Read by the SIGCHLD handler, so plain process-wide words.
volatile sig_atomic_t s_isServer = 0;
volatile sig_atomic_t s_serverPid = 0;
pid_t s_appPid = 0;

// Sanity limits on what the server accepts from its request pipe.
constexpr uint32_t kMaxTextLength = 1u << 20;
constexpr uint32_t kMaxArguments = 1u << 14;
constexpr uint32_t kMaxInherited = 1024;

int fd(int which) {
    return g_CSTaskServer.m_fds[which];
}

struct ServerLock {
    ServerLock() { pthread_mutex_lock(&g_CSTaskServer.m_lock); }
    ~ServerLock() { pthread_mutex_unlock(&g_CSTaskServer.m_lock); }
};

ZUVCSTask *taskOf(xplLinkElem *elem) {
    return (ZUVCSTask *)((char *)elem - offsetof(ZUVCSTask, m_link));
}

void sleepOneMillisecond() {
    struct timespec ts = {0, 1000000L};
    nanosleep(&ts, nullptr);
}

bool serverEnded() {
    int status;
    return waitpid((pid_t)s_serverPid, &status, WNOHANG) != 0;
}

enum class Watch { none, parent, server };

// Waits, a second at a time, until the descriptor has something to read.
// With the parent watch (in the server) an application that has gone ends
// the wait; with the server watch (in the application, waiting for a child's
// process id) a server that has gone does.
ZUVErr waitReadable(int from, Watch watch) {
    for (;;) {
        struct pollfd p = {from, POLLIN, 0};
        const int r = poll(&p, 1, 1000);
        if (r > 0) return ZUVPLUGIN_NOERR;
        if (r < 0) {
            if (errno != EINTR) return ZUVPLUGIN_PIPE_ERR;
            sleepOneMillisecond();
        } else if ((watch == Watch::parent && getppid() != s_appPid) ||
                   (watch == Watch::server && serverEnded())) {
            return ZUVPLUGIN_PIPE_ERR;
        }
    }
}

// Repeats a read or write until all bytes have moved; one that moves nothing
// or fails is ZUVPLUGIN_PIPE_ERR.
template <typename Transfer> ZUVErr transferAll(size_t size, Transfer transfer) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ZUVPLUGIN_PIPE_ERR;
        done += (size_t)n;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr readAll(int from, void *buffer, size_t size, Watch watch) {
    return transferAll(size, [&](size_t done, size_t left) -> ssize_t {
        if (waitReadable(from, watch)) {
            errno = EPIPE;
            return -1;
        }
        return read(from, (char *)buffer + done, left);
    });
}

ZUVErr writeAll(int to, const void *buffer, size_t size) {
    return transferAll(
        size, [&](size_t done, size_t left) { return write(to, (const char *)buffer + done, left); });
}

void appendText(std::string &request, const char *text) {
    const uint32_t length = (uint32_t)strlen(text);
    request.append((const char *)&length, sizeof(length));
    request.append(text, length);
}

void writeDecimal(int to, const char *prefix, int value) {
    char buffer[64];
    size_t n = strlen(prefix);
    memcpy(buffer, prefix, n);
    char digits[16];
    size_t d = 0;
    unsigned v = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    do
        digits[d++] = (char)('0' + v % 10);
    while (v /= 10);
    if (value < 0) buffer[n++] = '-';
    while (d)
        buffer[n++] = digits[--d];
    buffer[n++] = '\n';
    ssize_t ignored = write(to, buffer, n);
    (void)ignored;
}

// Reaps the ended children this process answers for: in the server every
// child (all of them were started on request), in the application only the
// server, so that other code keeps waiting for its own children. Each exit
// goes to the exit pipe as one 8-byte write (process id, raw wait status).
void onChildEnded(int) {
    const int savedErrno = errno;
    for (;;) {
        const pid_t which = s_isServer ? (pid_t)-1 : (pid_t)s_serverPid;
        if (which == 0) break;
        int status = 0;
        const pid_t pid = waitpid(which, &status, WNOHANG);
        if (pid > 0) {
            const int32_t record[2] = {(int32_t)pid, (int32_t)status};
            ssize_t ignored = write(fd(ZUVCS_TS_EXIT_WRITE), record, sizeof(record));
            (void)ignored;
            continue;
        }
        if (pid < 0 && errno != ECHILD) writeDecimal(STDERR_FILENO, "Unexpected SIGCHLD error ", errno);
        break;
    }
    errno = savedErrno;
}

ZUVErr installChildHandler() {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = onChildEnded;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGCHLD, &action, nullptr) == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR;
}

// ---- the server process -------------------------------------------------------------

ZUVErr readText(std::string &text) {
    uint32_t length = 0;
    ZUVErr err = readAll(fd(ZUVCS_TS_REQUEST_READ), &length, sizeof(length), Watch::parent);
    if (err) return err;
    if (length > kMaxTextLength) return ZUVPLUGIN_PIPE_ERR;
    text.assign(length, '\0');
    return length ? readAll(fd(ZUVCS_TS_REQUEST_READ), text.data(), length, Watch::parent) : ZUVPLUGIN_NOERR;
}

[[noreturn]] void runChild(const std::string &path, std::vector<std::string> &arguments,
                           const std::vector<int32_t> &inherited) {
    std::vector<char *> argv;
    for (auto &arg : arguments)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    const int32_t self = (int32_t)getpid();
    writeAll(fd(ZUVCS_TS_PID_WRITE), &self, sizeof(self));
    // The descriptors the task names stay open across exec; a number that is
    // one of the server's own pipes is not handed on.
    for (int32_t keep : inherited) {
        bool ours = false;
        for (int32_t own : g_CSTaskServer.m_fds)
            ours = ours || own == keep;
        if (!ours) fcntl(keep, F_SETFD, 0);
    }
    execv(path.c_str(), argv.data());
    _exit(127);
}

ZUVErr serverLoop() {
    for (;;) {
        uint8_t command = 0;
        ZUVErr err = readAll(fd(ZUVCS_TS_REQUEST_READ), &command, 1, Watch::parent);
        if (err) return err;
        if (command == ZUVCS_TS_CMD_QUIT) return ZUVPLUGIN_NOERR;
        if (command != ZUVCS_TS_CMD_START) continue;
        std::string path;
        uint32_t count = 0;
        if ((err = readText(path)) ||
            (err = readAll(fd(ZUVCS_TS_REQUEST_READ), &count, sizeof(count), Watch::parent)))
            return err;
        if (count > kMaxArguments) return ZUVPLUGIN_PIPE_ERR;
        std::vector<std::string> arguments(count);
        for (auto &arg : arguments)
            if ((err = readText(arg))) return err;
        uint32_t inheritedCount = 0;
        if ((err = readAll(fd(ZUVCS_TS_REQUEST_READ), &inheritedCount, sizeof(inheritedCount), Watch::parent)))
            return err;
        if (inheritedCount > kMaxInherited) return ZUVPLUGIN_PIPE_ERR;
        std::vector<int32_t> inherited(inheritedCount);
        if (inheritedCount && (err = readAll(fd(ZUVCS_TS_REQUEST_READ), inherited.data(),
                                             inheritedCount * sizeof(int32_t), Watch::parent)))
            return err;
        const pid_t pid = fork();
        if (pid < 0) return ZUVPLUGIN_FORK_ERR;
        if (pid == 0) runChild(path, arguments, inherited);
    }
}

[[noreturn]] void serverMain() {
    s_isServer = 1;
    signal(SIGPIPE, SIG_IGN); // an application that has gone is noticed on the request pipe
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(fd(ZUVCS_TS_REQUEST_WRITE));
    close(fd(ZUVCS_TS_PID_READ));
    close(fd(ZUVCS_TS_EXIT_READ));
    const ZUVErr result = serverLoop();
    // Anything but a quit request means the application has gone (or its
    // pipe broke): its children must not outlive it.
    if (result) zuvCSTaskServer_killAllChildProcesses((int32_t)getpid());
    _exit((int)(result & 0xFF));
}

void drain(int from) {
    char buffer[512];
    struct pollfd p = {from, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && read(from, buffer, sizeof(buffer)) > 0) {
    }
}

ZUVErr forkServer() {
    // Whatever a dead server left unread or unanswered must not reach the new one.
    drain(fd(ZUVCS_TS_REQUEST_READ));
    drain(fd(ZUVCS_TS_PID_READ));
    const pid_t pid = fork();
    if (pid < 0) return ZUVPLUGIN_FORK_ERR;
    if (pid == 0) serverMain();
    s_serverPid = pid;
    g_CSTaskServer.m_serverPid = pid;
    return ZUVPLUGIN_NOERR;
}

void *readBackMain(void *) {
    zuvCSThread_setCurrentThreadName("ZUVCSTaskServer");
    for (;;) {
        int32_t record[2];
        if (readAll(fd(ZUVCS_TS_EXIT_READ), record, sizeof(record), Watch::none)) break;
        ZUVCSTask *found = nullptr;
        {
            ServerLock lock;
            for (xplLinkElem *e = g_CSTaskServer.m_running.m_next; e; e = e->m_next) {
                if (taskOf(e)->m_pid == record[0]) {
                    found = taskOf(e);
                    break;
                }
            }
            if (found) {
                xplLinkElem_unlink(&found->m_link);
                found->m_exit = record[1];
                zuvCSTaskPrv_hold(found);
            }
        }
        // The callback runs without the lock: it may start further tasks.
        if (found) zuvCSTaskPrv_finish(found);
    }
    return nullptr;
}

void killServerAtExit() {
    if (getpid() != s_appPid || s_serverPid <= 0) return;
    zuvCSTaskServer_killAllChildProcesses((int32_t)s_serverPid);
    kill((pid_t)s_serverPid, SIGTERM);
}

void closeServerPipes() {
    for (int &d : g_CSTaskServer.m_fds) {
        if (d >= 0) close(d);
        d = -1;
    }
}

// (process id, parent process id) of every process, from /proc.
std::vector<std::pair<pid_t, pid_t>> processTable() {
    std::vector<std::pair<pid_t, pid_t>> table;
    DIR *dir = opendir("/proc");
    if (!dir) return table;
    while (struct dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long pid = strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        char path[64], line[512];
        snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
        const int statFd = open(path, O_RDONLY | O_CLOEXEC);
        if (statFd < 0) continue;
        const ssize_t n = read(statFd, line, sizeof(line) - 1);
        close(statFd);
        if (n <= 0) continue;
        line[n] = '\0';
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const char *close = strrchr(line, ')');
        char state;
        long ppid;
        if (close && sscanf(close + 1, " %c %ld", &state, &ppid) == 2)
            table.emplace_back((pid_t)pid, (pid_t)ppid);
    }
    closedir(dir);
    return table;
}

void terminateDescendants(const std::vector<std::pair<pid_t, pid_t>> &table, pid_t parent, int depth) {
    if (depth > 256) return;
    for (const auto &[pid, ppid] : table) {
        if (ppid != parent || pid == parent) continue;
        terminateDescendants(table, pid, depth + 1);
        kill(pid, SIGTERM);
    }
}

} // namespace

bool zuvCSTaskServerPrv_forget(ZUVCSTask *task) {
    if (!g_CSTaskServer.m_initialised) return false;
    ServerLock lock;
    if (task->m_link.m_list != &g_CSTaskServer.m_running) return false;
    xplLinkElem_unlink(&task->m_link);
    return true;
}

ZUVErr zuvCSTaskServer_killAllChildProcesses(int32_t pid) {
    if (pid > 0) terminateDescendants(processTable(), (pid_t)pid, 0);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTaskServer_init(void) {
    if (g_CSTaskServer.m_initialised) return ZUVPLUGIN_NOERR;
    memset(&g_CSTaskServer, 0, sizeof(g_CSTaskServer));
    for (int &d : g_CSTaskServer.m_fds)
        d = -1;
    for (int i = 0; i < 6; i += 2) {
        if (pipe2(&g_CSTaskServer.m_fds[i], O_CLOEXEC) != 0) {
            closeServerPipes();
            return ZUVPLUGIN_PIPE_ERR;
        }
    }
    if (pthread_mutex_init(&g_CSTaskServer.m_lock, nullptr) != 0) {
        closeServerPipes();
        return ZUVPLUGIN_MUTEX_FAILED_ERR;
    }
    s_appPid = getpid();
    ZUVErr err = installChildHandler();
    // The server is forked before the read-back thread starts, so that a call
    // at the top of main forks a process with one thread.
    if (!err) err = forkServer();
    if (!err) err = zuvCSThreadPrv_initDetached(&g_CSTaskServer.m_readBackThread, nullptr, readBackMain);
    if (err) {
        if (s_serverPid > 0) kill((pid_t)s_serverPid, SIGKILL);
        return err;
    }
    static bool registered = false;
    if (!registered) registered = atexit(killServerAtExit) == 0;
    g_CSTaskServer.m_initialised = 1;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTaskServer_exec(ZUVCSTask *task, ZUVCSTaskCallback callback, void *userData) {
    if (!task) return ZUVPLUGIN_PARAM_ERR;
    if (!g_CSTaskServer.m_initialised) return ZUVPLUGIN_NINIT_ERR;
    ZUVErr err = zuvCSTaskPrv_checkStartable(task);
    if (err) return err;
    std::string request(1, (char)ZUVCS_TS_CMD_START);
    appendText(request, task->m_path);
    uint32_t count = 0;
    while (task->m_argv[count])
        ++count;
    request.append((const char *)&count, sizeof(count));
    for (uint32_t i = 0; i < count; ++i)
        appendText(request, task->m_argv[i]);
    request.append((const char *)&task->m_inheritedFdCount, sizeof(task->m_inheritedFdCount));
    if (task->m_inheritedFdCount)
        request.append((const char *)task->m_inheritedFds, task->m_inheritedFdCount * sizeof(int32_t));

    zuvCSTask_setASyncCallback(task, callback, userData);
    __atomic_store_n(&task->m_state, ZUVCS_TASK_RUNNING, __ATOMIC_RELEASE);
    ServerLock lock;
    if (serverEnded()) err = forkServer();
    if (!err) err = writeAll(fd(ZUVCS_TS_REQUEST_WRITE), request.data(), request.size());
    if (!err) {
        xplLinkList_appendElem(&g_CSTaskServer.m_running, &task->m_link);
        int32_t pid = 0;
        err = readAll(fd(ZUVCS_TS_PID_READ), &pid, sizeof(pid), Watch::server);
        task->m_pid = pid;
    }
    if (err) {
        // Nothing will report this task: it is left as not started, which free releases.
        xplLinkElem_unlink(&task->m_link);
        task->m_pid = 0;
        __atomic_store_n(&task->m_state, ZUVCS_TASK_NOT_STARTED, __ATOMIC_RELEASE);
    }
    return err;
}

ZUVErr zuvCSTaskServer_tasksRunning(uint32_t *outCount) {
    if (!outCount) return ZUVPLUGIN_PARAM_ERR;
    *outCount = 0;
    if (!g_CSTaskServer.m_initialised) return ZUVPLUGIN_NINIT_ERR;
    ServerLock lock;
    *outCount = g_CSTaskServer.m_running.m_count;
    return ZUVPLUGIN_NOERR;
}
