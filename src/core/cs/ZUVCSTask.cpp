// Task records: synchronous and asynchronous launches with posix_spawn and
// waitpid, piped standard streams, signals and release.
#include "core/cs/ZUVCSTaskPrv.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

// Guards the hand-over of a finished task between the thread that completes
// it and its owner (m_busy, m_orphaned, m_callback, the final state).
pthread_mutex_t s_completionLock = PTHREAD_MUTEX_INITIALIZER;
// The task whose callback runs on this thread; cleared when the callback frees it.
thread_local ZUVCSTask *t_delivering = nullptr;
// m_busy: a launch thread or the read-back thread holds the record, and
// while it runs the task's callback.
constexpr int32_t kHolding = 1;
constexpr int32_t kDelivering = 2;

struct CompletionLock {
    CompletionLock() { pthread_mutex_lock(&s_completionLock); }
    ~CompletionLock() { pthread_mutex_unlock(&s_completionLock); }
};

int32_t loadState(const ZUVCSTask *task) {
    return __atomic_load_n(&task->m_state, __ATOMIC_ACQUIRE);
}
void storeState(ZUVCSTask *task, int32_t state) {
    __atomic_store_n(&task->m_state, state, __ATOMIC_RELEASE);
}
bool isRunning(int32_t state) {
    return state == ZUVCS_TASK_LAUNCHING || state == ZUVCS_TASK_RUNNING;
}

void closeDescriptor(int32_t *fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

void closePipe(int32_t pipe[2]) {
    closeDescriptor(&pipe[0]);
    closeDescriptor(&pipe[1]);
}

char *copyText(const char *text) {
    if (!text) return nullptr;
    size_t size = strlen(text) + 1;
    char *copy = (char *)xpl_malloc(size);
    if (copy) memcpy(copy, text, size);
    return copy;
}

void releaseRecord(ZUVCSTask *task) {
    if (task->m_argv) {
        for (char **arg = task->m_argv; *arg; ++arg)
            xpl_free(*arg);
        xpl_free(task->m_argv);
    }
    xpl_free(task->m_path);
    xpl_free(task->m_stdoutFile);
    xpl_free(task->m_stderrFile);
    xpl_free(task->m_inheritedFds);
    closePipe(task->m_stdinPipe);
    closePipe(task->m_stdoutPipe);
    closePipe(task->m_stderrPipe);
    memset(task, 0, sizeof(*task));
    xpl_free(task);
}

// The holder is done with the record; a record its owner let go of meanwhile
// is released here.
void letGo(ZUVCSTask *task) {
    bool orphaned;
    {
        CompletionLock lock;
        task->m_busy = 0;
        orphaned = task->m_orphaned != 0;
    }
    if (orphaned) releaseRecord(task);
}

void sleepMilliseconds(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Creates the pipes of a piped task: input, and output and error where no
// redirection file replaces them. Close-on-exec; the child gets its ends
// through dup2, which clears the flag on the copy.
ZUVErr preparePipes(ZUVCSTask *task) {
    if (!task->m_piped) return ZUVPLUGIN_NOERR;
    bool ok = pipe2(task->m_stdinPipe, O_CLOEXEC) == 0;
    if (ok && !task->m_stdoutFile) ok = pipe2(task->m_stdoutPipe, O_CLOEXEC) == 0;
    if (ok && !task->m_stderrFile) ok = pipe2(task->m_stderrPipe, O_CLOEXEC) == 0;
    if (ok) return ZUVPLUGIN_NOERR;
    closePipe(task->m_stdinPipe);
    closePipe(task->m_stdoutPipe);
    closePipe(task->m_stderrPipe);
    return ZUVPLUGIN_PIPE_ERR;
}

// Starts the child. A failure to execute the program or to open a
// redirection file happens in the child and shows, as with fork and exec, as
// exit status 127: the task is then finished at once (m_pid stays 0).
ZUVErr spawnChild(ZUVCSTask *task) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return ZUVPLUGIN_FORK_ERR;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return ZUVPLUGIN_FORK_ERR;
    }
    if (task->m_piped) {
        posix_spawn_file_actions_adddup2(&actions, task->m_stdinPipe[0], STDIN_FILENO);
        if (task->m_stdoutPipe[1] >= 0)
            posix_spawn_file_actions_adddup2(&actions, task->m_stdoutPipe[1], STDOUT_FILENO);
        if (task->m_stderrPipe[1] >= 0)
            posix_spawn_file_actions_adddup2(&actions, task->m_stderrPipe[1], STDERR_FILENO);
    }
    // An existing file is truncated first: an old, longer file must not keep
    // its tail behind the new output.
    if (task->m_stdoutFile)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, task->m_stdoutFile,
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (task->m_stderrFile)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, task->m_stderrFile,
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A descriptor duplicated onto itself loses its close-on-exec flag in the child.
    for (uint32_t i = 0; i < task->m_inheritedFdCount; ++i)
        posix_spawn_file_actions_adddup2(&actions, task->m_inheritedFds[i], task->m_inheritedFds[i]);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, task->m_path, &actions, &attr, task->m_argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends belong to the child now.
    closeDescriptor(&task->m_stdinPipe[0]);
    closeDescriptor(&task->m_stdoutPipe[1]);
    closeDescriptor(&task->m_stderrPipe[1]);
    if (rc == 0) {
        task->m_pid = pid;
        return ZUVPLUGIN_NOERR;
    }
    if (rc == EAGAIN || rc == ENOMEM) return ZUVPLUGIN_FORK_ERR;
    task->m_pid = 0;
    task->m_waitStatus = 127 << 8;
    task->m_exit = 127;
    return ZUVPLUGIN_NOERR;
}

