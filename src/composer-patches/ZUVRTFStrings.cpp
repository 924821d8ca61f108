/*
 * Converts between attributed text and RTF held in a string, by way of the bytes of a chosen
 * encoding. The shorter functions fix that encoding: Mac OS Roman for RTF strings, UTF-8 for
 * reading a style.
 */
#include "composer-patches/ZUVRTFStrings.h"

#include "platform/text/ZUVRTF.h"

std::optional<std::string> RTFAsPlainStringUsingEncoding(const AttributedString &text,
                                                         StringEncoding encoding) {
    return zuv::text::stringOfBytes(zuv::text::writeRTF(text), encoding);
}

// Mac OS Roman gives each of the 256 byte values a character, so any RTF bytes can be held in a
// string.
std::optional<std::string> RTFAsPlainString(const AttributedString &text) {
    return RTFAsPlainStringUsingEncoding(text, StringEncoding::MacOSRoman);
}

// Does a full parse and drops the result.
bool isValidRTFUsingEncoding(const std::string &string, StringEncoding encoding) {
    const std::optional<std::string> bytes = zuv::text::bytesOfString(string, encoding);
    return bytes && zuv::text::readRTF(*bytes).has_value();
}

bool isValidRTF(const std::string &string) {
    return isValidRTFUsingEncoding(string, StringEncoding::MacOSRoman);
}

// A string that fails in Mac OS Roman gives none even when UTF-8 is asked for.
std::optional<AttributedString> RTFStringUsingEncoding(const std::string &string, StringEncoding encoding) {
    // validity is asked in Mac OS Roman whatever the encoding of the parse
    if (string.empty() || !isValidRTF(string)) return std::nullopt;
    const std::optional<std::string> bytes = zuv::text::bytesOfString(string, encoding);
    if (!bytes) return std::nullopt;
    return zuv::text::readRTF(*bytes);
}

std::optional<AttributedString> RTFString(const std::string &string) {
    return RTFStringUsingEncoding(string, StringEncoding::MacOSRoman);
}

std::optional<TextAttributes> describedRTFAttributesUsingEncoding(const std::string &string,
                                                                  StringEncoding encoding) {
    const std::optional<AttributedString> text = RTFStringUsingEncoding(string, encoding);
    // An empty text has no character 0 to ask.
    if (!text || text->empty()) return std::nullopt;
    return text->attributesAt(0);
}

std::optional<TextAttributes> describedRTFAttributes(const std::string &string) {
    return describedRTFAttributesUsingEncoding(string, StringEncoding::UTF8);
}

// Steps 2 past each match: "%@ %@!" matches at 0 and 3, giving 2. There is no escape, so "%%@"
// counts 1.
zuv::Value FormatStringToArgumentCount::transformedValue(const zuv::Value &value) const {
    if (!value.isString()) return zuv::Value();
    const std::string text = value.toString();
    int64_t count = 0;
    for (size_t at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + 2))
        ++count;
    return zuv::Value(count);
}

std::string zuvDefaultRTFStyle() {
    TextAttributes a;
    a.font = zuv::text::Font{"LucidaGrande", 40};
    a.foregroundColor = zuv::Color::rgb(1, 0, 0, 1);
    // Blur radius 1, offset 2 and -2, opaque black.
    a.shadow = zuv::text::Shadow{1, 2, -2, zuv::Color::rgb(0, 0, 0, 1)};
    return RTFAsPlainStringUsingEncoding(AttributedString::fromUTF8("Format String", a), StringEncoding::UTF8)
        .value_or("");
}
