#include "platform/base/ZUVFileIO.h"

#include "platform/base/ZUVSystemLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace zuv {

std::optional<std::string> readFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // A folder opens but fails on the first read, which the stream reports by throwing.
    try {
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return bytes;
    } catch (const std::ios_base::failure &) {
        return std::nullopt;
    }
}

FILE *openFile(const char *path, const char *mode) {
    if (!path || !mode) return nullptr;
    std::string closeOnExec(mode);
    if (closeOnExec.find('e') == std::string::npos) closeOnExec += 'e';
    return std::fopen(path, closeOnExec.c_str());
}

bool replaceFileContents(const std::string &path, std::string_view bytes, std::string *error) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat old;
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    bool ok = systemlog::writeFully(fd, bytes) && ::fsync(fd) == 0;
    int reason = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        reason = errno;
        ok = false;
    }
    if (!ok) {
        if (error) *error = "cannot write " + temporary + ": " + std::strerror(reason);
    } else if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot replace " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

} // namespace zuv

namespace zuv {

bool isChangeableOnlyByOwner(const std::string &path, std::string *reason) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (reason) *reason = path + " is missing";
        return false;
    }
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        if (reason) *reason = path + " is writable by other users";
        return false;
    }
    return true;
}

} // namespace zuv
