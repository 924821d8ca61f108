// ZUVSystemUpdate: makes the system checker's planned changes to the suite's
// machine-wide folders. The checker runs it through pkexec (one administrator
// authorization for all steps), or directly when the user can write the
// system root. It starts no shell and takes no root from its caller: under
// pkexec the system root is the machine's own.
//
// Usage: ZUVSystemUpdate (remove <path> | create <path> | copy <source> <folder>)...
#include "platform/base/ZUVFolders.h"
#include "apps/ZUVSystemUpdate/ZUVSystemUpdateSteps.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <vector>

using namespace zuv::systemupdate;

int main(int argc, char **argv) {
    const char *authorizingUser = std::getenv("PKEXEC_UID");
    uid_t owner = uid_t(-1);
    gid_t group = gid_t(-1);
    if (authorizingUser) {
        ::unsetenv("ZUV_SYSTEM_ROOT"); // pkexec clears it too; the machine's root, whatever the caller says
        char *end = nullptr;
        const unsigned long uid = std::strtoul(authorizingUser, &end, 10);
        const passwd *user = end && *end == '\0' ? ::getpwuid(uid_t(uid)) : nullptr;
        if (!user) {
            std::fprintf(stderr, "ZUVSystemUpdate: unknown authorizing user %s\n", authorizingUser);
            return kRefused;
        }
        owner = user->pw_uid;
        group = user->pw_gid;
    }
    const std::string root = zuv::folders::systemRoot();

    std::vector<Step> steps;
    std::string reason;
    bool allowed = parseSteps(std::vector<std::string>(argv + 1, argv + argc), steps, reason);
    for (const Step &step : steps)
        allowed = allowed && stepAllowed(step, root, reason);
    if (!allowed) {
        std::fprintf(stderr, "ZUVSystemUpdate: refused: %s\n", reason.c_str());
        return kRefused;
    }
    return runSteps(steps, root, owner, group);
}
