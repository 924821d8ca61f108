/*
 * Filters messages by level, formats them and passes them to one process-wide sink, or to the
 * system log while no sink is set. The public logging functions wrap their arguments in a va_list
 * and meet in logAt, which reads the level and sink from a shared state object. Setting a sink
 * swaps a shared pointer under a mutex, while a running call keeps its own reference to the sink
 * it started with.
 */
#include "logger/ZUVLogger.h"

#include "platform/base/ZUVString.h"
#include "platform/base/ZUVSystemLog.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <utility>

const double ZUVLoggerVersionNumber = 1.0;
const unsigned char ZUVLoggerVersionString[] = "@(#)PROGRAM:ZUVLogger  PROJECT:ZUVLogger-1\n";

namespace {

using Sink = std::shared_ptr<const QWLogBlock>;

struct LoggerState {
    std::atomic<int32_t> level{6};
    std::mutex sinkMutex;
    Sink sink; // guarded by sinkMutex
};

LoggerState &state() {
    static LoggerState *s = new LoggerState; // never destroyed: threads may log while the process exits
    return *s;
}

// Lower numbers are more urgent: at level 6 a message of level 7 is dropped and one of level 3
// passes. The test comes before formatting, so dropped messages cost little.
void logAt(int32_t level, const char *format, va_list args) {
    LoggerState &s = state();
    if (!format || s.level.load(std::memory_order_relaxed) < level) return;
    const std::string message = zuv::formatPrintf(format, args);
    Sink sink;
    {
        // The lock covers only the copying of the pointer, which adds the reference that keeps the
        // sink alive.
        std::lock_guard<std::mutex> lock(s.sinkMutex);
        sink = s.sink;
    }
    // The sink runs outside the lock (it may log or replace itself) and
    // stays alive through this call even when it is replaced meanwhile.
    if (sink)
        (*sink)(level, message);
    else
        zuv::systemlog::log(level, program_invocation_short_name, message);
}

} // namespace

void QWSetBlock(QWLogBlock block) {
    // An empty block becomes a null pointer, which logAt takes as the sign to use the system log.
    Sink next = block ? std::make_shared<const QWLogBlock>(std::move(block)) : nullptr;
    LoggerState &s = state();
    Sink previous;
    {
        std::lock_guard<std::mutex> lock(s.sinkMutex);
        previous = std::exchange(s.sink, std::move(next));
    }
    // previous goes here, outside the lock, unless a call still holds it.
}

void QWSetLevel(int32_t level) { state().level.store(level, std::memory_order_relaxed); }

// Each function needs a body of its own, because variadic arguments can only be passed on as a
// va_list.
#define ZUV_LOGGER_FUNCTION(name, level)                                                                               \
    void name(const char *format, ...) {                                                                               \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        logAt(level, format, args);                                                                                    \
        va_end(args);                                                                                                  \
    }

ZUV_LOGGER_FUNCTION(QWLog, 6)
ZUV_LOGGER_FUNCTION(QWError, 3)
ZUV_LOGGER_FUNCTION(QWWarning, 4)
ZUV_LOGGER_FUNCTION(QWDebug, 7)

void QWLogLevel(int32_t level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    logAt(level, format, args);
    va_end(args);
}
