// ZUVLogger: level-filtered logging with printf formats. A message at or
// below the current level is formatted and handed to the sink the host set
// or, without one, to the system log (ZUVSystemLog.h). Levels are the syslog
// levels: 3 error, 4 warning, 6 info, 7 debug.
//
// Any thread may log. The level is read atomically; the sink is replaced
// under a lock, and a message being handed to the previous sink finishes
// with it: the library lets go of a sink only after its last call returned.
#pragma once

#include "platform/base/zuv_export.h"

#include <stdint.h>

ZUV_EXTERN_C_BEGIN

ZUV_EXPORT extern const double ZUVLoggerVersionNumber;
ZUV_EXPORT extern const unsigned char ZUVLoggerVersionString[];

// The current level (6 at load): messages above it are dropped unformatted.
ZUV_EXPORT void QWSetLevel(int32_t level);

// Log at level 6, 3, 4 and 7.
ZUV_EXPORT void QWLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
ZUV_EXPORT void QWError(const char *format, ...) __attribute__((format(printf, 1, 2)));
ZUV_EXPORT void QWWarning(const char *format, ...) __attribute__((format(printf, 1, 2)));
ZUV_EXPORT void QWDebug(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Logs at the given level.
ZUV_EXPORT void QWLogLevel(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include <functional>
#include <string>

// The sink: called on the logging thread with the level and the message.
using QWLogBlock = std::function<void(int32_t level, const std::string &message)>;

// Replaces the sink; an empty one sends messages to the system log again.
// The library keeps one copy of the block and destroys the previous one
// once no call to it is in progress.
ZUV_EXPORT void QWSetBlock(QWLogBlock block);
#endif
