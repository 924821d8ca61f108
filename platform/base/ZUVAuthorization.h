// ZUVAuthorization: the system's administrator right for the lock of a
// preferences window. The superuser has it at once; any other user is asked
// through polkit: "pkcheck" (the first on PATH) checks the action
// "org.freedesktop.policykit.exec" for this process and may ask for a
// password. No shell is involved.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>

class ZUV_EXPORT ZUVAuthorization {
  public:
    static constexpr const char *kAdministratorAction = "org.freedesktop.policykit.exec";

    // Whether this process has the administrator right now; false with the reason in *error.
    static bool obtainAdministratorRight(std::string *error = nullptr);
};
