#include "platform/base/ZUVSystemLog.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace zuv::systemlog {
namespace {

const char *const kLevelNames[] = {"Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug"};

// What a file output keeps while it takes no lines, at most (1 MiB).
constexpr size_t kKeptBytes = size_t(1) << 20;

// How long a log file that could not roll goes on before the next try.
constexpr time_t kRollRetrySeconds = 60;

struct Output {
    int fd;
    bool console;
    bool seekable;                // a file that can be cut back; others get no kept lines
    std::deque<std::string> kept; // whole lines not yet written, in order
    size_t keptBytes = 0;
    size_t dropped = 0; // lines beyond kKeptBytes, lost
    // A rolling log file: the next file's opener, the size limit, when the
    // day ends, the size the file began with and when a failed roll is tried again.
    std::function<int()> openNext;
    uint64_t maxBytes = 0;
    time_t dayEnds = 0;
    off_t startSize = 0;
    time_t retryAt = 0;
};

struct State {
    std::mutex mutex;
    int filter = LOG_DEBUG;
    std::vector<Output> outputs;
    std::string ident; // openlog keeps the pointer: it must outlive every syslog call
};

State &state() {
    static State *s = new State; // never destroyed: threads may log while the process exits
    return *s;
}

bool writeKept(Output &output, std::string_view sender) {
    while (!output.kept.empty()) {
        if (!appendWhole(output.fd, output.kept.front())) return false;
        output.keptBytes -= output.kept.front().size();
        output.kept.pop_front();
    }
    if (output.dropped == 0) return true;
    const std::string note = formatLine(LOG_WARNING, sender,
                                        std::to_string(output.dropped) +
                                            " log lines were lost while this log could not be written");
    if (!appendWhole(output.fd, note)) return false;
    output.dropped = 0;
    return true;
}

time_t nextLocalMidnight(time_t now) {
    tm local{};
    localtime_r(&now, &local);
    local.tm_mday += 1;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return mktime(&local);
}

off_t sizeOf(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? info.st_size : 0;
}

void beginDay(Output &output, time_t now) {
    output.dayEnds = nextLocalMidnight(now);
    output.startSize = sizeOf(output.fd);
    output.retryAt = 0;
}

// A new day, or a line the file has no room for: the next file takes the descriptor's place.
void rollIfDue(Output &output, size_t lineBytes, time_t now) {
    if (!output.openNext || now < output.retryAt) return;
    const off_t size = sizeOf(output.fd);
    const bool full = output.maxBytes > 0 && size > output.startSize && uint64_t(size) + lineBytes > output.maxBytes;
    if (now < output.dayEnds && !full) return;
    const int next = output.openNext();
    if (next < 0 || dup3(next, output.fd, O_CLOEXEC) < 0) {
        if (next >= 0) ::close(next);
        output.retryAt = now + kRollRetrySeconds;
        return;
    }
    ::close(next);
    beginDay(output, now);
}

// The kept lines first, then this one; a line the file does not take is kept.
bool deliver(Output &output, const std::string &line, std::string_view sender, time_t now) {
    if (!output.seekable) return writeFully(output.fd, line);
    rollIfDue(output, line.size(), now);
    if (writeKept(output, sender) && appendWhole(output.fd, line)) return true;
    if (output.keptBytes + line.size() <= kKeptBytes) {
        output.kept.push_back(line);
        output.keptBytes += line.size();
    } else {
        ++output.dropped;
    }
    return false;
}

} // namespace

bool appendWhole(int fd, std::string_view bytes) {
    const int flags = fcntl(fd, F_GETFL);
    struct stat info {};
    off_t start = -1;
    if (flags >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        start = (flags & O_APPEND) ? info.st_size : lseek(fd, 0, SEEK_CUR);
    if (writeFully(fd, bytes)) return true;
    const int error = errno; // the write's reason, for the caller
    if (start >= 0 && ftruncate(fd, start) == 0 && !(flags & O_APPEND)) lseek(fd, start, SEEK_SET);
    errno = error;
    return false;
}

bool writeFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

void setFilterLevel(int maxLevel) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.filter = std::clamp(maxLevel, 0, LOG_DEBUG);
    setlogmask(LOG_UPTO(s.filter));
}

int filterLevel() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.filter;
}

bool addOutput(int fd, bool console) {
    int mode = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) return false;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::erase_if(s.outputs, [fd](const Output &o) { return o.fd == fd; });
    struct stat info {};
    const bool seekable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    s.outputs.push_back({fd, console, seekable});
    return true;
}

bool addRollingOutput(int fd, uint64_t maxBytes, std::function<int()> openNext) {
    if (!addOutput(fd, false)) return false;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (Output &output : s.outputs) {
        if (output.fd != fd) continue;
        output.openNext = std::move(openNext);
        output.maxBytes = maxBytes;
        beginDay(output, time(nullptr));
        return true;
    }
    return false; // removed again meanwhile
}

void removeOutput(int fd) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::erase_if(s.outputs, [fd](const Output &o) { return o.fd == fd; });
}

std::string formatLine(int level, std::string_view sender, std::string_view text) {
    level = std::clamp(level, 0, LOG_DEBUG);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    char host[256] = "localhost";
    gethostname(host, sizeof host - 1);
    std::string line;
    line.reserve(text.size() + 96);
    line.append(stamp).append(" ").append(host).append(" ").append(sender);
    line.append("[").append(std::to_string(getpid())).append("] <").append(kLevelNames[level]).append(">: ");
    line.append(text).append("\n");
    return line;
}

bool log(int level, std::string_view sender, std::string_view text) {
    level = std::clamp(level, 0, LOG_DEBUG);
    const time_t now = time(nullptr);
    const std::string line = formatLine(level, sender, text);
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (level <= s.filter) {
        if (s.ident != sender) {
            s.ident.assign(sender);
            openlog(s.ident.c_str(), LOG_PID, LOG_USER);
        }
        // the line without its own time stamp and sender, which syslog adds
        syslog(level, "%.*s", int(text.size()), text.data());
    }
    bool written = true;
    for (Output &output : s.outputs)
        if (!output.console || level <= s.filter) written = deliver(output, line, sender, now) && written;
    return written;
}

void echoToStandardError(int level, std::string_view sender, std::string_view text) {
    level = std::clamp(level, 0, LOG_DEBUG);
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const Output &output : s.outputs)
            if (output.fd == STDERR_FILENO && (!output.console || level <= s.filter)) return;
    }
    writeFully(STDERR_FILENO, formatLine(level, sender, text));
}

} // namespace zuv::systemlog
