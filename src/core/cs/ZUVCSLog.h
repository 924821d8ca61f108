// Logging of the suite's processes: the applications' ZUVCSLog calls and the
// plug-ins' log calls both reach the host's answer to 'thlm', which filters
// by level, tags the text with the plug-in's name and identifier and hands it
// to the system log (ZUVSystemLog.h). The system log writes to syslog and,
// as the host sets it up, to standard error and to dated log files under
// "<Library>/Logs/Quorvane/<host name>/", a new one each day and at a size.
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
// start), writes the creation header and points the "latest" link at it.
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
// The log file rolls: at local midnight, and before a line that would take
// it past maxLogFileMegabytes, it goes on in a new dated file whose header
// reads "Log file continued for <host> from <previous file>" (the latest link
// follows, the descriptor stays the same); the host's log files older than
// logRetentionDays are removed now and at each new file.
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

// The user-defaults keys of the log file's limits and their registered
// values: a log file goes on in a new one past this size (megabytes of
// 1,048,576 bytes), and files older than these days are removed at start
// and at each new file. Zero or less: no limit.
inline constexpr const char *kMaxLogFileMegabytesKey = "maxLogFileMegabytes";
inline constexpr const char *kLogRetentionDaysKey = "logRetentionDays";
inline constexpr int64_t kDefaultMaxLogFileMegabytes = 100;
inline constexpr int64_t kDefaultLogRetentionDays = 90;

// What the header of a log file that carries on an earlier one says, before
// "<host> from <earlier file>" (the log readers tell such files by it).
inline constexpr const char *kLogFileContinuedFor = "Log file continued for";

struct LogFileLimits {
    uint64_t maxBytes;    // 0: none
    double maxAgeSeconds; // 0: none
};

// Registers the two limits' keys and answers the limits as the defaults hold them.
ZUV_EXPORT LogFileLimits logFileLimitsFromDefaults(UserDefaults &defaults);

// Registers maxLogLevel 6 and maxConsoleLogLevel 3 and answers both as the
// defaults hold them (command line, stored preferences, registered).
ZUV_EXPORT LogLevels logLevelsFromDefaults(UserDefaults &defaults);

} // namespace zuv
#endif
