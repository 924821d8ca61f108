// Where the macOS folder conventions land on Linux.
//
// "~/Library/..." lives under the user root and "/Library/..." under the
// system root. The roots default to $HOME/.local/share and /var/lib and are
// overridden by ZUV_USER_ROOT and ZUV_SYSTEM_ROOT (tests point both into a
// temporary folder).
#pragma once

#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <vector>

namespace zuv::folders {

ZUV_EXPORT std::string userRoot();
ZUV_EXPORT std::string systemRoot();

// Maps "~/Library/X", "<home>/Library/X" and "/Library/X" to "<root>/X".
// Any other path is returned as it is.
ZUV_EXPORT std::string mapLibraryPath(const std::string &macPath);

// Where the suite's programs are installed: ZUV_APPLICATIONS_ROOT, by default
// "/opt/Quorvane".
ZUV_EXPORT std::string applicationsRoot();

// Maps "/Applications/..." under the applications root: "<Name>.app" is the
// program file "<Name>", "<Name>.app/Contents/..." its bundle
// "<Name>.bundle/Contents/..."; folders on the way keep their names. Any other
// path is returned as it is.
ZUV_EXPORT std::string mapApplicationPath(const std::string &macPath);

// "~" and "~/X" become the home folder and "<home>/X", except that the Library
// folders map as mapLibraryPath maps them. Any other path is returned as it is.
ZUV_EXPORT std::string expandTildeInPath(const std::string &path);

// The user's home folder ($HOME, else the password database).
ZUV_EXPORT std::string homeFolder();

// Creates the folder and its parents; true when it exists afterwards.
ZUV_EXPORT bool makeFolders(const std::string &path);

// The names in a folder (links followed to it), in the order the file system
// gives them, without "." and ".."; none when it cannot be listed.
ZUV_EXPORT std::optional<std::vector<std::string>> listFolder(const std::string &path);

} // namespace zuv::folders
