// Lenient reading of numbers and flags from text, as the platform strings do it:
// leading white space and a sign are accepted, reading stops at the first
// character that does not fit, and a text without a number reads as 0.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string_view>

namespace zuv {

// Saturates at the 32-bit limits.
ZUV_EXPORT int32_t intValue(std::string_view text);
// Saturates at the 64-bit limits.
ZUV_EXPORT int64_t longLongValue(std::string_view text);
// Decimal notation with an optional fraction and exponent, always with "." (never the locale's separator).
ZUV_EXPORT double doubleValue(std::string_view text);
// YES when, after white space, a sign and leading zeros, the text begins with
// "Y", "y", "T", "t" or a digit 1 to 9.
ZUV_EXPORT bool boolValue(std::string_view text);

} // namespace zuv
