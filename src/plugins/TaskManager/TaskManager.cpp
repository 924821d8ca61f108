// The "TaskManager" bundle: starts programs as child processes through the
// core's tasks (zuvCSTask), hands out one plug-in instance per task, and
// answers its process id and ends it on request.
//
// A task lives as long as its holders: the handles that stand for it and,
// while its process runs, the thread that waits for the process. The last
// holder releases the task record; a handle freed while its process still
// runs leaves the record to that thread. That thread calls back into this
// bundle whenever the process ends, so the bundle stays loaded once it has
// started a task.
#include "plugins/TaskManager/TaskManager.h"

#include "core/cs/ZUVCSTask.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <algorithm>
#include <csignal>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

using namespace zuv::plugin;

struct TaskManagerTask {
    std::mutex mutex;          // guards the fields below
    ZUVCSTask *record = nullptr;
    std::string path;
    bool ended = false;        // the process has ended (or was never started)
    int holders = 0;
};

namespace {

// The tasks whose processes run, for the single-instance launch.
class RunningTasks {
  public:
    void add(TaskManagerTask *task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(task);
    }
    void remove(TaskManagerTask *task) {
        std::lock_guard lock(mutex_);
        tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
    }
    // A running task of the path with one more holder, or null.
    TaskManagerTask *holdRunning(const std::string &path) {
        std::lock_guard lock(mutex_);
        for (TaskManagerTask *task : tasks_) {
            std::lock_guard hold(task->mutex);
            if (task->path == path && !task->ended) {
                ++task->holders;
                return task;
            }
        }
        return nullptr;
    }

  private:
    std::mutex mutex_;
    std::vector<TaskManagerTask *> tasks_;
};

RunningTasks &runningTasks() {
    static auto *tasks = new RunningTasks; // the waiting threads may outlive every static
    return *tasks;
}

// Drops one holder; the last one releases the task record.
void release(TaskManagerTask *task) {
    bool last;
    {
        std::lock_guard lock(task->mutex);
        last = --task->holders == 0;
    }
    if (!last) return;
    if (task->record) zuvCSTask_free(task->record, ZUVCS_TASK_FREE_REFUSE); // it has ended: nothing is signalled
    delete task;
}

// On the thread that waited for the process, once it has ended.
void onTaskEnded(ZUVCSTask *, void *user) {
    auto *task = static_cast<TaskManagerTask *>(user);
    runningTasks().remove(task);
    {
        std::lock_guard lock(task->mutex);
        task->ended = true;
    }
    release(task);
}

// The threads waiting for processes call back into this bundle at any time:
// it is never unloaded once it has started a task.
void keepLoaded() {
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&onTaskEnded), &info) && info.dli_fname)
            dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

TaskManagerLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<TaskManagerLocals>(entry);
}

// Starts the program; a task with two holders (the new handle and the waiting thread).
ZUVErr start(const TaskManagerLaunchParams &p, TaskManagerTask **outTask) {
    std::vector<const char *> arguments;
    for (int32_t i = 0; i < p.m_argumentCount; ++i) {
        if (!p.m_arguments[i]) return ZUVPLUGIN_PARAM_ERR;
        arguments.push_back(p.m_arguments[i]);
    }
    arguments.push_back(nullptr);
    ZUVCSTask *record = nullptr;
    ZUVErr err = zuvCSTask_create(&record, p.m_path, arguments.data());
    if (err != ZUVPLUGIN_NOERR) return err;
    auto *task = new TaskManagerTask;
    task->record = record;
    task->path = p.m_path;
    task->holders = 2;
    keepLoaded();
    runningTasks().add(task);
    err = zuvCSTask_launchAsync(record, onTaskEnded, task);
    if (err != ZUVPLUGIN_NOERR) {
        runningTasks().remove(task);
        zuvCSTask_free(record, ZUVCS_TASK_FREE_REFUSE);
        delete task;
        return err;
    }
    *outTask = task;
    return ZUVPLUGIN_NOERR;
}

