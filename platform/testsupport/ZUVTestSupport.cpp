/*
 * Gives tests temporary folders, scoped changes to process-wide state, file helpers and control of
 * child processes. The scoped classes save the old state in the constructor and put it back in the
 * destructor. Environment variables, signal handling and the file size limit belong to the whole
 * process, so overlapping scopes must end in reverse order of creation.
 */
#include "platform/testsupport/ZUVTestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace zuv::test {

TempFolder::TempFolder() {
    // mkdtemp replaces the X's in place, so the path is taken from the buffer afterwards.
    std::string pattern = (fs::temp_directory_path() / "zuvtest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

TempRoots::TempRoots() {
    // The old value is copied before setenv, which may invalidate getenv's pointer. The flag tells
    // an unset variable from an empty one.
    if (const char *u = std::getenv("ZUV_USER_ROOT")) hadUser_ = true, oldUser_ = u;
    if (const char *s = std::getenv("ZUV_SYSTEM_ROOT")) hadSystem_ = true, oldSystem_ = s;
    fs::create_directories(userRoot());
    fs::create_directories(systemRoot());
    setenv("ZUV_USER_ROOT", userRoot().c_str(), 1);
    setenv("ZUV_SYSTEM_ROOT", systemRoot().c_str(), 1);
}

// Runs before folder_ is destroyed, so the variables stop naming the folder before it is removed.
TempRoots::~TempRoots() {
    if (hadUser_) setenv("ZUV_USER_ROOT", oldUser_.c_str(), 1); else unsetenv("ZUV_USER_ROOT");
    if (hadSystem_) setenv("ZUV_SYSTEM_ROOT", oldSystem_.c_str(), 1); else unsetenv("ZUV_SYSTEM_ROOT");
}

EnvironmentVariable::EnvironmentVariable(std::string name, const std::optional<std::string> &value)
    : name_(std::move(name)) {
    if (const char *old = std::getenv(name_.c_str())) old_ = old;
    if (value) setenv(name_.c_str(), value->c_str(), 1);
    else unsetenv(name_.c_str());
}

EnvironmentVariable::~EnvironmentVariable() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

void endChildProcess(pid_t &pid) {
    // kill() with 0 or -1 would signal a whole group or nearly every process. It also makes a
    // second call harmless.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(5))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

bool writeFile(const std::string &path, const std::string &bytes) {
    std::error_code ec;
    // An error here is not reported by itself: if the folder is missing, the open below fails and
    // the result is false.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

bool writeFileChangedAgo(const std::string &path, const std::string &bytes, std::chrono::seconds age) {
    if (!writeFile(path, bytes)) return false;
    std::error_code ec;
    fs::last_write_time(path, fs::file_time_type::clock::now() - age, ec);
    return !ec;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Tests the condition before the clock, so one that already holds returns without sleeping, even
// with a zero limit.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

FullDisk::FullDisk(uint64_t largestFileBytes) {
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0) return;
    oldSoft_ = old.rlim_cur;
    oldHard_ = old.rlim_max;
    rlimit limited = old;
    // The soft limit may not exceed the hard one: asking for 4 MiB under a hard limit of 1 MiB
    // gives 1 MiB.
    limited.rlim_cur = std::min<rlim_t>(rlim_t(largestFileBytes), old.rlim_max);
    // Ignored before the limit applies, since the signal's default action would end the process at
    // the first write past it.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    if (!active_) signal(SIGXFSZ, oldHandler_);
}

// Undoes the steps in reverse, so the small limit is never in force with the old handler. active_
// makes the destructor's call do nothing after an early release.
void FullDisk::release() {
    if (!active_) return;
    const rlimit old{rlim_t(oldSoft_), rlim_t(oldHard_)};
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler_);
    active_ = false;
}

} // namespace zuv::test
