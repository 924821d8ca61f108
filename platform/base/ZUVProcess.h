// Starting programs that outlive their starter, with no signal blocked and
// the starter's environment: in a session of their own, in the starter's
// session and process group, where whoever ends that group ends them too, or
// as the leader of a process group of their own that the starter ends.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace zuv {

// Starts the executable with the arguments (the first is the program's own
// name) in a session of its own; its process id, or -1 with the reason. With
// an output file, the program's standard output and error are appended to it
// (made when missing).
ZUV_EXPORT pid_t spawnDetached(const std::string &executable, const std::vector<std::string> &arguments,
                               std::string *error = nullptr, const std::string &outputFile = std::string());

// The same in the starter's own session and process group, with every signal
// at its default action.
ZUV_EXPORT pid_t spawnInProcessGroup(const std::string &executable, const std::vector<std::string> &arguments,
                                     std::string *error = nullptr, const std::string &outputFile = std::string());

// Runs the executable with the arguments in the starter's session and process
// group and waits for its end; its exit status, or -1 with the reason when it
// could not start or was ended by a signal. A name without "/" is looked up
// on PATH. No shell is involved.
ZUV_EXPORT int runToCompletion(const std::string &executable, const std::vector<std::string> &arguments,
                               std::string *error = nullptr);

// Starts the executable with the arguments as the leader of a new process
// group (its group id is its process id), every signal at its default action,
// in the working directory (the starter's own stays as it is). No shell is
// involved. Its process id, or -1 with the reason.
ZUV_EXPORT pid_t spawnProcessGroup(const std::string &executable, const std::vector<std::string> &arguments,
                                   const std::string &workingDirectory, std::string *error = nullptr);

// Runs the program (words[0], looked up on PATH) with the other words as its
// arguments and waits for it, without a shell: its exit status, 128 + the
// signal that ended it, or -1 with the reason when it could not be started.
ZUV_EXPORT int runProgram(const std::vector<std::string> &words, std::string *error = nullptr);
// Its two halves: the program started (as runProgram starts it), its process
// id or -1 with the reason; and the wait for a started child's end, its exit
// status or 128 + the signal that ended it (-1 for no child).
ZUV_EXPORT pid_t startProgram(const std::vector<std::string> &words, std::string *error = nullptr);
ZUV_EXPORT int waitForProgram(pid_t child);

// Ends the process group led by leader: SIGTERM to the group, then, when the
// leader has not ended within the grace time, SIGKILL to the group; the
// leader is reaped. Members that outlive their leader get the same signals.
ZUV_EXPORT void endProcessGroup(pid_t leader, double graceSeconds = 2.0);

} // namespace zuv
