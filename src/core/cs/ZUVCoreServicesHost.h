// The host set-up of a program of the suite and the host's side of the
// plug-in engine callbacks: memory and log requests of plug-ins, the idle
// timer and the perform-selector routine that need the main run loop.
//
// A program becomes a plug-in host with
//     zuvCS_initHost("host name", plugInFolder, maxLogLevel, maxConsoleLogLevel, 0x302);
//     zuvCS_setHostPlugInIdleInterval(0.2);
// once, on its main thread, before any plug-in is used.
#pragma once

#include "core/plugin/ZUVPlugInEngine.h"

ZUV_EXTERN_C_BEGIN

// Sets up the process as a plug-in host, stopping at the first failure:
// the portable layer, g_app_name (cut to 63 characters) and g_log_flags, the
// engine's maximum log level and the console level (ZUVPLUGIN_PARAM_ERR
// outside 0 to 7), the log outputs of the flags (kZUVHostFlag..., ZUVCSLog.h),
// g_plugin_engine over the plug-in folder (null: the default folder; an empty
// name: a host without plug-ins, where none is looked for or loaded) with
// zuvCS_hostCallback (an empty folder is no failure), the plug-in list into
// the log file (0x200 with 0x2), and zuqCS_performSelector as the engine's
// perform-selector callback.
ZUV_EXPORT ZUVErr zuvCS_initHost(const char *hostName, const char *plugInFolder, int32_t maxLogLevel,
                                 int32_t maxConsoleLogLevel, uint32_t flags);

// Adds a repeating timer to the main run loop (default mode, common modes
// and every mode the loop has now) that idles g_plugin_engine's instances
// every interval seconds, the first time at once. Each call adds one more
// timer. Always 0.
ZUV_EXPORT ZUVErr zuvCS_setHostPlugInIdleInterval(double seconds);

// The idle timer's callout: idles g_plugin_engine unless another thread holds
// the engine lock, in which case it says so on standard output and skips the
// round. Both arguments are unused.
ZUV_EXPORT void zuqCS_plugInIdleTimer(void *timer, void *info);

// The host callback installed in front of the engine's default: memory
// requests of plug-ins ('thma' 'thca' 'thra' 'thmf' 'thmc' 'thmy' 'thms') go
// to the portable layer's memory callback, 'thlm' to the system log with the
// level filter (zuvCSPrv_answerLogMessage), 'thrm' to standard output; every
// other selector is ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR, which the engine's
// default answers.
ZUV_EXPORT ZUVErr zuvCS_hostCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector, void *block);

// The engine's perform-selector callback of a host: runs dispatch(entry,
// selector, params) on the main run loop (default mode) and returns its
// result once it has run. Called on the main thread it runs the call at once,
// since waiting there for the main run loop would never end. When the main
// run loop can no longer run anything, the plug-in is not called and the
// result is 0. The argument is not used.
ZUV_EXPORT ZUVErr zuqCS_performSelector(ZUVPlugInDispatchFunction dispatch, ZUVPlugInEngine *engine,
                                        ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params,
                                        uint32_t argument);

// The program bundle's PlugIns folder as an absolute path: no main bundle
// ZUVPLUGIN_BAD_BUNDLE_ERR, a relative path ZUVPLUGIN_INVALID_FILENAME_ERR,
// a buffer too small for it (with its zero) ZUVPLUGIN_BUFFER_TOO_SMALL_ERR.
ZUV_EXPORT ZUVErr zuvCS_getAppBundlePlugInsPath(char *buffer, uint32_t size);

// ZUVPLUGIN_PARAM_ERR for a null block, else 0.
ZUV_EXPORT ZUVErr zuvCS_initParams(ZUVPlugInParams *params);

ZUV_EXTERN_C_END
