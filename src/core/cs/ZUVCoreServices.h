// Host glue of ZUVCoreServices: the process-wide portable-layer set-up and
// the translation of portable-layer codes into ZUVErr codes.
#pragma once

#include "ZUVPlugInErrors.h"
#include "xplBase.h"

ZUV_EXTERN_C_BEGIN

// The process-wide portable-layer record installed by zuvCS_initXPL.
ZUV_EXPORT extern xplGlobals g_xpl_globals;

// Installs the standard C-library memory and file callbacks and a timer
// callback that does nothing. Safe to call more than once.
ZUV_EXPORT ZUVErr zuvCS_initXPL(void);
ZUV_EXPORT void zuvCS_xplTimerCallback(uint32_t op, void *request);

ZUV_EXPORT ZUVErr zuvCS_xplErr2ZUVErr(xplErr err);

// The host's tick clock: the monotonic clock in nanoseconds.
uint64_t zuvCSPrv_hostTicks(void);

ZUV_EXTERN_C_END

// A caller error the record functions guard against (a null record, a record
// without its handle): stops with the text where assertions are compiled in,
// otherwise the calling function returns ZUVPLUGIN_PARAM_ERR.
#ifdef NDEBUG
#define ZUVCS_REQUIRE(expr)                                                                                      \
    do {                                                                                                         \
        if (!(expr)) return ZUVPLUGIN_PARAM_ERR;                                                                 \
    } while (0)
#else
#define ZUVCS_REQUIRE(expr)                                                                                      \
    do {                                                                                                         \
        if (!(expr)) xplAssertFailed(#expr, __FILE__, __LINE__);                                                 \
    } while (0)
#endif
