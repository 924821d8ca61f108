/*
 * Reads whole files, replaces them in one step, clears old ones out of a folder and checks write
 * permissions. Both replacing functions go through replaceWith and differ only in the mode they
 * ask for: it fills a temporary file made by createBeside, flushes it and renames it onto the
 * target. The temporary lies in the target's folder because rename cannot cross file systems.
 */
#include "platform/base/ZUVFileIO.h"

#include "platform/base/ZUVSystemLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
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
    // "rb" becomes "rbe"; a mode that already holds an e is passed on as it is.
    if (closeOnExec.find('e') == std::string::npos) closeOnExec += 'e';
    return std::fopen(path, closeOnExec.c_str());
}

namespace {

// A fresh file beside the path, "<path>.XXXXXX" with six random letters or
// digits, opened for writing. The kernel applies the umask to the mode, as
// for every file the process creates (umask itself would have to change the
// process-wide mask to read it).
int createBeside(const std::string &path, mode_t mode, std::string &temporary) {
    static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
            if (errno == EINTR) continue;
            return -1;
        }
        temporary = path + ".";
        for (unsigned char c : random) temporary += kCharacters[c % (sizeof kCharacters - 1)];
        // O_EXCL makes the open fail when the name is taken, even by a link, so an existing file
        // is never opened here. A clash draws a new name, up to 100 attempts.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool replaceWith(const std::string &path, std::string_view bytes, bool ownerOnly, std::string *error) {
    std::string temporary;
    const int fd = createBeside(path, ownerOnly ? 0600 : 0666, temporary);
    if (fd < 0) {
        if (error) *error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat old;
    // The mode is set on the temporary before any byte is written, since the rename carries it
    // over to the target.
    if (ownerOnly) ::fchmod(fd, 0600); // whatever the umask took away
    else if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    // The flush has to come before the rename; otherwise a crash could leave the target's name on
    // data that never reached the disk.
    bool ok = systemlog::writeFully(fd, bytes) && ::fsync(fd) == 0;
    int reason = ok ? 0 : errno;
    // close can report a late write error; a reason noted earlier is kept.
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
    // After a failed write or rename the temporary still exists under its own name and would pile
    // up beside the target.
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

} // namespace

bool replaceFileContents(const std::string &path, std::string_view bytes, std::string *error) {
    return replaceWith(path, bytes, false, error);
}

bool replacePrivateFileContents(const std::string &path, std::string_view bytes, std::string *error) {
    return replaceWith(path, bytes, true, error);
}

size_t removeFilesOlderThan(const std::string &folder, std::string_view prefix, std::string_view suffix,
                            double seconds) {
    DIR *entries = opendir(folder.c_str());
    if (!entries) return 0;
    const time_t changedBefore = time(nullptr) - time_t(seconds);
    size_t removed = 0;
    while (const dirent *entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        // The length test keeps prefix and suffix from sharing characters: "ab" and "bc" do not
        // match the name "abc".
        if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        struct stat info {};
        // The name is looked up in the open folder without following links, so a link is seen as a
        // link and skipped. A file changed exactly at the limit stays.
        if (fstatat(dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_mtime >= changedBefore)
            continue;
        if (unlinkat(dirfd(entries), entry->d_name, 0) == 0) ++removed;
    }
    closedir(entries);
    return removed;
}

} // namespace zuv

namespace zuv {

bool isChangeableOnlyByOwner(const std::string &path, std::string *reason) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (reason) *reason = path + " is missing";
        return false;
    }
    // Only these two bits count: modes 0644 and 0755 pass, 0664 and 0602 do not.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        if (reason) *reason = path + " is writable by other users";
        return false;
    }
    return true;
}

} // namespace zuv