ZUVErr waitChild(ZUVCSTask *task) {
    if (task->m_pid <= 0) return ZUVPLUGIN_NOERR; // finished in spawnChild
    int status = 0;
    pid_t r;
    do
        r = waitpid(task->m_pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0) return ZUVPLUGIN_GENERIC_ERR; // reaped by someone else: no status to report
    task->m_waitStatus = status;
    task->m_exit = (status >> 8) & 0xFF;
    return ZUVPLUGIN_NOERR;
}

void *asyncLaunchMain(void *arg) {
    ZUVCSTask *task = (ZUVCSTask *)arg;
    zuvCSThread_setCurrentThreadName("ZUVCSTask");
    task->m_launchResult = (int32_t)waitChild(task);
    zuvCSTaskPrv_finish(task);
    return nullptr;
}

ZUVErr readPipe(ZUVCSTask *task, int32_t fd, int32_t blocking, void *buffer, uint32_t size,
                uint32_t *outCount) {
    if (!task || !buffer || !outCount) return ZUVPLUGIN_PARAM_ERR;
    *outCount = 0;
    if (!task->m_piped) return ZUVPLUGIN_WRONG_STATE_ERR;
    if (fd < 0) return ZUVPLUGIN_NOT_RUNNING_ERROR;
    if (!blocking) {
        struct pollfd p = {fd, POLLIN, 0};
        int r;
        do
            r = poll(&p, 1, 0);
        while (r < 0 && errno == EINTR);
        if (r < 0) return ZUVPLUGIN_FILE_READ_ERR;
        if (r == 0) return ZUVPLUGIN_NO_DATA;
    }
    ssize_t n;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return ZUVPLUGIN_RECEIVE_ERR;
    *outCount = (uint32_t)n;
    return ZUVPLUGIN_NOERR;
}

} // namespace

