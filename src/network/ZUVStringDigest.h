// Digests of texts.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>
#include <string_view>

// The SHA-1 of the text's UTF-8 bytes as 40 lower-case hexadecimal digits:
// the password digest of the channel login.
ZUV_EXPORT std::string sha1Digest(std::string_view text);
