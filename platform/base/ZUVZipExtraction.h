// Unpacking an untrusted zip archive into a folder of its own. Every entry
// is checked before anything is written: an archive holding a symbolic link,
// an entry the index could not read, an absolute name or a ".." component,
// more entries or more unpacked bytes than the limits allow is refused as a
// whole. Files are created new (never through an existing link) below the
// folder. The caller unpacks into a staging folder and moves the result into
// place only when this answers true, so a failure leaves the old one as it was.
#pragma once

#include "platform/base/ZUVZipFile.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zuv::zip {

struct ExtractionLimits {
    uint64_t maxEntries = 100000;
    uint64_t maxBytes = uint64_t(4) << 30;
    // Entries this answers true for are passed over (for example "__MACOSX/...").
    std::function<bool(const std::string &name)> skip;
};

// Whether the entry name is relative and free of "." and ".." components.
ZUV_EXPORT bool isSafeEntryName(const std::string &name);

// Unpacks the archive's files below folder, which must exist. False with the
// reason at the first refusal or failure; what was written by then stays in
// the folder for the caller to remove.
ZUV_EXPORT bool extractArchive(ZUVZipFile &archive, const std::string &folder, const ExtractionLimits &limits,
                               std::string *error);

// Installs the folder `name` that the archive at archivePath holds at its top
// level as parent/name: unpacked into a staging folder made inside parent
// (created when missing) and moved into place only when complete, exchanged
// with an earlier one in one step where the file system allows it. The
// staging folder, with the earlier folder, is removed in every case. False
// with the reason when parent/name was not changed.
ZUV_EXPORT bool installArchiveFolder(const std::string &archivePath, const std::string &parent,
                                     const std::string &name, const ExtractionLimits &limits, std::string *error);

} // namespace zuv::zip
