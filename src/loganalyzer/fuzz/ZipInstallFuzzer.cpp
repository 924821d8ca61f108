// Archive bytes through the check and installation of a package folder (the
// template package comes from a server): whatever the bytes, nothing is
// written outside the parent folder, and the parent holds at most the
// installed folder afterwards (no staging folder is left behind).
#include "ZUVZipExtraction.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string root = [] {
        std::string pattern = fs::temp_directory_path().string() + "/zipinstall-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    const std::string parent = root + "/parent", outside = root + "/outside";
    std::error_code ignored;
    fs::remove_all(parent, ignored);
    fs::create_directories(outside);

    const int fd = memfd_create("archive", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        zuv::zip::ExtractionLimits limits;
        limits.maxEntries = 1000;
        limits.maxBytes = 1 << 20;
        limits.skip = [](const std::string &name) { return name.rfind("__MACOSX/", 0) == 0; };
        const bool installed = zuv::zip::installArchiveFolder("/proc/self/fd/" + std::to_string(fd), parent,
                                                              "Template Package", limits, nullptr);
        size_t entries = 0;
        for (const auto &entry : fs::directory_iterator(parent, ignored)) {
            ++entries;
            if (entry.path().filename() != "Template Package" || !installed) std::abort();
        }
        if (entries > (installed ? 1u : 0u)) std::abort();
        if (!fs::is_empty(outside)) std::abort();
    }
    close(fd);
    return 0;
}
