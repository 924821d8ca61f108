#include "ZUVSystemLog.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace zuv::systemlog {
namespace {

const char *const kLevelNames[] = {"Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug"};

struct Output {
    int fd;
    bool console;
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

} // namespace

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
    s.outputs.push_back({fd, console});
    return true;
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
    for (const Output &output : s.outputs)
        if (!output.console || level <= s.filter) written = writeFully(output.fd, line) && written;
    return written;
}

} // namespace zuv::systemlog
