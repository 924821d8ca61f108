// Small helpers on byte strings that many units share: trimming blanks,
// lower-casing, prefix and suffix tests that ignore case, replacing every
// occurrence, splitting at a separator and a path's lower-case extension.
// They work on bytes, with the ASCII rules only: a byte outside ASCII is
// never a blank, a letter or a separator here, so UTF-8 text passes through
// as it is. Prefix and suffix tests that keep case are std::string_view's
// own starts_with and ends_with.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// Spaces, tabs and line ends: what trimming takes off unless told otherwise.
inline constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";
// Spaces and tabs only.
inline constexpr std::string_view kBlanks = " \t";
// The space and every control byte below it (NUL included).
inline constexpr std::string_view kSpaceAndControlBytes{
    "\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x20",
    33};
// What the C library's isspace finds in the "C" locale.
inline constexpr std::string_view kCWhitespace = " \t\n\v\f\r";

// The text without the bytes of the set at its start and its end. The answer
// is a view into the text: keep the text alive while it is used.
ZUV_EXPORT std::string_view trimmed(std::string_view text, std::string_view blanks = kBlanksAndLineEnds);
// The same at the start only, and at the end only.
ZUV_EXPORT std::string_view trimmedStart(std::string_view text, std::string_view blanks = kBlanksAndLineEnds);
ZUV_EXPORT std::string_view trimmedEnd(std::string_view text, std::string_view blanks = kBlanksAndLineEnds);

// The text with A to Z made a to z; every other byte as it is.
ZUV_EXPORT std::string lowercased(std::string_view text);

// Prefix and suffix tests that take A to Z and a to z as the same.
ZUV_EXPORT bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
ZUV_EXPORT bool endsWithIgnoringCase(std::string_view text, std::string_view suffix);

// Replaces every occurrence of what, from the start on; a replacement is not
// searched again, so a with that holds what ends. An empty what changes nothing.
ZUV_EXPORT void replaceAll(std::string &text, std::string_view what, std::string_view with);
// The same on a copy.
ZUV_EXPORT std::string replacingAll(std::string text, std::string_view what, std::string_view with);

// The pieces between the separators, empty ones included: n separators give
// n + 1 pieces, and an empty text one empty piece.
ZUV_EXPORT std::vector<std::string> split(std::string_view text, char separator);
// The pieces that are not empty.
ZUV_EXPORT std::vector<std::string> splitSkippingEmpty(std::string_view text, char separator);

// The extension of a path's last component, lower-cased and without its dot,
// by std::filesystem's rule: none for a name without a dot, for a name that
// only starts with one (".profile") and for "." and "..".
ZUV_EXPORT std::string lowercaseExtension(std::string_view path);

} // namespace zuv
