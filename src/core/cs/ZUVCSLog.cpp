#include "core/cs/ZUVCSLog.h"

#include "core/cs/ZUVCSString.h"
#include "core/cs/ZUVCSSystemInfo.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVString.h"
#include "platform/base/ZUVSystemLog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void logEngineText(int32_t level, const char *format, va_list args) {
    if (!format) return;
    // (The platform needs an autorelease pool around this off the main thread; here nothing does.)
    std::string text = zuv::formatPrintf(format, args);
    ZUVPlugInEngine_logEngineMessage(&g_plugin_engine, level, text.c_str());
}

bool writeText(int fd, std::string_view text) { return zuv::systemlog::writeFully(fd, text); }

std::string printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = zuv::formatPrintf(format, args);
    va_end(args);
    return text;
}

bool makeFolder(const std::string &path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// Opens a new log file named after the start time. A second start within the
// same second gets "-2", "-3" ... after the time rather than truncating the
// first start's file.
int createDatedLogFile(const std::string &folder, const tm &local, std::string &outPath) {
    const std::string stem = printed("%s/%s - %04i-%02i-%02i-%02i%02i%02i", folder.c_str(), g_app_name,
                                     local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                     local.tm_min, local.tm_sec);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        outPath = attempt == 1 ? stem + ".log" : printed("%s-%i.log", stem.c_str(), attempt);
        int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Points the link at the target by renaming a fresh link over it, so that
// a concurrent start never finds the link missing or fails to replace it.
bool replaceLink(const std::string &link, const std::string &target) {
    const std::string fresh = printed("%s.%ld", link.c_str(), long(getpid()));
    ::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0) return false;
    if (::rename(fresh.c_str(), link.c_str()) == 0) return true;
    ::unlink(fresh.c_str());
    return false;
}

// A new dated log file in the folder that begins with the header ("<line of
// '='>\n= <local time>: <what>\n<line>\n\n"), with the latest link pointing at
// it. -1 when it cannot be made whole; no part of it is left then. The
// creation header goes out with its terminating zero byte, as the log readers
// expect of a file's first lines; a file that continues another begins its
// lines right after its header, with no zero byte before the first one.
int openDatedLogFile(const std::string &folder, const std::string &what, bool zeroByte, std::string &path) {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const int fd = createDatedLogFile(folder, local, path);
    if (fd < 0) return -1;
    char created[32] = "";
    ctime_r(&now, created);
    created[std::strcspn(created, "\n")] = '\0';
    const std::string line(80, '=');
    const std::string header = printed("%s\n= %s: %s\n%s\n\n", line.c_str(), created, what.c_str(), line.c_str());
    if (!writeText(fd, std::string_view(header.c_str(), header.size() + (zeroByte ? 1 : 0))) ||
        !replaceLink(printed("%s/%s - latest.log", folder.c_str(), g_app_name), path)) {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

// "<user root>/Logs/Quorvane/<host>", made with its parents when missing; empty when it cannot be.
std::string makeHostLogFolder() {
    // "~/Library/Logs/Quorvane/<host>" in the user root's folders
    const std::string logs = zuv::folders::mapLibraryPath("~/Library/Logs");
    const std::string suite = logs + "/Quorvane";
    const std::string folder = suite + "/" + g_app_name;
    return zuv::folders::makeFolders(logs) && makeFolder(suite) && makeFolder(folder) ? folder : std::string();
}

// The host's log file as it rolls: each next file names the one before, and
// the files older than the limit go.
struct LogFileRoll {
    std::string folder, host, current;
    zuv::LogFileLimits limits;

    void removeOldFiles() const {
        if (limits.maxAgeSeconds > 0) zuv::removeFilesOlderThan(folder, host + " - ", ".log", limits.maxAgeSeconds);
    }
    int openNext() {
        const std::string previous = current.substr(current.rfind('/') + 1);
        std::string path;
        const int fd = openDatedLogFile(
            folder, printed("%s %s from %s", zuv::kLogFileContinuedFor, host.c_str(), previous.c_str()), false, path);
        if (fd < 0) return -1;
        current = path;
        removeOldFiles();
        return fd;
    }
};

ZUVErr setupLogFile(int *outFd, std::string &folder, std::string &path) {
    if (!outFd) return ZUVPLUGIN_PARAM_ERR;
    folder = makeHostLogFolder();
    if (folder.empty()) return ZUVPLUGIN_FILE_WRITE_ERR;
    const int fd = openDatedLogFile(folder, printed("Log file created for %s", g_app_name), true, path);
    if (fd < 0) return ZUVPLUGIN_FILE_WRITE_ERR;
    *outFd = fd;
    return ZUVPLUGIN_NOERR;
}

} // namespace

void ZUVCSLog(const char *format, ...) {
    va_list args;
    va_start(args, format);
    logEngineText(kZUVLogInfo, format, args);
    va_end(args);
}

void ZUVCSLogLevel(int32_t level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    logEngineText(level, format, args);
    va_end(args);
}

ZUVErr zuvCS_setHostConsoleLogLevel(int32_t level) {
    if (level < kZUVLogEmergency || level > kZUVLogDebug) return ZUVPLUGIN_PARAM_ERR;
    zuv::systemlog::setFilterLevel(level);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPrv_answerLogMessage(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, void *block) {
    if (!block) return ZUVPLUGIN_PARAM_ERR;
    ZUVHostLogParams request;
    std::memcpy(&request, block, sizeof request);
    if (!engine && entry) engine = entry->m_engine;
    int32_t level = request.m_level;
    bool passes = (engine && level <= engine->m_maxLogLevel) || (entry && level <= entry->m_maxLogLevel);
    if (!passes) return ZUVPLUGIN_NOERR;
    if (level < kZUVLogEmergency || level > kZUVLogDebug) {
        std::fprintf(stderr,
                     "%s: ZUVHOST_SELECTOR_LOG_MESSAGE: invalid log level given (%i), defaulting to alert log level\n",
                     "zuvCS_hostCallback", level);
        level = kZUVLogAlert;
    }
    char prefix[1024] = "";
    if (entry) {
        const char *name = entry->m_desc.m_name ? entry->m_desc.m_name : "";
        std::snprintf(prefix, sizeof prefix, "%s (%.*s): ", name, int(sizeof entry->m_id), entry->m_id);
    }
    std::string text = prefix;
    text += request.m_text ? request.m_text : "";
    return zuv::systemlog::log(level, g_app_name, text) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_LOGGER_ERROR;
}

ZUVErr zuvCSPrv_setupLogFile(int *outFd) {
    std::string folder, path;
    return setupLogFile(outFd, folder, path);
}

ZUVErr zuvCSPrv_writeLogHeaderInfo(int fd, uint32_t hostFlags) {
    if (fd == 0) return ZUVPLUGIN_PARAM_ERR;
    if (!(hostFlags & kZUVHostFlagLogSystemInfo)) return ZUVPLUGIN_NOERR;

    uint32_t major = 0, minor = 0, bugFix = 0, cores = 0, clock = 0, ramMB = 0;
    uint64_t free = 0, inactive = 0, active = 0, wired = 0;
    ZUVErr err = zuvCSSystemInfo_getSystemVersion(&major, &minor, &bugFix);
    if (err == ZUVPLUGIN_NOERR) err = zuvCSSystemInfo_getCPUCoreCount(&cores);
    if (err == ZUVPLUGIN_NOERR) err = zuvCSSystemInfo_getPhysicalRAMSize(&ramMB);
    if (err == ZUVPLUGIN_NOERR) err = zuvCSSystemInfo_getRAMUsage(&free, &inactive, &active, &wired, nullptr, nullptr);
    if (err != ZUVPLUGIN_NOERR) return err;
    // Many Linux machines (virtual ones, ARM boards) do not publish a clock: 0 MHz then.
    if (zuvCSSystemInfo_getClockSpeed(&clock) != ZUVPLUGIN_NOERR) clock = 0;
    char machine[65];
    if (zuvCSSystemInfo_getMachineNameString(machine, sizeof machine) != ZUVPLUGIN_NOERR)
        std::strcpy(machine, "!UNKNOWN!");

    const std::string system = printed(
        "OS Version:   %ld.%ld.%ld\t\t\t\t\t\t\rMachine:      %s\t\t\t\t\t\t\rCPU Speed:    %ld MHz\t\t\t\t\t\t\r"
        "CPU Cores:    %ld\n",
        long(major), long(minor), long(bugFix), machine, long(clock), long(cores));
    const std::string memory = printed(
        "Physical RAM: %ld (MB)\t\t\t\t\t\t\r   Free:      %lld\t\t\t\t\t\t\r   Wired:     %lld\t\t\t\t\t\t\r"
        "   Active:    %lld\t\t\t\t\t\t\r   Inactive:  %lld\n\n",
        long(ramMB), (long long)(free >> 20), (long long)(wired >> 20), (long long)(active >> 20),
        (long long)(inactive >> 20));
    return writeText(fd, system) && writeText(fd, memory) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_FILE_WRITE_ERR;
}

ZUVErr zuvCSPrv_writeLogPlugInInfoForEngine(int fd, ZUVPlugInEngine *engine) {
    if (fd < 0 || !engine) return ZUVPLUGIN_PARAM_ERR;
    uint32_t count = 0;
    ZUVErr err = ZUVPlugInEngine_getNumPlugIns(engine, &count);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!writeText(fd, printed("%ld PlugIns loaded:\n\n", long(count)))) return ZUVPLUGIN_FILE_WRITE_ERR;
    if (count == 0) return ZUVPLUGIN_NOERR;
    ZUVPlugInIterator iterator;
    err = ZUVPlugInIterator_init(&iterator, engine, 0);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVPlugInEntry *entry = nullptr;
    while ((err = ZUVPlugInIterator_next(&iterator, &entry)) == ZUVPLUGIN_NOERR) {
        if (!entry->m_path) return ZUVPLUGIN_UNKNOWN_ERR; // no path to convert
        char type[8], subType[8];
        zuvCSString_OSTypeToString(entry->m_desc.m_type, type, sizeof type);
        zuvCSString_OSTypeToString(entry->m_desc.m_sub_type, subType, sizeof subType);
        const std::string line = printed("   (%s, %s) %s: %s\n", type, subType,
                                         entry->m_desc.m_name ? entry->m_desc.m_name : "",
                                         ZUVStringGetUTF8(entry->m_path));
        if (!writeText(fd, line)) return ZUVPLUGIN_FILE_WRITE_ERR;
    }
    return err == ZUVPLUGIN_ITERATOR_DONE ? ZUVPLUGIN_NOERR : err;
}

ZUVErr zuvCSPrv_writeLogPlugInInfo(int fd) { return zuvCSPrv_writeLogPlugInInfoForEngine(fd, &g_plugin_engine); }

ZUVErr zuvCSPrv_setupLogOutputs(uint32_t hostFlags, int *outLogFd) {
    if (!outLogFd) return ZUVPLUGIN_PARAM_ERR;
    *outLogFd = -1;
    if ((hostFlags & kZUVHostFlagLogToStandardError) && !zuv::systemlog::addOutput(STDERR_FILENO, true))
        return ZUVPLUGIN_LOGGER_ERROR;
    if (!(hostFlags & kZUVHostFlagLogToFile)) return ZUVPLUGIN_NOERR;
    int fd = -1;
    LogFileRoll roll{{}, g_app_name, {}, zuv::logFileLimitsFromDefaults(zuv::UserDefaults::standard())};
    ZUVErr err = setupLogFile(&fd, roll.folder, roll.current);
    if (err == ZUVPLUGIN_NOERR) err = zuvCSPrv_writeLogHeaderInfo(fd, hostFlags);
    if (err == ZUVPLUGIN_NOERR) {
        roll.removeOldFiles();
        const uint64_t maxBytes = roll.limits.maxBytes;
        if (!zuv::systemlog::addRollingOutput(fd, maxBytes, [roll = std::move(roll)]() mutable { return roll.openNext(); }))
            err = ZUVPLUGIN_LOGGER_ERROR;
    }
    if (err != ZUVPLUGIN_NOERR) {
        if (fd >= 0) ::close(fd);
        return err;
    }
    *outLogFd = fd;
    return ZUVPLUGIN_NOERR;
}

namespace zuv {

LogFileLimits logFileLimitsFromDefaults(UserDefaults &defaults) {
    defaults.registerDefaults({{kMaxLogFileMegabytesKey, Value(kDefaultMaxLogFileMegabytes)},
                               {kLogRetentionDaysKey, Value(kDefaultLogRetentionDays)}});
    const double megabytes = defaults.real(kMaxLogFileMegabytesKey, double(kDefaultMaxLogFileMegabytes));
    const double days = defaults.real(kLogRetentionDaysKey, double(kDefaultLogRetentionDays));
    // below zero is no limit, as zero is; a limit is at least one byte or second
    return {megabytes > 0 ? std::max<uint64_t>(1, uint64_t(std::min(megabytes, 1e12) * 1048576.0)) : 0,
            days > 0 ? std::max(1.0, std::min(days, 1e6) * 86400.0) : 0};
}

LogLevels logLevelsFromDefaults(UserDefaults &defaults) {
    defaults.registerDefaults({{kMaxLogLevelKey, Value(kDefaultMaxLogLevel)},
                               {kMaxConsoleLogLevelKey, Value(kDefaultMaxConsoleLogLevel)}});
    // a stored number beyond 32 bits stays out of range rather than wrapping into it
    auto level = [&](const char *key, int32_t fallback) {
        return int32_t(std::clamp<int64_t>(defaults.integer(key, fallback), INT32_MIN, INT32_MAX));
    };
    return {level(kMaxLogLevelKey, kDefaultMaxLogLevel), level(kMaxConsoleLogLevelKey, kDefaultMaxConsoleLogLevel)};
}

} // namespace zuv
