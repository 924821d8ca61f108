/*
 * Wraps minizip in one object that is either a writer or a reader, told apart by which of its two
 * handles is set. A writer fills a temporary file through the add methods, and close() finishes
 * it, syncs it and renames it to url_. A reader scans the central directory once in buildIndex and
 * later finds entries by name in that index. Its entries are streamed in the order
 * openFileWithFilename, readFileData until false, then closeFile, which is where a read error or a
 * checksum mismatch shows. The factories return an object even when opening failed, so callers
 * check isOpen() or the answer of the next call.
 */
#include "platform/base/ZUVZipFile.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVString.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVSystemLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kArchiveComment = "ZUV";
constexpr const char *kLogSender = "ZUVZipFile";

void logMessage(const std::string &text) {
    zuv::systemlog::log(5, kLogSender, text);
}

std::string formatDate(ZUVAbsoluteTime time) {
    return zuv::formatLocalTime(time, "%Y-%m-%d %H:%M:%S %z");
}

std::string joinPath(const std::string &folder, const std::string &name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The extension of a file name in lower case; empty without one.
std::string lowerExtension(const std::string &name) {
    // "Trace.LOG" gives "log" and "a.tar.gz" gives "gz"; ".profile" gives nothing, because a dot
    // in first place starts a hidden name and not an extension.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return zuv::lowercased(name.substr(dot + 1));
}

std::string_view withoutLeadingSlash(std::string_view name) {
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return name;
}

// Moves the Unix time to the epoch of ZUVAbsoluteTime and keeps the nanoseconds as a fraction of a
// second.
ZUVAbsoluteTime absoluteTime(const statx_timestamp &stamp) {
    return double(stamp.tv_sec) - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970 + stamp.tv_nsec / 1e9;
}

} // namespace

// ---- archives held in memory: minizip reads them through these functions ---------------------

struct ZUVZipFile::MemoryArchive {
    // A view, not a copy: the caller's bytes are read directly each time minizip asks for data.
    std::string_view bytes;
    uint64_t position = 0;
    zlib_filefunc64_def functions{};

    // Hands the opaque pointer back as the stream, so the other callbacks receive this object; the
    // file name is ignored.
    static voidpf open(voidpf opaque, const void *, int) { return opaque; }
    static uLong read(voidpf, voidpf stream, void *buffer, uLong size) {
        auto *file = static_cast<MemoryArchive *>(stream);
        // Reads are cut at the end of the bytes: with 100 bytes and position 90, a request for 64
        // copies 10, and the next one gives 0.
        const uint64_t left = file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
        const uLong count = uLong(std::min<uint64_t>(size, left));
        if (count) std::memcpy(buffer, file->bytes.data() + file->position, count);
        file->position += count;
        return count;
    }
    // Taking 0 bytes tells minizip that a write failed; the archive is read-only.
    static uLong write(voidpf, voidpf, const void *, uLong) { return 0; }
    static ZPOS64_T tell(voidpf, voidpf stream) { return static_cast<MemoryArchive *>(stream)->position; }
    static long seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        auto *file = static_cast<MemoryArchive *>(stream);
        uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file->position;
        if (origin == ZLIB_FILEFUNC_SEEK_END) base = file->bytes.size();
        // The offset is tested alone first, so that base + offset cannot wrap round and pass the
        // second test. Seeking exactly to the end is allowed; a refused seek leaves the position
        // as it was.
        if (offset > file->bytes.size() || base + offset > file->bytes.size()) return -1;
        file->position = base + offset;
        return 0;
    }
    static int close(voidpf, voidpf) { return 0; }
    static int error(voidpf, voidpf) { return 0; }

    explicit MemoryArchive(std::string_view archive) : bytes(archive) {
        functions.zopen64_file = open;
        functions.zread_file = read;
        functions.zwrite_file = write;
        functions.ztell64_file = tell;
        functions.zseek64_file = seek;
        functions.zclose_file = close;
        functions.zerror_file = error;
        // minizip gets this address back on each call, so the object must stay where it was built;
        // ZUVZipFile holds it by unique_ptr.
        functions.opaque = this;
    }
};

// ---- creating and ending ---------------------------------------------------------------------

