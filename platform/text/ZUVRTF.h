// The rich text format: a reader of RTF 1.x with the extensions the platform's
// text system writes (stroke, shadow, obliqueness, expanded colours with
// alpha, underline and strikethrough styles and colours), and a writer of
// 7-bit RTF that the reader reads back attribute for attribute.
//
// RTF comes from compositions and files and is untrusted: groups nest at most
// kMaxRTFGroupDepth deep, control words and their parameters have bounded
// lengths, \bin and hex data never reach past the input, and font and colour
// indexes are looked up in their tables (an unknown index changes nothing).
#pragma once

#include "platform/text/ZUVAttributedString.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuv::text {

inline constexpr int kMaxRTFGroupDepth = 256;
inline constexpr size_t kMaxRTFControlWordLength = 32;
inline constexpr size_t kMaxRTFParameterDigits = 10;

// The document of the bytes; none (with the reason) when they are no RTF
// document: no "{\rtf" at the start, groups too deep, or a control word or
// parameter too long. What follows the document's closing brace is not read;
// a document whose groups are never closed ends with its bytes.
std::optional<AttributedString> readRTF(std::string_view bytes, std::string *error = nullptr);

// The RTF document of the whole text, 7-bit ASCII.
std::string writeRTF(const AttributedString &text);

} // namespace zuv::text
