// Whole-file reading and replacing for the platform layer.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace zuv {

// The whole content of a file; nullopt when it cannot be opened or read.
ZUV_EXPORT std::optional<std::string> readFileBytes(const std::string &path);

// Replaces the file with bytes: they go to a fresh temporary file in the same
// folder (keeping the old file's permissions), flushed to disk and renamed over
// the old one, so a reader sees the old or the new content, never a part.
// On failure the old file stays as it was and error (optional) says why.
// fopen with the descriptor close-on-exec (mode "e" added): files this
// process opens are never inherited by the children it starts.
ZUV_EXPORT FILE *openFile(const char *path, const char *mode);

ZUV_EXPORT bool replaceFileContents(const std::string &path, std::string_view bytes, std::string *error = nullptr);

// Whether nobody but its owner can change what lies at the path (followed
// through links): false, with the reason, when it is missing or writable by
// its group or others. Code is run or loaded only from such files.
ZUV_EXPORT bool isChangeableOnlyByOwner(const std::string &path, std::string *reason = nullptr);

} // namespace zuv
