// Host glue of ZUVCoreServices: the process-wide portable-layer set-up and
// the translation of portable-layer codes into ZUVErr codes.
#pragma once

#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInErrors.h"
#include "core/xpl/xplBase.h"
#include "core/xpl/xplCRC32.h"

ZUV_EXTERN_C_BEGIN

// The process-wide portable-layer record installed by zuvCS_initXPL.
ZUV_EXPORT extern xplGlobals g_xpl_globals;

// The process-wide CRC-32 table, built by zuvCS_initXPL.
ZUV_EXPORT extern xplCRC32Param g_crc_param;

// The host's name (at most 63 characters): the system-log sender and the
// name of the log folder and log files.
ZUV_EXPORT extern char g_app_name[64];
// The flags the host was set up with (kZUVHostFlag..., ZUVCSLog.h).
ZUV_EXPORT extern uint32_t g_log_flags;
// The process-wide plug-in engine.
ZUV_EXPORT extern ZUVPlugInEngine g_plugin_engine;

// Copies the name into g_app_name, cut to 63 characters; a null name clears it.
ZUV_EXPORT void zuvCSPrv_setAppName(const char *name);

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
ZUV_EXPORT uint64_t zuvCSPrv_hostTicks(void);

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