std::unique_ptr<ZUVZipFile> ZUVZipFile::initZipFileAtPath(const std::string &path, int append) {
    // The constructor is private, which rules out make_unique here.
    std::unique_ptr<ZUVZipFile> zip(new ZUVZipFile);
    zip->url_ = path;
    // The temporary file is made beside the target so that the rename in close() stays within one
    // file system. Its descriptor is closed at once because minizip opens the file by name.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return zip;
    ::close(fd);
    if (append != APPEND_STATUS_CREATE) {
        // the existing archive is carried into the temporary file and added to there
        std::error_code error;
        // mkostemp has already created the file, so the copy has to be allowed to overwrite it.
        // When there is no archive to copy, the writer comes back not open.
        std::filesystem::copy_file(path, temporary, std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            ::unlink(temporary.c_str());
            return zip;
        }
    }
    zip->zFileHandle_ = zipOpen64(temporary.c_str(), append);
    if (zip->zFileHandle_) {
        // Set only together with the handle: close() relies on a temporary path being there
        // whenever zFileHandle_ is.
        zip->temporaryPath_ = std::move(temporary);
    } else {
        ::unlink(temporary.c_str());
    }
    return zip;
}

std::unique_ptr<ZUVZipFile> ZUVZipFile::initNewZipFileAtPath(const std::string &path) {
    return initZipFileAtPath(path, APPEND_STATUS_CREATE);
}

std::unique_ptr<ZUVZipFile> ZUVZipFile::initExistingZipFileAtPath(const std::string &path) {
    std::unique_ptr<ZUVZipFile> zip(new ZUVZipFile);
    zip->url_ = path;
    zip->uzFileHandle_ = unzOpen64(path.c_str());
    // Also called when the open failed; the index is then simply empty.
    zip->buildIndex();
    return zip;
}

std::unique_ptr<ZUVZipFile> ZUVZipFile::initExistingZipFileWithBytes(std::string_view bytes) {
    std::unique_ptr<ZUVZipFile> zip(new ZUVZipFile);
    // Must exist before unzOpen2_64, which is given its function table, and must outlive the
    // handle, since closing the handle calls back into it.
    zip->memory_ = std::make_unique<MemoryArchive>(bytes);
    zip->uzFileHandle_ = unzOpen2_64("", &zip->memory_->functions);
    zip->buildIndex();
    return zip;
}

ZUVZipFile::~ZUVZipFile() {
    // Runs before the members are destroyed, so memory_ is still alive while unzClose uses it. It
    // also means that dropping a writer without calling close() still replaces the target.
    close();
}

