// Archive bytes through the check and installation of a package folder (the
// template package comes from a server): whatever the bytes, nothing is
// written outside the parent folder, and the parent holds at most the
// installed folder afterwards (no staging folder is left behind).
#include "loganalyzer/fuzz/ZUVPackageInstallFuzzing.h"
#include "platform/base/ZUVZipExtraction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const zuv::fuzz::PackageInstallFolders folders("zipinstall");
    folders.reset();
    const zuv::fuzz::ArchiveFile archive(data, size);
    if (!archive.written()) return 0;
    zuv::zip::ExtractionLimits limits;
    limits.maxEntries = 1000;
    limits.maxBytes = 1 << 20;
    limits.skip = [](const std::string &name) { return name.starts_with("__MACOSX/"); };
    const bool installed =
        zuv::zip::installArchiveFolder(archive.path(), folders.parent(), "Template Package", limits, nullptr);
    folders.check("Template Package", installed);
    return 0;
}
