// A cooperative task list: tasks with a priority, flags and a hook; one call
// runs one pass over the list, calling the hook of every enabled task in
// priority order. No threads and no timing: the owner runs passes when it
// wants (once per frame, per idle tick ...), on one thread.
#pragma once

#include "core/xpl/xplContainer.h"

ZUV_EXTERN_C_BEGIN

enum {
    XPL_TASK_ENABLED = 0x1,
    XPL_TASK_RUNNING = 0x2,  // while its hook runs for a pass
    XPL_TASK_HAS_RUN = 0x100,
};

// Hook messages. Only the answer to XPL_TASK_MSG_RUN counts: 0 disables the
// task and ends the pass, 1 goes on, any other value goes on and becomes the
// pass's result.
enum {
    XPL_TASK_MSG_ATTACH = 0, // attached to a list, or the hook installed
    XPL_TASK_MSG_RUN = 1,
    XPL_TASK_MSG_DETACH = 2, // being detached, or the hook replaced
};

// A task of this priority goes to the front of its list.
#define XPL_TASK_PRIORITY_FIRST ((int32_t)0x8FFFFFFF)

typedef struct xplTask xplTask;
typedef int32_t (*xplTaskHook)(int32_t _message, xplTask *_task);

// The header of the owner's task record.
struct xplTask {
    xplLinkElem m_link;
    uint32_t m_flags;
    int32_t m_priority;
    xplTaskHook m_hook; // may be null
};

typedef struct xplTaskList {
    xplLinkList m_tasks; // in running order
    xplTask *m_current;  // the task whose hook runs, or ran last
    xplTask *m_stopped;  // the task that ended the last pass, null when it went through
    int32_t m_processing;
} xplTaskList;

ZUV_EXPORT xplTaskList *xplTaskList_init(xplTaskList *_list);
// Sends every task XPL_TASK_MSG_DETACH (first to last) and forgets them all.
ZUV_EXPORT void xplTaskList_free(xplTaskList *_list);
// One pass; 1 when no hook answered anything but 0 or 1, else the last such answer.
ZUV_EXPORT int32_t xplTaskList_process(xplTaskList *_list);
ZUV_EXPORT xplTask *xplTaskList_getTask(xplTaskList *_list, int32_t _index);
// Links a task that is in no list at the place its priority gives: after
// every task of higher priority, before those of equal or lower priority;
// priority 0, and a priority below the last task's, go to the end.
ZUV_EXPORT void xplTaskList_insertTask(xplTaskList *_list, xplTask *_task);

ZUV_EXPORT void xplTask_init(xplTaskList *_list, xplTask *_task);
ZUV_EXPORT void xplTask_free(xplTask *_task);
ZUV_EXPORT void xplTask_setSpec(xplTask *_task, int32_t _priority, uint32_t _flags, xplTaskHook _hook);
ZUV_EXPORT void xplTask_setPriority(xplTask *_task, int32_t _priority);
ZUV_EXPORT void xplTask_switchHook(xplTask *_task, xplTaskHook _hook);

ZUV_EXTERN_C_END
