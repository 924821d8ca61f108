// What the task records and the task server share inside the library.
#pragma once

#include "core/cs/ZUVCSTask.h"

// Whether a task may be started: ZUVPLUGIN_WRONG_STATE_ERR unless it is in
// state 1, ZUVPLUGIN_INVALID_EXECUTABLE_ERR unless its path names (with a
// slash) a regular file this process may execute.
ZUVErr zuvCSTaskPrv_checkStartable(ZUVCSTask *task);

// Marks the task held by a launch thread or the read-back thread (under the
// completion lock, so that a concurrent free waits for it).
void zuvCSTaskPrv_hold(ZUVCSTask *task);

// Completes a task that the calling thread holds: state 5, then the callback
// (without any lock held). The record is released afterwards when its owner
// let go of it meanwhile; a callback may free it.
void zuvCSTaskPrv_finish(ZUVCSTask *task);

// Takes the task out of the task server's running list, so that its exit is
// no longer reported; true when it was there.
bool zuvCSTaskServerPrv_forget(ZUVCSTask *task);
