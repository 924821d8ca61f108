// Child processes (zuvCSTask) and the task server (zuvCSTaskServer), the fork
// server through which the applications start their decoder and metadata
// processes.
//
// A task is started at most once: synchronously (zuvCSTask_launch: spawn and
// wait), asynchronously (zuvCSTask_launchAsync: spawned at once, waited for on
// a detached thread that calls the callback at the end) or through the task
// server (zuvCSTaskServer_exec: the server forks the child, a read-back thread
// of this process completes the task when the server reports the exit).
//
// Program paths must name the program: a path without a slash is refused
// (ZUVPLUGIN_INVALID_EXECUTABLE_ERR), never searched on PATH. Every descriptor
// opened here is close-on-exec, so a child inherits only its standard pipes and
// the descriptors its task names with zuvCSTask_setInheritedDescriptors.
#pragma once

#include "core/cs/ZUVCSPThread.h"
#include "core/plugin/ZUVPlugInErrors.h"
#include "core/xpl/xplContainer.h"

#include <pthread.h>
#include <sys/types.h>

ZUV_EXTERN_C_BEGIN

enum {
    ZUVCS_TASK_NOT_STARTED = 0, // an asynchronous or server start could not be made
    ZUVCS_TASK_CREATED = 1,
    ZUVCS_TASK_LAUNCHING = 2,   // synchronous launch in progress
    ZUVCS_TASK_RUNNING = 3,     // asynchronously or through the task server
    ZUVCS_TASK_FINISHED = 4,    // synchronous launch done
    ZUVCS_TASK_DONE = 5,        // asynchronous or server task done, or aborted by free
};

// How zuvCSTask_free treats a running task.
enum {
    ZUVCS_TASK_FREE_REFUSE = 0,
    ZUVCS_TASK_FREE_INTERRUPT = 1,
    ZUVCS_TASK_FREE_TERMINATE = 2,
    ZUVCS_TASK_FREE_TERMINATE_ALL = 3, // the child's descendants first, then the child
    ZUVCS_TASK_FREE_ABORT = 4,         // SIGABRT, without waiting for the launch thread
};

typedef struct ZUVCSTask ZUVCSTask;
typedef void (*ZUVCSTaskCallback)(ZUVCSTask *task, void *userData);

struct ZUVCSTask {
    xplLinkElem m_link;       // membership in the task server's running list
    char *m_path;             // executable path
    char **m_argv;            // copy of the path, copies of the arguments, null
    int32_t m_pid;            // the child's process id once started
    int32_t m_state;          // ZUVCS_TASK_*
    int32_t m_waitStatus;     // raw wait status (synchronous and asynchronous launches)
    int32_t m_exit;           // exit code; the raw wait status for task-server launches
    int32_t m_piped;          // standard input, output and error are pipes to this process
    ZUVCSThread m_thread;     // the thread of an asynchronous launch
    int32_t m_launchResult;   // result of the asynchronous launch
    ZUVCSTaskCallback m_callback;
    void *m_userData;
    int32_t m_stdinPipe[2];   // read end, write end; -1 when closed
    int32_t m_stdoutPipe[2];
    int32_t m_stderrPipe[2];
    char *m_stdoutFile;       // redirection of the child's standard output, or null
    char *m_stderrFile;
    // Kept by the library: a launch thread or the read-back thread holds the
    // record (1, 2 while it runs the callback), and the owner has let go of
    // it meanwhile (m_orphaned): the holder then releases it.
    int32_t m_busy;
    int32_t m_orphaned;
    // Descriptors this one child keeps across exec, under the same numbers.
    int32_t *m_inheritedFds;
    uint32_t m_inheritedFdCount;
};

