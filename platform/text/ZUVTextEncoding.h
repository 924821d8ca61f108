// Text encodings through ICU's converters: the string encodings of rich-text
// strings, single-byte code pages of RTF and the encoding detection of plain
// text documents.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::text {

enum class StringEncoding { MacOSRoman, UTF8 };

// A UTF-8 string in the encoding's bytes; none when a character has no byte form there.
std::optional<std::string> bytesOfString(std::string_view utf8, StringEncoding encoding);
// Bytes in the encoding as UTF-8; none when they do not decode.
std::optional<std::string> stringOfBytes(std::string_view bytes, StringEncoding encoding);

// Bytes of a code page (an ICU converter name) as UTF-16; none for an unknown
// code page. Bytes without a character become U+FFFD.
std::optional<std::u16string> decodeCodePage(std::string_view bytes, const char *converter);
// Bytes of an encoding (an ICU converter name) as UTF-16; none for an
// unknown encoding or bytes that do not decode in it.
std::optional<std::u16string> decodeStrictly(std::string_view bytes, const char *converter);
// The converter name of a Windows or Mac code page number ("windows-1252",
// "macintosh", ...); none for one ICU does not know.
std::optional<std::string> converterForCodePage(int codePage);

// The string encodings the system offers: ICU's converters in ICU's order,
// each with its display name (English). Listed once per process.
struct AvailableEncoding {
    std::string converter, displayName;
};
const std::vector<AvailableEncoding> &availableStringEncodings();

// Plain text of unknown encoding as UTF-16: a byte-order mark decides, then
// valid UTF-8, then ICU's detector (its best guess that it can decode),
// else Latin-1.
std::u16string decodeDetectedText(std::string_view bytes);

} // namespace zuv::text
