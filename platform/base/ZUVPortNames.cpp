#include "platform/base/ZUVPortNames.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace zuv::portnames {

namespace {

enum class Space { Port, Application };

std::mutex mutex;
// The lock files of the names this process holds, with the descriptor holding each.
std::map<std::string, int> &held() {
    static std::map<std::string, int> names;
    return names;
}

bool acceptable(const std::string &name) {
    return !name.empty() && name.find('/') == std::string::npos && name[0] != '.';
}

std::string lockFile(Space space, const std::string &name) {
    std::string folder = folders::userRoot() + "/Quorvane/Names/" + (space == Space::Port ? "Ports" : "Applications");
    folders::makeFolders(folder);
    return folder + "/" + name;
}

// A descriptor holding the lock, or -1 (errno EWOULDBLOCK when another holds it).
int lock(const std::string &file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

bool registerName(Space space, const std::string &name) {
    if (!acceptable(name)) return false;
    const std::string file = lockFile(space, name);
    std::lock_guard guard(mutex);
    if (held().count(file)) return true;
    int fd = lock(file);
    if (fd < 0) return false;
    held()[file] = fd;
    return true;
}

// Held by another process; false when this process holds it or nobody does.
bool heldElsewhere(Space space, const std::string &name) {
    if (!acceptable(name)) return false;
    const std::string file = lockFile(space, name);
    std::lock_guard guard(mutex);
    if (held().count(file)) return false;
    int fd = lock(file);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EWOULDBLOCK;
}

} // namespace

int lockFileExclusively(const std::string &path, pid_t *holder) {
    if (holder) *holder = 0;
    int fd = lock(path);
    if (fd < 0) {
        if (holder && errno == EWOULDBLOCK) {
            const std::optional<std::string> text = readFileBytes(path);
            if (text) *holder = pid_t(std::strtol(text->c_str(), nullptr, 10));
        }
        return -1;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        // the lock holds without the id; a refused process then names no holder
    }
    return fd;
}

bool registerPortName(const std::string &name) { return registerName(Space::Port, name); }

void unregisterPortName(const std::string &name) {
    if (!acceptable(name)) return;
    const std::string file = lockFile(Space::Port, name);
    std::lock_guard guard(mutex);
    auto found = held().find(file);
    if (found == held().end()) return;
    ::close(found->second);
    held().erase(found);
}

bool isPortNameRegistered(const std::string &name) {
    if (!acceptable(name)) return false;
    {
        std::lock_guard guard(mutex);
        if (held().count(lockFile(Space::Port, name))) return true;
    }
    return heldElsewhere(Space::Port, name);
}

bool registerRunningApplication(const std::string &name) { return registerName(Space::Application, name); }

bool isApplicationRunningWithName(const std::string &name) { return heldElsewhere(Space::Application, name); }

} // namespace zuv::portnames
