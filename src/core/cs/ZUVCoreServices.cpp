/*
 * Holds the process-wide state the host code shares, and the small helpers that fill and read it.
 * zuvCS_initXPL comes before zuvCSUtils_calcCRC32, which works from the table built there.
 */
#include "core/cs/ZUVCoreServices.h"

#include <cstring>
#include <time.h>

xplGlobals g_xpl_globals = {nullptr, nullptr, nullptr};
xplCRC32Param g_crc_param = {};
char g_app_name[64] = {0};
uint32_t g_log_flags = 0;
ZUVPlugInEngine g_plugin_engine = {};

void zuvCSPrv_setAppName(const char *name) {
    std::memset(g_app_name, 0, sizeof g_app_name);
    // Byte 63 is never copied over, so the zero from the memset always ends the text.
    if (name) std::strncpy(g_app_name, name, sizeof g_app_name - 1);
}

void zuvCS_xplTimerCallback(uint32_t, void *) {}

ZUVErr zuvCS_initXPL(void) {
    xplInit(&g_xpl_globals, xpl_stdclib_mem_callback, xpl_stdclib_file_callback, zuvCS_xplTimerCallback);
    xplInitCRC32Table(&g_crc_param);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCS_xplErr2ZUVErr(xplErr err) {
    switch (err) {
    case XPL_NOERR: return ZUVPLUGIN_NOERR;
    case XPL_PARAM_ERR: return ZUVPLUGIN_PARAM_ERR;
    case XPL_LOCKED_ERR: return ZUVPLUGIN_LOCK_ERR;
    case XPL_MEMALLOC_ERR: return ZUVPLUGIN_MEMALLOC_ERR;
    default: return ZUVPLUGIN_UNKNOWN_ERR;
    }
}

ZUVErr zuvCSUtils_calcCRC32(const void *bytes, size_t length, uint32_t *crc) {
    if (!bytes || !crc) return ZUVPLUGIN_PARAM_ERR;
    *crc = xplCalcCRC32(&g_crc_param, bytes, length);
    return ZUVPLUGIN_NOERR;
}

uint64_t zuvCSPrv_hostTicks(void) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}