ZUVErr launchTask(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    auto p = readParam<TaskManagerLaunchParams>(params, 0);
    p.m_task = nullptr;
    writeParam(params, 0, p);
    if (!entry || !p.m_path || p.m_argumentCount < 0 || (p.m_argumentCount > 0 && !p.m_arguments))
        return ZUVPLUGIN_PARAM_ERR;
    TaskManagerTask *task = p.m_singleInstance ? runningTasks().holdRunning(p.m_path) : nullptr;
    if (!task) {
        const ZUVErr err = start(p, &task);
        if (err != ZUVPLUGIN_NOERR) return err;
    }
    ZUVPlugInEntry *handle = nullptr;
    const ZUVErr err = ZUVPlugInEngine_createPlugInInstance(entry->m_engine, entry->m_master ? entry->m_master : entry,
                                                            &handle);
    if (err != ZUVPLUGIN_NOERR || !localsOf(handle)) {
        // nobody could end it: it goes now
        {
            std::lock_guard lock(task->mutex);
            int32_t result;
            if (!task->ended) zuvCSTask_signal(task->record, SIGKILL, &result);
        }
        release(task);
        return err != ZUVPLUGIN_NOERR ? err : ZUVPLUGIN_MEMALLOC_ERR;
    }
    localsOf(handle)->m_task = task;
    p.m_task = handle;
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr setEndForce(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const int32_t force = readParam<TaskManagerEndForceParams>(params, 0).m_force;
    if (force < kTaskEndByItself || force > kTaskEndKill) return ZUVPLUGIN_PARAM_ERR;
    TaskManagerLocals *l = localsOf(entry);
    if (!l || !l->m_task || force == kTaskEndByItself) return ZUVPLUGIN_NOERR;
    TaskManagerTask *task = l->m_task;
    std::lock_guard lock(task->mutex);
    if (task->ended) return ZUVPLUGIN_NOERR;
    // Always through the task's own record: a process that has ended is never signalled.
    int32_t result = 0;
    switch (force) {
    case kTaskEndInterrupt: return zuvCSTask_signal(task->record, SIGINT, &result);
    case kTaskEndTerminate: return zuvCSTask_signal(task->record, SIGTERM, &result);
    case kTaskEndTerminateAll:
        zuvCSTask_killAllChildProcesses(task->record);
        return zuvCSTask_signal(task->record, SIGTERM, &result);
    case kTaskEndAbort: return zuvCSTask_signal(task->record, SIGABRT, &result);
    default: return zuvCSTask_signal(task->record, SIGKILL, &result);
    }
}

ZUVErr getProcessID(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    int32_t pid = 0;
    if (TaskManagerLocals *l = localsOf(entry); l && l->m_task) {
        std::lock_guard lock(l->m_task->mutex);
        if (!l->m_task->ended) pid = l->m_task->record->m_pid;
    }
    writeParam(params, 0, TaskManagerProcessIDParams{pid});
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    TaskManagerLocals *l = localsOf(entry);
    if (l && l->m_task) {
        release(l->m_task);
        l->m_task = nullptr;
    }
    return ZUVPLUGIN_NOERR;
}

#define PARAM ZUVPLUGIN_PARAM
#define FOURCC ZUV_FOURCC

ZUVPlugInParamDesc launchTaskParams[] = {
    PARAM(FOURCC('p', 'a', 't', 'h'), "m_path", kZUVPlugInVarString, 8, 0, "path of the program"),
    PARAM(FOURCC('a', 'r', 'g', 'v'), "m_arguments", kZUVPlugInVarPointer, 8, 0, "arguments after the program"),
    PARAM(FOURCC('a', 'r', 'g', 'c'), "m_argumentCount", kZUVPlugInVarInt32, 4, 0, "number of arguments"),
    PARAM(FOURCC('s', 'i', 'g', 'l'), "m_singleInstance", kZUVPlugInVarBool, 4, 0,
          "reuse a running task of the same program"),
    PARAM(FOURCC('t', 'a', 's', 'k'), "m_task", kZUVPlugInVarPlugIn, 8, 3, "the task, freed by the caller"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setEndForceParams[] = {
    PARAM(FOURCC('f', 'o', 'r', 'c'), "m_force", kZUVPlugInVarInt32, 4, 0,
          "0 lets the process end by itself; 1 to 5 end it ever harder, 5 kills it"),
    PARAM(FOURCC('r', 's', 'v', '1'), "m_reserved1", kZUVPlugInVarInt32, 4, 0, "0"),
    PARAM(FOURCC('r', 's', 'v', '2'), "m_reserved2", kZUVPlugInVarInt32, 4, 0, "0"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc getProcessIDParams[] = {
    PARAM(FOURCC('p', 'i', 'd', ' '), "m_pid", kZUVPlugInVarInt32, 4, 1, "process id, 0 while there is none"),
    ZUVPLUGIN_PARAMS_END,
};

const Route kRoutes[] = {
    {kTaskManagerLaunchTask, launchTask},
    {kTaskManagerSetEndForce, setEndForce},
    {kTaskManagerGetProcessID, getProcessID},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('P', 'L', 'U', 'G'),
    ZUV_FOURCC('T', 'A', 'S', 'K'),
    0,
    0,
    sizeof(TaskManagerLocals),
    {0},
    "TaskManager",
    "starts programs as tasks and ends them",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kTaskManagerLaunchTask, "launchTask", launchTaskParams, TaskManagerLaunchParams,
                  "start a program; answers its task"),
    ZUVPLUGIN_ROW(kTaskManagerSetEndForce, "setEndForce", setEndForceParams, TaskManagerEndForceParams,
                  "end the task's process"),
    ZUVPLUGIN_ROW(kTaskManagerGetProcessID, "getProcessID", getProcessIDParams, TaskManagerProcessIDParams,
                  "the task's process id"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
