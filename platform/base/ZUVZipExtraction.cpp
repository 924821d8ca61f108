/*
 * Unpacks a zip archive below a folder under limits, and installs one of its top-level folders at
 * a target path. installArchiveFolder drives the work: it makes a staging folder inside the
 * parent, has extractArchive fill it through a ZUVZipFile reader, then hands the wanted folder to
 * moveIntoPlace. Because staging lies in the same parent as the target, the last step is a rename
 * and not a copy. Failures pass through fail(), which carries the reason back to the caller's
 * error string.
 */
#include "platform/base/ZUVZipExtraction.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVSystemLog.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zuv::zip {

namespace {

// Answers false whatever the reason, so a caller can store it and leave in one return statement; a
// null error drops the reason.
bool fail(std::string *error, const std::string &reason) {
    if (error) *error = reason;
    return false;
}

// Creates the folders of the entry's path one by one, never through a link.
bool makeParentFolders(const std::string &folder, const std::string &name) {
    std::string path = folder;
    size_t start = 0;
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
        path += "/" + name.substr(start, slash - start);
        start = slash + 1;
        // EEXIST is accepted because entries share folders, but mkdir also gives it for a file or
        // a link, so lstat must then show a real directory.
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    }
    return true;
}

bool exists(const std::string &path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Puts the unpacked folder at target: exchanged with an earlier one in one
// step where the file system allows it, else the earlier one is moved aside
// into the staging folder first (and back when the move fails).
bool moveIntoPlace(const std::string &unpacked, const std::string &target, const std::string &staging,
                   std::string *error) {
    if (!exists(target)) {
        if (::rename(unpacked.c_str(), target.c_str()) == 0) return true;
        return fail(error, "cannot move the folder into place: " + std::string(std::strerror(errno)));
    }
    // After the exchange the earlier folder lies at the unpacked path inside staging, where the
    // caller's cleanup removes it.
    if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return true;
    const std::string aside = staging + "/.earlier";
    if (::rename(target.c_str(), aside.c_str()) != 0)
        return fail(error, "cannot move the earlier folder aside: " + std::string(std::strerror(errno)));
    if (::rename(unpacked.c_str(), target.c_str()) == 0) return true;
    // Kept before the next rename, which may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::rename(aside.c_str(), target.c_str());
    return fail(error, "cannot move the folder into place: " + reason);
}

} // namespace

bool isSafeEntryName(const std::string &name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    size_t start = 0;
    // With <= the loop also sees the empty piece after a trailing slash: "a/" passes because that
    // piece ends where the name ends, while "a//b" fails on its empty middle piece.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string component = name.substr(start, end - start);
        if (component == ".." || component == "." || (component.empty() && end != name.size())) return false;
        start = end + 1;
    }
    return true;
}

bool extractArchive(ZUVZipFile &archive, const std::string &folder, const ExtractionLimits &limits,
                    std::string *error) {
    if (!archive.isOpen()) return fail(error, "the archive cannot be read");
    if (!archive.leftOutEntries().empty())
        return fail(error, "the archive holds an entry that is refused: " + archive.leftOutEntries().front());
    std::vector<std::string> names;
    for (const std::string &name : archive.files()) {
        // The name is checked before skip is asked, so a bad name refuses the archive even where
        // skip would pass it over. Skipped entries do not count towards maxEntries.
        if (!isSafeEntryName(name)) return fail(error, "the archive holds an entry that is refused: " + name);
        if (limits.skip && limits.skip(name)) continue;
        names.push_back(name);
    }
    if (names.size() > limits.maxEntries) return fail(error, "the archive holds too many entries");

    uint64_t total = 0;
    std::string piece;
    for (const std::string &name : names) {
        if (!makeParentFolders(folder, name)) return fail(error, "cannot make the folder of " + name);
        if (!archive.openFileWithFilename(name)) return fail(error, "cannot read " + name);
        const std::string path = folder + "/" + name;
        // O_EXCL also makes a name that occurs twice in the archive fail here on its second turn.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            archive.closeFile();
            return fail(error, "cannot create " + name + ": " + std::strerror(errno));
        }
        bool ok = true;
        for (;;) {
            // readFileData cuts the buffer to what it read, so it gets its full size back before
            // the next read.
            piece.resize(ZUVZipFile::kPieceBytes);
            if (!archive.readFileData(piece)) break;
            total += piece.size();
            // The piece is counted before it is written, so one that crosses maxBytes does not
            // reach the disk.
            if (total > limits.maxBytes || !zuv::systemlog::writeFully(fd, piece)) {
                ok = false;
                break;
            }
        }
        // Each close stands left of && so that it runs even when ok is already false. closeFile
        // also turns a read error, which ended the loop like a normal end, into a failure.
        ok = ::close(fd) == 0 && ok;
        ok = archive.closeFile() && ok;
        if (total > limits.maxBytes) return fail(error, "the archive unpacks to more than the limit");
        if (!ok) return fail(error, "cannot unpack " + name);
    }
    return true;
}

bool installArchiveFolder(const std::string &archivePath, const std::string &parent, const std::string &name,
                          const ExtractionLimits &limits, std::string *error) {
    if (archivePath.empty() || !exists(archivePath)) return fail(error, "the archive is missing");
    if (!isSafeEntryName(name) || name.find('/') != std::string::npos)
        return fail(error, "the folder name is refused: " + name);
    if (!zuv::folders::makeFolders(parent)) return fail(error, "cannot make the folder " + parent);
    std::string staging = parent + "/." + name + "-XXXXXX";
    if (!::mkdtemp(staging.data()))
        return fail(error, "cannot make a staging folder: " + std::string(std::strerror(errno)));
    std::string reason;
    bool installed = false;
    {
        auto archive = ZUVZipFile::initExistingZipFileAtPath(archivePath);
        if (!extractArchive(*archive, staging, limits, &reason)) {
            reason = "the archive was not unpacked: " + reason;
        } else {
            struct stat status;
            const std::string unpacked = staging + "/" + name;
            // Folders without files are not created by extractArchive, so an archive holding just
            // an empty folder of this name ends here too.
            if (::lstat(unpacked.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                reason = "the archive holds no folder \"" + name + "\"";
            else
                installed = moveIntoPlace(unpacked, parent + "/" + name, staging, &reason);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    return installed || fail(error, reason);
}

} // namespace zuv::zip
