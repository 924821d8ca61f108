/*
 * Lists and reads log files from a folder tree through POSIX calls, or from an archive by passing
 * each request on to its ZUVZipFile. The folder side walks the tree anew on each listing and keeps
 * at most one descriptor open for streaming. Whole-file reads in a folder do not touch that
 * descriptor, whereas the archive side uses one object for both.
 */
#include "loganalyzer/ZUVLogContainer.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// ---- folders ---------------------------------------------------------------------------------

namespace {

using FolderIdentity = std::pair<dev_t, ino_t>;

// Depth first: every file below a subfolder comes before the entries after it.
void addPath(const std::string &path, std::vector<std::string> &files, std::set<FolderIdentity> &visited) {
    struct stat target;
    // Follows links, so a link whose target is gone fails here and is skipped.
    if (::stat(path.c_str(), &target) != 0) return;
    if (!S_ISDIR(target.st_mode)) {
        struct stat own;
        // The second look does not follow links and tells a real file from a link to one,
        // including when the root itself is a file.
        if (::lstat(path.c_str(), &own) == 0 && !S_ISLNK(own.st_mode)) files.push_back(path);
        return;
    }
    // links may lead back to a folder already walked: it is walked once
    if (!visited.insert({target.st_dev, target.st_ino}).second) return;
    const auto names = zuv::folders::listFolder(path);
    // A folder that cannot be listed adds nothing, and the walk goes on with its siblings.
    if (!names) return;
    const std::string folder = path.empty() || path.back() == '/' ? path : path + "/";
    for (const std::string &name : *names)
        if (name.front() != '.') addPath(folder + name, files, visited);
}

} // namespace

ZUVLogFolderContainer::ZUVLogFolderContainer(std::string rootPath) : baseURL_(std::move(rootPath)) {}

ZUVLogFolderContainer::~ZUVLogFolderContainer() {
    closeFile();
}

std::unique_ptr<ZUVLogFolderContainer> ZUVLogFolderContainer::initWithURL(const std::string &path) {
    return std::make_unique<ZUVLogFolderContainer>(path);
}

std::vector<std::string> ZUVLogFolderContainer::files() {
    std::vector<std::string> files;
    std::set<FolderIdentity> visited;
    addPath(baseURL_, files, visited);
    return files;
}

std::optional<std::string> ZUVLogFolderContainer::dataForPath(const std::string &path) {
    return zuv::readFileBytes(path);
}

bool ZUVLogFolderContainer::openFileWithFilename(const std::string &path) {
    closeFile();
    // A failed open stores a negative value, which the other methods take as no file open. The
    // descriptor is not passed on to programs started later.
    fileStream_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fileStream_ >= 0;
}

bool ZUVLogFolderContainer::readFileData(std::string &buffer) {
    // A read of zero bytes could not be told from the end of the file, so an empty buffer is
    // refused.
    if (fileStream_ < 0 || buffer.empty()) return false;
    ssize_t count;
    // A signal may interrupt the read before data came; that is not an error and the read is tried
    // again.
    do {
        count = ::read(fileStream_, buffer.data(), buffer.size());
    } while (count < 0 && errno == EINTR);
    if (count <= 0) return false;
    // The next call with this buffer asks for at most this many bytes, unless the caller enlarges
    // it again.
    buffer.resize(size_t(count));
    return true;
}

bool ZUVLogFolderContainer::isOnFileSystem(const std::string &) {
    return true;
}

void ZUVLogFolderContainer::closeFile() {
    if (fileStream_ >= 0) ::close(fileStream_);
    fileStream_ = -1;
}

// ---- zip archives ----------------------------------------------------------------------------

ZUVLogZipContainer::ZUVLogZipContainer(const std::string &archivePath)
    : file_(ZUVZipFile::initExistingZipFileAtPath(archivePath)) {}

std::unique_ptr<ZUVLogZipContainer> ZUVLogZipContainer::initWithURL(const std::string &path) {
    return std::make_unique<ZUVLogZipContainer>(path);
}

std::vector<std::string> ZUVLogZipContainer::files() {
    return file_->files();
}

std::optional<std::string> ZUVLogZipContainer::dataForPath(const std::string &path) {
    // Uses the same archive object as streaming and closes it afterwards, even when nothing could
    // be read, so it must not be called between two readFileData calls.
    if (!file_->openFileWithFilename(path)) return std::nullopt;
    std::optional<std::string> data = file_->readFile();
    file_->closeFile();
    return data;
}

bool ZUVLogZipContainer::openFileWithFilename(const std::string &path) {
    return file_->openFileWithFilename(path);
}

bool ZUVLogZipContainer::readFileData(std::string &buffer) {
    return file_->readFileData(buffer);
}

bool ZUVLogZipContainer::isOnFileSystem(const std::string &) {
    return false;
}

void ZUVLogZipContainer::closeFile() {
    file_->closeFile();
}

bool ZUVLogZipContainer::hasFileWithFilename(const std::string &path) const {
    return file_->hasFileWithFilename(path);
}