ZUV_EXPORT ZUVErr zuvCSTask_create(ZUVCSTask **outTask, const char *path, const char *const *arguments);
ZUV_EXPORT ZUVErr zuvCSTask_free(ZUVCSTask *task, int32_t how);
ZUV_EXPORT ZUVErr zuvCSTask_setPipedIO(ZUVCSTask *task, int32_t piped);
ZUV_EXPORT ZUVErr zuvCSTask_setStdOutFile(ZUVCSTask *task, const char *path);
ZUV_EXPORT ZUVErr zuvCSTask_setStdErrFile(ZUVCSTask *task, const char *path);
// The descriptors (open in this process, and in the task server for a server
// start) that this task's child keeps under their numbers; every other one
// stays close-on-exec. Replaces an earlier list; a count of 0 clears it.
ZUV_EXPORT ZUVErr zuvCSTask_setInheritedDescriptors(ZUVCSTask *task, const int32_t *fds, uint32_t count);
ZUV_EXPORT ZUVErr zuvCSTask_setASyncCallback(ZUVCSTask *task, ZUVCSTaskCallback callback, void *userData);

ZUV_EXPORT ZUVErr zuvCSTask_launch(ZUVCSTask *task);
ZUV_EXPORT ZUVErr zuvCSTask_launchAsync(ZUVCSTask *task, ZUVCSTaskCallback callback, void *userData);
ZUV_EXPORT ZUVErr zuvCSTask_finishedAsync(ZUVCSTask *task, int32_t *outFinished, ZUVErr *outResult);

ZUV_EXPORT ZUVErr zuvCSTask_readOutput(ZUVCSTask *task, int32_t blocking, void *buffer, uint32_t size,
                                       uint32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSTask_readError(ZUVCSTask *task, int32_t blocking, void *buffer, uint32_t size,
                                      uint32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSTask_writeInput(ZUVCSTask *task, const void *bytes, uint32_t length, uint32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSTask_closePipedIO(ZUVCSTask *task);

ZUV_EXPORT ZUVErr zuvCSTask_signal(ZUVCSTask *task, int32_t signalNumber, int32_t *outResult);
ZUV_EXPORT ZUVErr zuvCSTask_interrupt(ZUVCSTask *task);
ZUV_EXPORT ZUVErr zuvCSTask_terminate(ZUVCSTask *task);
// write(2) to a pipe whose reader may have gone: that gives EPIPE instead of
// ending the process with SIGPIPE (held back for the write, then taken away).
ZUV_EXPORT ssize_t zuvCS_writeWithoutSigpipe(int fd, const void *bytes, size_t length);
ZUV_EXPORT ZUVErr zuvCSTask_killAllChildProcesses(ZUVCSTask *task);

// ---- the task server ---------------------------------------------------------

enum {
    ZUVCS_TS_REQUEST_READ = 0,
    ZUVCS_TS_REQUEST_WRITE = 1,
    ZUVCS_TS_PID_READ = 2,
    ZUVCS_TS_PID_WRITE = 3,
    ZUVCS_TS_EXIT_READ = 4,
    ZUVCS_TS_EXIT_WRITE = 5,
};

// Commands on the request pipe.
enum { ZUVCS_TS_CMD_START = 0, ZUVCS_TS_CMD_QUIT = 1 };

typedef struct ZUVCSTaskServer {
    int32_t m_fds[6];           // request, process-id and exit pipes (read end, write end)
    int32_t m_serverPid;        // the fork server's process id
    int32_t m_initialised;
    xplLinkList m_running;      // tasks started through the server and not yet reported
    pthread_mutex_t m_lock;     // guards the running list and the request pipe
    ZUVCSThread m_readBackThread;
} ZUVCSTaskServer;

ZUV_EXPORT extern ZUVCSTaskServer g_CSTaskServer;

// Forks the task server; call it at the top of main, before any other thread
// starts. Does nothing when already initialised.
ZUV_EXPORT ZUVErr zuvCSTaskServer_init(void);
ZUV_EXPORT ZUVErr zuvCSTaskServer_exec(ZUVCSTask *task, ZUVCSTaskCallback callback, void *userData);
ZUV_EXPORT ZUVErr zuvCSTaskServer_tasksRunning(uint32_t *outCount);
// Sends SIGTERM to every descendant of the process, deepest first.
ZUV_EXPORT ZUVErr zuvCSTaskServer_killAllChildProcesses(int32_t pid);

ZUV_EXTERN_C_END
