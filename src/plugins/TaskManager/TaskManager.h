// What hosts of the "TaskManager" plug-in pass and receive: its selectors and
// their parameter records.
//
// 'ltsk' on any instance starts a program (by its path, without a shell) and
// answers a task handle: a new instance of the plug-in that stands for the
// task, owned by the caller, who frees it with the engine's
// ZUVPlugInEngine_freePlugInInstance. A task handle answers 'gpid' with the
// process id (0 before the start and once the process has ended) and 'seff'
// by ending the process with the force asked for. Freeing a handle ends
// nothing: a process still running is waited for in the background and its
// record released when it ends.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kTaskManagerLaunchTask = ZUV_FOURCC('l', 't', 's', 'k'),
    kTaskManagerSetEndForce = ZUV_FOURCC('s', 'e', 'f', 'f'),
    kTaskManagerGetProcessID = ZUV_FOURCC('g', 'p', 'i', 'd'),
};

// 'seff' forces: 0 lets the process end by itself; the others signal it, each
// harder than the one before.
enum : int32_t {
    kTaskEndByItself = 0,
    kTaskEndInterrupt = 1,     // SIGINT
    kTaskEndTerminate = 2,     // SIGTERM
    kTaskEndTerminateAll = 3,  // SIGTERM to its descendants, deepest first, then to it
    kTaskEndAbort = 4,         // SIGABRT
    kTaskEndKill = 5,          // SIGKILL
};

#pragma pack(push, 1)
struct TaskManagerLaunchParams {
    const char *m_path;             // the program, by a path that holds a "/"
    const char *const *m_arguments; // m_argumentCount arguments after the program (may be null for none)
    int32_t m_argumentCount;
    int32_t m_singleInstance;       // 1: a running task of the same path is reused
    ZUVPlugInEntry *m_task;         // out: the task handle, null when nothing was launched
};
struct TaskManagerEndForceParams {
    int32_t m_force;
    int32_t m_reserved[2];
};
struct TaskManagerProcessIDParams {
    int32_t m_pid; // out
};
#pragma pack(pop)

// The locals: the task a handle stands for (null on an instance that launched nothing).
struct TaskManagerTask;
struct TaskManagerLocals {
    TaskManagerTask *m_task;
};

static_assert(sizeof(TaskManagerLaunchParams) == 32 && offsetof(TaskManagerLaunchParams, m_task) == 24);
static_assert(sizeof(TaskManagerEndForceParams) == 12 && sizeof(TaskManagerProcessIDParams) == 4);
static_assert(sizeof(TaskManagerLocals) == 8);