void ZUVZipFile::close() {
    if (zFileHandle_) {
        // zipClose writes the central directory, so the file is a complete archive only from here
        // on. The sync and the rename have to follow it.
        bool closed = zipClose(zFileHandle_, kArchiveComment) == ZIP_OK;
        zFileHandle_ = nullptr;
        // on disk before it takes the target's name
        if (const int fd = ::open(temporaryPath_.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            closed = closed && ::fsync(fd) == 0;
            ::close(fd);
        } else {
            closed = false;
        }
        // After a failed close or sync the rename is not tried, and the target keeps its old
        // content. The caller learns of a failure from the log alone. url_ is read only now, so a
        // setUrl() before close() changes where the archive goes.
        if (!closed || std::rename(temporaryPath_.c_str(), url_.c_str()) != 0) {
            logMessage("zipClose() failed for " + url_);
            ::unlink(temporaryPath_.c_str());
        }
        temporaryPath_.clear();
    }
    if (uzFileHandle_) {
        unzClose(uzFileHandle_);
        uzFileHandle_ = nullptr;
    }
}

bool ZUVZipFile::isOpen() const {
    return zFileHandle_ || uzFileHandle_;
}

void ZUVZipFile::fileInfoForDate(zip_fileinfo &info, ZUVAbsoluteTime date) {
    const zuv::LocalDateTime local = zuv::localDateTime(date);
    info.tmz_date.tm_year = uInt(local.year);
    // minizip counts months from 0 and LocalDateTime from 1: July is 6 here and 7 there.
    // dateFromFileInfo adds the 1 back.
    info.tmz_date.tm_mon = uInt(local.month - 1);
    info.tmz_date.tm_mday = uInt(local.day);
    info.tmz_date.tm_hour = uInt(local.hour);
    info.tmz_date.tm_min = uInt(local.minute);
    // Zip stores seconds in steps of two, so a file of 12:30:45 reads back as 12:30:44.
    info.tmz_date.tm_sec = uInt(local.second);
}

ZUVAbsoluteTime ZUVZipFile::dateFromFileInfo(const unz_file_info64 &info) {
    zuv::LocalDateTime local;
    local.year = int(info.tmu_date.tm_year);
    local.month = int(info.tmu_date.tm_mon) + 1;
    local.day = int(info.tmu_date.tm_mday);
    local.hour = int(info.tmu_date.tm_hour);
    local.minute = int(info.tmu_date.tm_min);
    local.second = int(info.tmu_date.tm_sec);
    ZUVAbsoluteTime time = 0;
    // Date fields that cannot be converted give 0, so a 0 in the index may mean an unusable date.
    return zuv::absoluteTimeFromLocal(local, time) ? time : 0;
}

// ---- writing ---------------------------------------------------------------------------------

namespace {

int openEntry(zipFile zip, const std::string &filename, const zip_fileinfo &info) {
    return zipOpenNewFileInZip(zip, filename.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_DEFAULT_COMPRESSION);
}

} // namespace

bool ZUVZipFile::addData(std::string_view bytes, const std::string &filename, const zip_fileinfo &fileInfo) {
    // minizip takes the length as an unsigned int, so a larger block is refused here and not cut.
    if (filename.empty() || !zFileHandle_ || bytes.size() > UINT32_MAX) return false;
    if (openEntry(zFileHandle_, filename, fileInfo) != ZIP_OK) return false;
    const bool written = zipWriteInFileInZip(zFileHandle_, bytes.data(), unsigned(bytes.size())) == ZIP_OK;
    // Closed even after a failed write, so that the next entry can be started.
    const bool closed = zipCloseFileInZip(zFileHandle_) == ZIP_OK;
    return written && closed;
}

bool ZUVZipFile::addContentsOfFileAtPath(const std::string &path, const std::string &filename) {
    if (path.empty() || filename.empty() || !zFileHandle_) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        logMessage("No input stream for file " + filename);
        return false;
    }
    zip_fileinfo info{};
    // Without a readable modification date the entry is still added, with its date fields left at
    // zero.
    if (const auto modified = dateAttributeForFile(path, DateKey::Modification)) fileInfoForDate(info, *modified);
    if (const int error = openEntry(zFileHandle_, filename, info); error != ZIP_OK) {
        logMessage("zipOpenNewFileInZip() returned error " + std::to_string(error) + " for file " + filename);
        ::close(fd);
        return false;
    }
    // A file that grows while it is copied is stored as far as it was long
    // when the copy began, so that a busy log cannot keep the copy going.
    struct stat status;
    // An empty file gives 0, which skips the loop and stores an empty entry. A pipe or device has
    // no useful size and is read until its end. A file of 150000 bytes is copied in pieces of
    // 65536, 65536 and 18928.
    uint64_t left = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? uint64_t(status.st_size) : UINT64_MAX;
    std::string buffer(kPieceBytes, '\0');
    bool copied = true;
    while (left > 0) {
        const ssize_t count = ::read(fd, buffer.data(), size_t(std::min<uint64_t>(buffer.size(), left)));
        if (count < 0 && errno == EINTR) continue;
        // The file became shorter than it was at the start; what was read is kept and counts as
        // success.
        if (count == 0) break;
        if (count < 0) {
            logMessage("NSStream:read returned error code " + std::to_string(count) + " for file " + filename);
            copied = false;
            break;
        }
        left -= uint64_t(count);
        if (const int error = zipWriteInFileInZip(zFileHandle_, buffer.data(), unsigned(count)); error != ZIP_OK) {
            logMessage("zipWriteInFileInZip() returned error " + std::to_string(error) + " for file " + filename);
            copied = false;
            break;
        }
    }
    ::close(fd);
    // The entry is closed after a failed copy too. It then stays in the archive with what was
    // copied, while the answer is false.
    if (const int error = zipCloseFileInZip(zFileHandle_); error != ZIP_OK) {
        logMessage("zipCloseFileInZip() returned error " + std::to_string(error) + " for file " + filename);
        return false;
    }
    return copied;
}

