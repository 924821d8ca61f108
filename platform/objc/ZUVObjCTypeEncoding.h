// Type encodings of the 64-bit Objective-C runtime, as registered methods
// and properties carry them: c C s S i I q Q f d B v * @ # : and structures
// {name=...}; l and L stay 32 bits; pointers '^' take 8 bytes. Structures
// are laid out packed (each field right after the one before).
//
// A method's encoding is its result type followed by its argument types,
// self ('@') and the selector (':') first, as in "v@:@"; qualifiers
// (r n N o O R V) and frame offsets (digits) between them are passed over.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::objc {

// Where the single type that starts at pos ends (one past its last character);
// nullopt when it is malformed or runs past the text.
ZUV_EXPORT std::optional<size_t> typeEncodingEnd(std::string_view encoding, size_t pos = 0);

// The bytes a value of the single type takes; nullopt for a type the runtime
// cannot lay out (arrays, unions, bit fields, unknown characters).
ZUV_EXPORT std::optional<size_t> typeEncodingSize(std::string_view type);

// The result type and then the argument types of a method encoding, qualifiers
// and offsets removed; nullopt when malformed or when it lacks self and the selector.
ZUV_EXPORT std::optional<std::vector<std::string>> splitMethodTypeEncoding(std::string_view types);

} // namespace zuv::objc
