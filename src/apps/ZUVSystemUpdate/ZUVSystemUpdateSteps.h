// The steps of a system update: removals, creations and copies inside the
// suite's folders under the system root, as the system checker plans them.
//
// The steps come as arguments: "remove <path>", "create <path>" and
// "copy <source> <destination folder>". Every path is absolute, holds no "."
// or ".." component and passes through no symbolic link below the system
// root; the paths acted on lie in one of the suite's folders ("Graphics/
// Quartz Composer Plug-Ins", "PreferencePanes", "Application Support/
// Quorvane", "Application Support/Blackmagic Design/Videohub" below the
// root), and a removal never takes one of those folders itself. All steps
// are checked before the first one runs; one refused step refuses the run.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zuv::systemupdate {

enum class StepKind { Remove, Create, Copy };

struct Step {
    StepKind kind;
    std::string path;   // removed, created, or the copy's source
    std::string folder; // the copy's destination folder
};

// Exit codes of the program (pkexec itself answers 126 and 127).
inline constexpr int kUpdated = 0;
inline constexpr int kStepFailed = 1;
inline constexpr int kRefused = 2;

// The arguments as steps; false with the reason for anything else.
bool parseSteps(const std::vector<std::string> &arguments, std::vector<Step> &steps, std::string &reason);

// Whether the step acts only on the suite's folders under the root.
bool stepAllowed(const Step &step, const std::string &systemRoot, std::string &reason);

// Runs the steps in order; folders it creates get mode 0755, and those in a
// suite folder (or being one) the owner (when owner is not -1). Copies take folders and regular files (mode
// 0644, or 0755 where anyone could run the source) and skip every other kind of entry. The first failing step
// ends the run with kStepFailed; the reason is written to standard error.
int runSteps(const std::vector<Step> &steps, const std::string &systemRoot, uid_t owner, gid_t group);

} // namespace zuv::systemupdate
