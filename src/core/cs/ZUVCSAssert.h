// Checks of the core services' required arguments. A failed check names the
// expression on the standard error stream and makes the function return
// ZUVPLUGIN_PARAM_ERR, so that a caller's mistake cannot stop a playout
// process.
#pragma once

#include "ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN
// Writes the failed check and returns ZUVPLUGIN_PARAM_ERR.
ZUVErr zuvCSPrv_checkFailed(const char *text, const char *file, int line);
ZUV_EXTERN_C_END

#define ZUV_CS_REQUIRE(expr)                                                                                    \
    do {                                                                                                        \
        if (!(expr)) return zuvCSPrv_checkFailed(#expr, __FILE__, __LINE__);                                    \
    } while (0)
