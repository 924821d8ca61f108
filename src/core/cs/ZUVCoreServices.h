// Host glue of ZUVCoreServices: the process-wide portable-layer set-up and
// the translation of portable-layer codes into ZUVErr codes.
#pragma once

#include "ZUVPlugInErrors.h"
#include "xplBase.h"
#include "xplCRC32.h"

ZUV_EXTERN_C_BEGIN

// The process-wide portable-layer record installed by zuvCS_initXPL.
ZUV_EXPORT extern xplGlobals g_xpl_globals;

// The process-wide CRC-32 table, built by zuvCS_initXPL.
ZUV_EXPORT extern xplCRC32Param g_crc_param;

// Installs the standard C-library memory and file callbacks and a timer
// callback that does nothing, then builds g_crc_param. Safe to call more than
// once.
ZUV_EXPORT ZUVErr zuvCS_initXPL(void);
ZUV_EXPORT void zuvCS_xplTimerCallback(uint32_t op, void *request);

ZUV_EXPORT ZUVErr zuvCS_xplErr2ZUVErr(xplErr err);

// The standard CRC-32 of the bytes with g_crc_param; ZUVPLUGIN_PARAM_ERR when
// the bytes or the out value are missing.
ZUV_EXPORT ZUVErr zuvCSUtils_calcCRC32(const void *bytes, size_t length, uint32_t *crc);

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
