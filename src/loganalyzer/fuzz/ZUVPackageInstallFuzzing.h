// What the fuzz targets over the installation of a package archive share: a
// folder of their own holding the parent the package goes into and a folder
// beside it that must stay empty, the input bytes as an archive file, and the
// check of what an installation left behind. Any breach aborts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace zuv::fuzz {

class PackageInstallFolders {
  public:
    explicit PackageInstallFolders(const char *prefix) {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        parent_ = pattern + "/parent";
        outside_ = pattern + "/outside";
    }
    const std::string &parent() const { return parent_; }
    // An empty folder beside a missing parent, before each input.
    void reset() const {
        std::error_code ignored;
        std::filesystem::remove_all(parent_, ignored);
        std::filesystem::create_directories(outside_);
    }
    // Nothing written beside the parent; the parent holds the package folder
    // alone and only when it was installed; no link below it.
    void check(const std::string &name, bool installed) const {
        std::error_code ignored;
        size_t entries = 0;
        for (const auto &entry : std::filesystem::directory_iterator(parent_, ignored)) {
            ++entries;
            if (entry.path().filename() != name || !installed) std::abort();
        }
        if (entries > (installed ? 1u : 0u)) std::abort();
        for (const auto &entry : std::filesystem::recursive_directory_iterator(parent_, ignored))
            if (entry.is_symlink()) std::abort();
        if (!std::filesystem::is_empty(outside_)) std::abort();
    }

  private:
    std::string parent_, outside_;
};

// The bytes as an anonymous file; written() is false when that failed.
class ArchiveFile {
  public:
    ArchiveFile(const uint8_t *data, size_t size) : fd_(memfd_create("archive", MFD_CLOEXEC)) {
        written_ = fd_ >= 0 && write(fd_, data, size) == ssize_t(size);
    }
    ~ArchiveFile() {
        if (fd_ >= 0) close(fd_);
    }
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;
    bool written() const { return written_; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
    bool written_ = false;
};

} // namespace zuv::fuzz