bool ZUVZipFile::addContentsOfDirectoryAtPath(const std::string &path, bool recursive,
                                              const std::string &baseZipFilename,
                                              const std::optional<std::vector<std::string>> &allowedExtensions,
                                              const std::optional<std::string> &prefix,
                                              std::optional<ZUVAbsoluteTime> excludeLogBefore, bool deleteExcluded) {
    // A folder that cannot be listed counts as having nothing to add, so it does not stop the walk
    // of its parent.
    const auto names = zuv::folders::listFolder(path);
    if (!names) return true;
    for (const std::string &name : *names) {
        // Hidden files and hidden folders are passed over at each level.
        if (name.front() == '.') continue;
        const std::string fullPath = joinPath(path, name);
        const std::string entryName = joinPath(baseZipFilename, name);
        struct stat status;
        // stat follows links, so a link to a file is stored as that file's content. A name that
        // has vanished since the listing is skipped.
        if (::stat(fullPath.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            if (!recursive) continue;
            // The entry name grows with the depth: base "logs" and folder "a" store x.log as
            // "logs/a/x.log". The extension, prefix and date filters test files, not the folders
            // on the way.
            if (!addContentsOfDirectoryAtPath(fullPath, recursive, entryName, allowedExtensions, prefix,
                                              excludeLogBefore, deleteExcluded)) {
                logMessage("Stop at directory " + fullPath);
                return false;
            }
            continue;
        }
        if (allowedExtensions &&
            std::find(allowedExtensions->begin(), allowedExtensions->end(), lowerExtension(name)) ==
                allowedExtensions->end())
            continue;
        if (prefix && !name.starts_with(*prefix)) continue;
        if (excludeLogBefore) {
            // A file whose date cannot be read is not excluded; it goes on to be added.
            const auto created = dateAttributeForFile(fullPath, DateKey::Creation);
            if (created && *created < *excludeLogBefore) {
                const std::string when = formatDate(*created) + " was earlier than " + formatDate(*excludeLogBefore);
                if (!deleteExcluded) {
                    logMessage("Excluding " + fullPath + " from ZUV profile because creation date at " + when);
                } else if (std::error_code error; std::filesystem::remove(fullPath, error)) {
                    logMessage("Deleted " + fullPath + " because creation date at " + when);
                } else {
                    // The error from the condition above is still in scope in this branch. A file
                    // that could not be deleted is only logged: it is left out of the archive and
                    // the walk goes on.
                    logMessage("Error " + error.message() + " deleting " + fullPath + " because creation date at " +
                               when);
                }
                continue;
            }
        }
        if (!addContentsOfFileAtPath(fullPath, entryName)) {
            logMessage("Stop at file " + fullPath);
            return false;
        }
    }
    return true;
}

std::optional<ZUVAbsoluteTime> ZUVZipFile::dateAttributeForFile(const std::string &path, DateKey key) {
    struct statx status;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &status) != 0) return std::nullopt;
    const ZUVAbsoluteTime modified = absoluteTime(status.stx_mtime);
    // The file system says in stx_mask whether it filled in a birth time; without that bit the
    // field must not be used.
    if (key == DateKey::Modification || !(status.stx_mask & STATX_BTIME)) return modified;
    // A copy that kept its modification time is born later than it was modified. One made today
    // from a log last written a week ago counts as a week old, so a cut-off treats it by its
    // content.
    return std::min(absoluteTime(status.stx_btime), modified);
}

// ---- reading ---------------------------------------------------------------------------------

