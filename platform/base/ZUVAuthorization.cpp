/*
 * Grants the right at once to effective user 0 and otherwise only when pkcheck exits with 0; a
 * positive status writes the refusal text, any other leaves *error to runProgram.
 */
#include "platform/base/ZUVAuthorization.h"

#include "platform/base/ZUVProcess.h"

#include <unistd.h>

bool ZUVAuthorization::obtainAdministratorRight(std::string *error) {
    if (geteuid() == 0) return true;
    const int status = zuv::runProgram({"pkcheck", "--action-id", kAdministratorAction, "--process",
                                        std::to_string(getpid()), "--allow-user-interaction"},
                                       error);
    if (status == 0) return true;
    if (error && status > 0) *error = "pkcheck refused the administrator right (status " + std::to_string(status) + ")";
    return false;
}
