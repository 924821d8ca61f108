/*
 * Runs hooks from a linked list kept in priority order. The link is part of the task record, so
 * the owner must keep a record alive for as long as it is linked. Attaching, and changing the
 * priority of a linked task, both go through one insertion routine; a pass then follows the links
 * from first to last. Hooks are called in the middle of these operations, so the order of linking
 * and messaging decides what a hook finds.
 */
#include "core/xpl/xplTask.h"

#include <string.h>

namespace {

// Every element of an m_tasks list must be the m_link of an xplTask, or this subtraction gives a
// wrong address.
xplTask *taskOf(xplLinkElem *_elem) { return (xplTask *)((char *)_elem - offsetof(xplTask, m_link)); }

void sendMessage(xplTask *_task, int32_t _message)
{
    if (_task->m_hook)
        _task->m_hook(_message, _task);
}

} // namespace

xplTaskList *xplTaskList_init(xplTaskList *_list)
{
    XPL_ASSERT(_list);
    memset(_list, 0, sizeof(*_list));
    return _list;
}

void xplTaskList_free(xplTaskList *_list)
{
    XPL_ASSERT(_list);
    for (xplLinkElem *elem = _list->m_tasks.m_next; elem;) {
        xplTask *task = taskOf(elem);
        sendMessage(task, XPL_TASK_MSG_DETACH);
        elem = elem->m_next;
        // Forgotten rather than unlinked one by one; its link no longer names the list.
        memset(&task->m_link, 0, sizeof(task->m_link));
    }
    memset(_list, 0, sizeof(*_list));
}

int32_t xplTaskList_process(xplTaskList *_list)
{
    XPL_ASSERT(_list);
    int32_t result = 1;
    _list->m_processing = 1;
    _list->m_stopped = nullptr;
    for (xplLinkElem *elem = _list->m_tasks.m_next; elem;) {
        xplTask *task = taskOf(elem);
        if (!(task->m_flags & XPL_TASK_ENABLED) || !task->m_hook) {
            elem = elem->m_next;
            continue;
        }
        _list->m_current = task;
        task->m_flags |= XPL_TASK_RUNNING;
        // The record must outlive this call, whatever the hook answers, because its flags are
        // written next. Answers of 1, 7 and 0 from three tasks give the result 7, with the third
        // task disabled and held in m_stopped.
        const int32_t answer = task->m_hook(XPL_TASK_MSG_RUN, task);
        task->m_flags = (task->m_flags & ~(uint32_t)XPL_TASK_RUNNING) | XPL_TASK_HAS_RUN;
        if (answer == 0) {
            task->m_flags &= ~(uint32_t)XPL_TASK_ENABLED;
            _list->m_stopped = task;
            break;
        }
        if (answer != 1)
            result = answer;
        // Read after the hook, which may have changed the list behind its task.
        if (task->m_link.m_list != &_list->m_tasks)
            break;
        // A hook that changed its own priority goes on from the new place, so tasks in between may
        // be skipped or run again.
        elem = task->m_link.m_next;
    }
    _list->m_processing = 0;
    return result;
}

xplTask *xplTaskList_getTask(xplTaskList *_list, int32_t _index)
{
    XPL_ASSERT(_list);
    xplLinkElem *elem = xplLinkList_getElem(&_list->m_tasks, _index);
    return elem ? taskOf(elem) : nullptr;
}

void xplTaskList_insertTask(xplTaskList *_list, xplTask *_task)
{
    XPL_ASSERT(_list);
    XPL_ASSERT(_task);
    xplLinkList *tasks = &_list->m_tasks;
    const int32_t priority = _task->m_priority;
    // Tested first, because this constant is negative as an int32_t and the comparisons below
    // would rank it low.
    if (priority == XPL_TASK_PRIORITY_FIRST) {
        xplLinkList_prependElem(tasks, &_task->m_link);
        return;
    }
    // With 30, 20, 10 in the list, a new 20 goes before the old 20; a new 5 is below the last task
    // and is appended without a scan.
    if (priority != 0 && tasks->m_prev && priority >= taskOf(tasks->m_prev)->m_priority) {
        for (xplLinkElem *elem = tasks->m_next; elem; elem = elem->m_next) {
            if (taskOf(elem)->m_priority <= priority) {
                xplLinkList_insertElemBefore(&_task->m_link, elem);
                return;
            }
        }
    }
    xplLinkList_appendElem(tasks, &_task->m_link);
}

void xplTask_init(xplTaskList *_list, xplTask *_task)
{
    XPL_ASSERT(_list);
    XPL_ASSERT(_task);
    xplLinkElem_unlink(&_task->m_link);
    xplTaskList_insertTask(_list, _task);
    // Sent after linking, whereas xplTask_free sends DETACH before unlinking, so the hook finds
    // its task in the list both times.
    sendMessage(_task, XPL_TASK_MSG_ATTACH);
}

void xplTask_free(xplTask *_task)
{
    XPL_ASSERT(_task);
    sendMessage(_task, XPL_TASK_MSG_DETACH);
    xplLinkElem_unlink(&_task->m_link);
}

void xplTask_setSpec(xplTask *_task, int32_t _priority, uint32_t _flags, xplTaskHook _hook)
{
    XPL_ASSERT(_task);
    // Replaces all flag bits and the hook without any message; xplTask_switchHook is the way to
    // change a hook with DETACH and ATTACH.
    _task->m_flags = _flags;
    _task->m_hook = _hook;
    xplTask_setPriority(_task, _priority);
}

void xplTask_setPriority(xplTask *_task, int32_t _priority)
{
    XPL_ASSERT(_task);
    if (_task->m_priority == _priority)
        return;
    _task->m_priority = _priority;
    if (xplLinkList *tasks = _task->m_link.m_list) {
        xplLinkElem_unlink(&_task->m_link);
        xplTaskList_insertTask((xplTaskList *)((char *)tasks - offsetof(xplTaskList, m_tasks)), _task);
    }
}

void xplTask_switchHook(xplTask *_task, xplTaskHook _hook)
{
    XPL_ASSERT(_task);
    sendMessage(_task, XPL_TASK_MSG_DETACH);
    _task->m_hook = _hook;
    sendMessage(_task, XPL_TASK_MSG_ATTACH);
}
