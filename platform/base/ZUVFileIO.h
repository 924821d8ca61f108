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

// fopen with the descriptor close-on-exec (mode "e" added): files this
// process opens are never inherited by the children it starts.
ZUV_EXPORT FILE *openFile(const char *path, const char *mode);

// Replaces the file with bytes: they go to a fresh temporary file in the same
// folder, flushed to disk and renamed over the old one, so a reader sees the
// old or the new content, never a part. A replaced file keeps its
// permissions; a new one gets 0666 less the process's umask, as any file
// the process creates. On failure the old file stays as it was and error
// (optional) says why.
ZUV_EXPORT bool replaceFileContents(const std::string &path, std::string_view bytes, std::string *error = nullptr);
// The same for a file that only its owner may read (password digests,
// secrets): new or replaced, it has mode 0600, at every moment.
ZUV_EXPORT bool replacePrivateFileContents(const std::string &path, std::string_view bytes,
                                           std::string *error = nullptr);

// Removes the regular files right in the folder whose names begin with
// prefix and end with suffix and that were last changed more than the
// seconds ago (links and folders stay); how many went. For logs that roll.
ZUV_EXPORT size_t removeFilesOlderThan(const std::string &folder, std::string_view prefix, std::string_view suffix,
                                       double seconds);

// Whether nobody but its owner can change what lies at the path (followed
// through links): false, with the reason, when it is missing or writable by
// its group or others. Code is run or loaded only from such files.
ZUV_EXPORT bool isChangeableOnlyByOwner(const std::string &path, std::string *reason = nullptr);

} // namespace zuv
