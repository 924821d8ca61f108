// The desktop's applications for file types: the MIME type the desktop's
// shared MIME database gives a file name extension, the application the
// desktop opens that type with (its default from the "mimeapps.list" files,
// else the applications that declare the type), and opening a file with it.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>
#include <vector>

namespace zuv::desktop {

// Where the desktop keeps its settings and application entries.
struct ZUV_EXPORT SearchDirs {
    std::vector<std::string> config; // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
    std::vector<std::string> data;   // $XDG_DATA_HOME, then $XDG_DATA_DIRS
    static SearchDirs fromEnvironment();
};

// The MIME type of files with the extension (without its dot); empty when the
// database knows the extension by none but the generic types.
ZUV_EXPORT std::string mimeTypeForExtension(const std::string &extension);

// The path of the desktop entry of the application that opens the MIME type:
// the first installed one named under "Default Applications" in the
// "mimeapps.list" files (settings folders first, then each data folder's
// "applications"), else under "Added Associations", else any installed
// application that declares the type; none named under "Removed
// Associations". Empty when there is none.
ZUV_EXPORT std::string applicationForMimeType(const std::string &mimeType,
                                              const SearchDirs &dirs = SearchDirs::fromEnvironment());

// The application for files with the extension; empty when there is none.
ZUV_EXPORT std::string applicationForExtension(const std::string &extension);

// Opens the file with the desktop's application for it; false when none took it.
ZUV_EXPORT bool openWithDefaultApplication(const std::string &path);

} // namespace zuv::desktop