ssize_t zuvCS_writeWithoutSigpipe(int fd, const void *bytes, size_t length) {
    sigset_t pipeSet, oldSet, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    ssize_t n;
    do
        n = write(fd, bytes, length);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE && !wasPending) {
        const int saved = errno;
        struct timespec zero = {0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
        errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    return n;
}

// ---- library-internal -------------------------------------------------------

ZUVErr zuvCSTaskPrv_checkStartable(ZUVCSTask *task) {
    if (!task) return ZUVPLUGIN_PARAM_ERR;
    if (loadState(task) != ZUVCS_TASK_CREATED) return ZUVPLUGIN_WRONG_STATE_ERR;
    // The program is named by its path, never searched on PATH.
    const char *path = task->m_path;
    struct stat st;
    if (!path || !strchr(path, '/') || stat(path, &st) != 0 || !S_ISREG(st.st_mode) ||
        access(path, X_OK) != 0)
        return ZUVPLUGIN_INVALID_EXECUTABLE_ERR;
    return ZUVPLUGIN_NOERR;
}

void zuvCSTaskPrv_hold(ZUVCSTask *task) {
    CompletionLock lock;
    task->m_busy = kHolding;
}

void zuvCSTaskPrv_finish(ZUVCSTask *task) {
    ZUVCSTaskCallback callback;
    void *userData;
    {
        CompletionLock lock;
        if (task->m_orphaned) {
            callback = nullptr;
        } else {
            storeState(task, ZUVCS_TASK_DONE);
            callback = task->m_callback;
            userData = task->m_userData;
            if (callback) task->m_busy = kDelivering;
        }
    }
    if (callback) {
        ZUVCSTask *outer = t_delivering;
        t_delivering = task;
        callback(task, userData);
        const bool freed = t_delivering != task;
        t_delivering = outer;
        if (freed) return;
    }
    letGo(task);
}

// ---- records ------------------------------------------------------------------

ZUVErr zuvCSTask_create(ZUVCSTask **outTask, const char *path, const char *const *arguments) {
    if (!outTask || !path) return ZUVPLUGIN_PARAM_ERR;
    *outTask = nullptr;
    size_t count = 0;
    while (arguments && arguments[count])
        ++count;
    ZUVCSTask *task = (ZUVCSTask *)xpl_zeromalloc(sizeof(ZUVCSTask));
    if (!task) return ZUVPLUGIN_MEMALLOC_ERR;
    for (int32_t *fd : {&task->m_stdinPipe[0], &task->m_stdinPipe[1], &task->m_stdoutPipe[0],
                        &task->m_stdoutPipe[1], &task->m_stderrPipe[0], &task->m_stderrPipe[1]})
        *fd = -1;
    task->m_path = copyText(path);
    task->m_argv = (char **)xpl_zeromalloc((count + 2) * sizeof(char *));
    bool ok = task->m_path && task->m_argv;
    if (ok) ok = (task->m_argv[0] = copyText(path)) != nullptr;
    for (size_t i = 0; ok && i < count; ++i)
        ok = (task->m_argv[i + 1] = copyText(arguments[i])) != nullptr;
    if (!ok) {
        releaseRecord(task);
        return ZUVPLUGIN_MEMALLOC_ERR;
    }
    task->m_state = ZUVCS_TASK_CREATED;
    *outTask = task;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTask_setPipedIO(ZUVCSTask *task, int32_t piped) {
    if (!task) return ZUVPLUGIN_PARAM_ERR;
    if (isRunning(loadState(task))) return ZUVPLUGIN_TASK_RUNNING_ERR;
    task->m_piped = piped;
    return ZUVPLUGIN_NOERR;
}

static ZUVErr replaceText(char **field, const char *text) {
    char *copy = copyText(text);
    if (text && !copy) return ZUVPLUGIN_MEMALLOC_ERR;
    xpl_free(*field);
    *field = copy;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTask_setStdOutFile(ZUVCSTask *task, const char *path) {
    return task ? replaceText(&task->m_stdoutFile, path) : ZUVPLUGIN_PARAM_ERR;
}

ZUVErr zuvCSTask_setStdErrFile(ZUVCSTask *task, const char *path) {
    return task ? replaceText(&task->m_stderrFile, path) : ZUVPLUGIN_PARAM_ERR;
}

ZUVErr zuvCSTask_setInheritedDescriptors(ZUVCSTask *task, const int32_t *fds, uint32_t count) {
    if (!task || (count && !fds)) return ZUVPLUGIN_PARAM_ERR;
    if (isRunning(loadState(task))) return ZUVPLUGIN_TASK_RUNNING_ERR;
    for (uint32_t i = 0; i < count; ++i)
        if (fds[i] < 0) return ZUVPLUGIN_PARAM_ERR;
    int32_t *copy = nullptr;
    if (count) {
        copy = (int32_t *)xpl_malloc(count * sizeof(int32_t));
        if (!copy) return ZUVPLUGIN_MEMALLOC_ERR;
        memcpy(copy, fds, count * sizeof(int32_t));
    }
    xpl_free(task->m_inheritedFds);
    task->m_inheritedFds = copy;
    task->m_inheritedFdCount = count;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTask_setASyncCallback(ZUVCSTask *task, ZUVCSTaskCallback callback, void *userData) {
    if (!task) return ZUVPLUGIN_PARAM_ERR;
    CompletionLock lock;
    task->m_callback = callback;
    task->m_userData = userData;
    return ZUVPLUGIN_NOERR;
}

// ---- launches -------------------------------------------------------------------

ZUVErr zuvCSTask_launch(ZUVCSTask *task) {
    ZUVErr err = zuvCSTaskPrv_checkStartable(task);
    if (err) return err;
    zuvCSTaskPrv_hold(task);
    storeState(task, ZUVCS_TASK_LAUNCHING);
    err = preparePipes(task);
    if (!err) err = spawnChild(task);
    if (!err) err = waitChild(task);
    storeState(task, ZUVCS_TASK_FINISHED);
    letGo(task);
    return err;
}

ZUVErr zuvCSTask_launchAsync(ZUVCSTask *task, ZUVCSTaskCallback callback, void *userData) {
    ZUVErr err = zuvCSTaskPrv_checkStartable(task);
    if (err) return err;
    zuvCSTask_setASyncCallback(task, callback, userData);
    zuvCSTaskPrv_hold(task);
    storeState(task, ZUVCS_TASK_RUNNING);
    // The child is started here, so that its process id and pipes are there
    // when this call returns; the thread only waits for it.
    err = preparePipes(task);
    if (!err) err = spawnChild(task);
    if (!err) {
        // Once the thread runs, its callback may free the task: the task is
        // not touched after a successful start.
        err = zuvCSThreadPrv_initDetached(&task->m_thread, task, asyncLaunchMain);
        if (err && task->m_pid > 0) {
            kill(task->m_pid, SIGKILL);
            waitChild(task);
        }
    }
    if (err) {
        storeState(task, ZUVCS_TASK_NOT_STARTED);
        letGo(task);
    }
    return err;
}

ZUVErr zuvCSTask_finishedAsync(ZUVCSTask *task, int32_t *outFinished, ZUVErr *outResult) {
    if (!task || !outFinished || !outResult) return ZUVPLUGIN_PARAM_ERR;
    switch (loadState(task)) {
    case ZUVCS_TASK_RUNNING:
        *outFinished = 0;
        *outResult = 0;
        return ZUVPLUGIN_NOERR;
    case ZUVCS_TASK_DONE:
        *outFinished = 1;
        *outResult = (ZUVErr)task->m_launchResult;
        return ZUVPLUGIN_NOERR;
    default:
        return ZUVPLUGIN_WRONG_STATE_ERR;
    }
}

// ---- piped standard streams -------------------------------------------------------

ZUVErr zuvCSTask_readOutput(ZUVCSTask *task, int32_t blocking, void *buffer, uint32_t size,
                            uint32_t *outCount) {
    return readPipe(task, task ? task->m_stdoutPipe[0] : -1, blocking, buffer, size, outCount);
}

ZUVErr zuvCSTask_readError(ZUVCSTask *task, int32_t blocking, void *buffer, uint32_t size,
                           uint32_t *outCount) {
    return readPipe(task, task ? task->m_stderrPipe[0] : -1, blocking, buffer, size, outCount);
}

ZUVErr zuvCSTask_writeInput(ZUVCSTask *task, const void *bytes, uint32_t length, uint32_t *outCount) {
    if (!task || !outCount || (!bytes && length)) return ZUVPLUGIN_PARAM_ERR;
    *outCount = 0;
    if (!isRunning(loadState(task))) return ZUVPLUGIN_TASK_NOT_RUNNING_ERR;
    if (!task->m_piped) return ZUVPLUGIN_WRONG_STATE_ERR;
    if (task->m_stdinPipe[1] < 0) return ZUVPLUGIN_NOT_RUNNING_ERROR;
    ssize_t n = zuvCS_writeWithoutSigpipe(task->m_stdinPipe[1], bytes, length);
    if (n < 0) return ZUVPLUGIN_SEND_ERR;
    *outCount = (uint32_t)n;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTask_closePipedIO(ZUVCSTask *task) {
    if (!task) return ZUVPLUGIN_PARAM_ERR;
    if (task->m_piped) {
        closeDescriptor(&task->m_stdinPipe[1]);
        closeDescriptor(&task->m_stdoutPipe[0]);
        closeDescriptor(&task->m_stderrPipe[0]);
        task->m_piped = 0;
    }
    return ZUVPLUGIN_NOERR;
}

// ---- signals and release -------------------------------------------------------------

ZUVErr zuvCSTask_signal(ZUVCSTask *task, int32_t signalNumber, int32_t *outResult) {
    if (!task || !outResult) return ZUVPLUGIN_PARAM_ERR;
    // Without a process id (not yet, or no longer, known) kill would reach
    // this process's whole group.
    if (!isRunning(loadState(task)) || task->m_pid <= 0) return ZUVPLUGIN_TASK_NOT_RUNNING_ERR;
    *outResult = kill(task->m_pid, signalNumber);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTask_interrupt(ZUVCSTask *task) {
    int32_t result;
    return zuvCSTask_signal(task, SIGINT, &result);
}

ZUVErr zuvCSTask_terminate(ZUVCSTask *task) {
    int32_t result;
    return zuvCSTask_signal(task, SIGTERM, &result);
}

ZUVErr zuvCSTask_killAllChildProcesses(ZUVCSTask *task) {
    if (!task) return ZUVPLUGIN_PARAM_ERR;
    if (!isRunning(loadState(task)) || task->m_pid <= 0) return ZUVPLUGIN_TASK_NOT_RUNNING_ERR;
    return zuvCSTaskServer_killAllChildProcesses(task->m_pid);
}

ZUVErr zuvCSTask_free(ZUVCSTask *task, int32_t how) {
    if (!task) return ZUVPLUGIN_PARAM_ERR;
    const bool running = isRunning(loadState(task));
    if (running) {
        if (how == ZUVCS_TASK_FREE_REFUSE) return ZUVPLUGIN_TASK_RUNNING_ERR;
        if (how < 0 || how > ZUVCS_TASK_FREE_ABORT) return ZUVPLUGIN_PARAM_ERR;
    }
    const bool fromCallback = t_delivering == task;
    {
        CompletionLock lock;
        // A task its owner lets go of gets no callback. A callback already
        // running on another thread keeps the record until it returns (or
        // frees it itself).
        task->m_callback = nullptr;
        if (task->m_busy == kDelivering && !fromCallback) {
            task->m_orphaned = 1;
            return ZUVPLUGIN_NOERR;
        }
    }
    if (running) {
        zuvCSTask_closePipedIO(task);
        int32_t result;
        switch (how) {
        case ZUVCS_TASK_FREE_INTERRUPT:
            zuvCSTask_signal(task, SIGINT, &result);
            break;
        case ZUVCS_TASK_FREE_TERMINATE:
            zuvCSTask_signal(task, SIGTERM, &result);
            break;
        case ZUVCS_TASK_FREE_TERMINATE_ALL:
            zuvCSTask_killAllChildProcesses(task);
            zuvCSTask_signal(task, SIGTERM, &result);
            break;
        case ZUVCS_TASK_FREE_ABORT:
            zuvCSTask_signal(task, SIGABRT, &result);
            storeState(task, ZUVCS_TASK_DONE);
            break;
        }
    }
    // A task the server still runs is no longer reported: the owner is done with it.
    zuvCSTaskServerPrv_forget(task);
    // Wait until a launch thread or the read-back thread is done with the
    // record; after an abort the holder releases it instead.
    for (;;) {
        {
            CompletionLock lock;
            if (!task->m_busy || fromCallback) break;
            if (running && how == ZUVCS_TASK_FREE_ABORT) {
                task->m_orphaned = 1;
                return ZUVPLUGIN_NOERR;
            }
        }
        sleepMilliseconds(1);
    }
    if (fromCallback) t_delivering = nullptr;
    releaseRecord(task);
    return ZUVPLUGIN_NOERR;
}
