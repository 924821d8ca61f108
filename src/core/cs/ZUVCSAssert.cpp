/*
 * Prints the failed check, then returns an error instead of aborting.
 */
#include "ZUVCSAssert.h"

#include <cstdio>

ZUVErr zuvCSPrv_checkFailed(const char *text, const char *file, int line) {
    std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", text, file, line);
    return ZUVPLUGIN_PARAM_ERR;
}