void ZUVZipFile::buildIndex() {
    uzFiles_.clear();
    leftOut_.clear();
    if (!uzFileHandle_ || unzGoToFirstFile(uzFileHandle_) != UNZ_OK) return;
    char name[kMaxEntryNameBytes];
    do {
        unz_file_info64 info{};
        // In a do-while loop, continue jumps to the condition, so each skipped entry still
        // advances to the next one.
        if (unzGetCurrentFileInfo64(uzFileHandle_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            continue;
        // a name that does not fit the buffer would be cut: it is left out
        if (info.size_filename >= sizeof name) {
            leftOut_.push_back("(a name of " + std::to_string(info.size_filename) + " bytes)");
            continue;
        }
        // The upper half of the external attributes holds the Unix mode: 0x41ED0000 gives 0x41ED,
        // and its type bits 0x4000 mean a directory. 0xA000 is a symbolic link. Entries written
        // without a Unix mode give 0 and are kept.
        const uint32_t fileType = (uint32_t(info.external_fa) >> 16) & 0xF000;
        if (fileType == 0x4000) continue;
        if (fileType == 0xA000) {
            leftOut_.push_back(std::string(name, info.size_filename));
            continue;
        }
        unz64_file_pos position{};
        if (unzGetFilePos64(uzFileHandle_, &position) != UNZ_OK) continue;
        const std::string_view bytes(name, info.size_filename);
        // A zero byte inside the name would end it early wherever it is used as a C string, so
        // that the checked name and the used one would differ.
        if (bytes.find('\0') != std::string_view::npos || !ZUVStringIsValidUTF8(bytes.data(), bytes.size())) {
            leftOut_.push_back("(a name that is not UTF-8)");
            continue;
        }
        // Duplicate names are all kept, in directory order; a lookup by name finds the first.
        uzFiles_.push_back({std::string(bytes), position.num_of_file, position.pos_in_zip_directory,
                            dateFromFileInfo(info)});
    } while (unzGoToNextFile(uzFileHandle_) == UNZ_OK);
}

std::vector<std::string> ZUVZipFile::files() const {
    std::vector<std::string> names;
    if (!uzFileHandle_) return names;
    // buildIndex knows folders by their Unix mode alone. Those without one are still in the index
    // and are recognised here by their trailing slash.
    for (const Entry &entry : uzFiles_)
        if (entry.path.empty() || entry.path.back() != '/') names.push_back(entry.path);
    return names;
}

const ZUVZipFile::Entry *ZUVZipFile::infoForFilename(std::string_view filename) const {
    // One leading slash is dropped, so the paths from enumerateFilesInFolder can be looked up as
    // they are. The pointer returned points into the index, which is built once, in the factory.
    filename = withoutLeadingSlash(filename);
    for (const Entry &entry : uzFiles_)
        if (entry.path == filename) return &entry;
    return nullptr;
}

bool ZUVZipFile::hasFileWithFilename(std::string_view filename) const {
    return uzFileHandle_ && infoForFilename(filename);
}

std::optional<ZUVAbsoluteTime> ZUVZipFile::modifiedDateForFilename(std::string_view filename) const {
    const Entry *entry = uzFileHandle_ ? infoForFilename(filename) : nullptr;
    if (!entry) return std::nullopt;
    return entry->date;
}

bool ZUVZipFile::openFileWithFilename(std::string_view filename) {
    if (!uzFileHandle_) return false;
    const Entry *entry = infoForFilename(filename);
    if (!entry) return false;
    // unz64_file_pos takes the directory offset first and the ordinal second, the reverse of their
    // order in Entry.
    unz64_file_pos position{entry->pos, entry->num};
    // An error left from an entry that was never closed must not count against this one.
    readFailed_ = false;
    return unzGoToFilePos64(uzFileHandle_, &position) == UNZ_OK && unzOpenCurrentFile(uzFileHandle_) == UNZ_OK;
}

bool ZUVZipFile::readFileData(std::string &buffer) {
    if (!uzFileHandle_ || buffer.empty()) return false;
    const unsigned wanted = unsigned(std::min<size_t>(buffer.size(), UINT32_MAX));
    const int count = unzReadCurrentFile(uzFileHandle_, buffer.data(), wanted);
    // Zero is the end of the entry and a negative count is an error. Both answer false here, so
    // the flag keeps the difference for closeFile().
    if (count < 0) readFailed_ = true;
    if (count <= 0) return false;
    buffer.resize(size_t(count));
    return true;
}

std::optional<std::string> ZUVZipFile::readFile(uint64_t limit) {
    std::string contents;
    std::string piece(kPieceBytes, '\0');
    for (; readFileData(piece); piece.resize(kPieceBytes)) {
        // the header's size is not trusted: the limit holds for what inflates
        if (contents.size() + piece.size() > limit) return std::nullopt;
        contents += piece;
    }
    // A read error ends the loop just as the end does, so the contents can be partial; closeFile()
    // has to answer true before they count as whole.
    return contents;
}

bool ZUVZipFile::closeFile() {
    // Taken and cleared first, so the flag does not outlive the entry whatever the close answers.
    // minizip compares the checksum only when the entry was read to its end.
    const bool readFailed = readFailed_;
    readFailed_ = false;
    return uzFileHandle_ && unzCloseCurrentFile(uzFileHandle_) == UNZ_OK && !readFailed;
}

std::vector<std::string> ZUVZipFile::enumerateFilesInFolder(const std::string &folder) {
    std::vector<std::string> paths;
    // Walks the central directory again and not the index, so symbolic links that buildIndex left
    // out can appear in the result. This moves the handle's current entry, which is harmless to
    // later lookups because openFileWithFilename goes to its own position.
    if (!uzFileHandle_ || unzGoToFirstFile(uzFileHandle_) != UNZ_OK) return paths;
    const size_t n = folder.size();
    char name[kMaxEntryNameBytes];
    do {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(uzFileHandle_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name)
            continue;
        const std::string_view entry(name, info.size_filename);
        if (entry.size() > n + 1 && entry.substr(0, n) == folder && entry.find('/', n + 1) == std::string_view::npos)
            paths.push_back("/" + std::string(entry));
    } while (unzGoToNextFile(uzFileHandle_) == UNZ_OK);
    return paths;
}
