// Logging of the suite's processes: the applications' ZUVCSLog calls and the
// plug-ins' log calls both reach the host's answer to 'thlm', which filters
// by level, tags the text with the plug-in's name and identifier and hands it
// to the system log (ZUVSystemLog.h). The system log writes to syslog and,
// as the host sets it up, to standard error and to a dated log file under
// "<Library>/Logs/Quorvane/<host name>/".
#pragma once

#include "core/cs/ZUVCoreServices.h"

ZUV_EXTERN_C_BEGIN

// Host flags (zuvCS_initHost, kept in g_log_flags).
enum {
    kZUVHostFlagLogToStandardError = 0x1,
    kZUVHostFlagLogToFile = 0x2,
    kZUVHostFlagLogSystemInfo = 0x100,
    kZUVHostFlagLogPlugInList = 0x200,
};

// Formats with the printf rules and logs the text at level 6 (Info).
ZUV_EXPORT void ZUVCSLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same at the given level. Failures are not reported to the caller.
ZUV_EXPORT void ZUVCSLogLevel(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Syslog and the console outputs (standard error) pass levels 0 to level;
// ZUVPLUGIN_PARAM_ERR for a level outside 0 to 7.
ZUV_EXPORT ZUVErr zuvCS_setHostConsoleLogLevel(int32_t level);

// The host's answer to 'thlm' (block: ZUVHostLogParams), for the host
// callback. The message passes when its level is at most the engine's
// maximum level, or at most the entry's when an entry is given; a level
// outside 0 to 7 is warned about on standard error and logged as 1 (Alert).
// Plug-in messages are prefixed "<name> (<id>): ". ZUVPLUGIN_LOGGER_ERROR
// when the system log could not write the message.
ZUV_EXPORT ZUVErr zuvCSPrv_answerLogMessage(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, void *block);

// Creates the log folders and a new dated log file (never one of an earlier
// start), points the "latest" link at it and writes the creation header.
// The descriptor stays open for the life of the process.
ZUV_EXPORT ZUVErr zuvCSPrv_setupLogFile(int *outFd);
// Without kZUVHostFlagLogSystemInfo nothing; otherwise the system information.
ZUV_EXPORT ZUVErr zuvCSPrv_writeLogHeaderInfo(int fd, uint32_t hostFlags);
// The list of g_plugin_engine's plug-ins.
ZUV_EXPORT ZUVErr zuvCSPrv_writeLogPlugInInfo(int fd);
ZUV_EXPORT ZUVErr zuvCSPrv_writeLogPlugInInfoForEngine(int fd, ZUVPlugInEngine *engine);

// The logging part of the host set-up, by the flags: standard error as a
// console output (0x1); the log file with its header and, with 0x100, the
// system information, added as an output (0x2; its descriptor in *outLogFd,
// else -1). ZUVPLUGIN_LOGGER_ERROR when an output cannot be added.
ZUV_EXPORT ZUVErr zuvCSPrv_setupLogOutputs(uint32_t hostFlags, int *outLogFd);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include "platform/base/ZUVUserDefaults.h"

namespace zuv {

// The user-defaults keys of the two log limits and their registered values.
inline constexpr const char *kMaxLogLevelKey = "maxLogLevel";
inline constexpr const char *kMaxConsoleLogLevelKey = "maxConsoleLogLevel";
inline constexpr int32_t kDefaultMaxLogLevel = kZUVLogInfo;
inline constexpr int32_t kDefaultMaxConsoleLogLevel = kZUVLogError;

struct LogLevels {
    int32_t maxLogLevel;
    int32_t maxConsoleLogLevel;
};

// Registers maxLogLevel 6 and maxConsoleLogLevel 3 and answers both as the
// defaults hold them (command line, stored preferences, registered).
ZUV_EXPORT LogLevels logLevelsFromDefaults(UserDefaults &defaults);

} // namespace zuv
#endif
