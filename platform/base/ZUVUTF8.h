// UTF-8 encoding of single code points.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string>

namespace zuv {

// Appends the UTF-8 bytes of the code point (at most 0x10FFFF) to out.
ZUV_EXPORT void appendUtf8(std::string &out, uint32_t codePoint);

} // namespace zuv
