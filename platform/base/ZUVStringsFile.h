// Reader for ".strings" resource files: lines of "key" = "value"; with
// C-style comments, backslash escapes (\" \\ \n \t \r \UXXXX) and UTF-8 or
// UTF-16 (with byte-order mark) text.
#pragma once

#include "platform/base/zuv_export.h"

#include <map>
#include <optional>
#include <string>

namespace zuv {

using StringsTable = std::map<std::string, std::string>;

// Parses the text of a strings file; nullopt when it is malformed.
ZUV_EXPORT std::optional<StringsTable> parseStringsText(const std::string &bytes);

// Reads and parses a strings file; nullopt when it is missing or malformed.
ZUV_EXPORT std::optional<StringsTable> readStringsFile(const std::string &path);

} // namespace zuv
