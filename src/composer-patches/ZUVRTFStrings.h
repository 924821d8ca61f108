// RTF strings: strings that hold a complete RTF document, and RTF styles,
// whose first character carries the formatting to apply. The operations the
// RTF patches, the RTF image patches and the text scroller share.
#pragma once

#include "platform/text/ZUVAttributedString.h"
#include "platform/text/ZUVTextEncoding.h"
#include "platform/base/ZUVValue.h"

#include <optional>
#include <string>

using zuv::text::AttributedString;
using zuv::text::StringEncoding;
using zuv::text::TextAttributes;

// The RTF document of the whole text, its bytes decoded in the encoding; none
// when they do not decode. RTF source, not plain text, despite the name.
std::optional<std::string> RTFAsPlainStringUsingEncoding(const AttributedString &text,
                                                         StringEncoding encoding);
std::optional<std::string> RTFAsPlainString(const AttributedString &text); // Mac OS Roman

// Whether the string's bytes in the encoding read as an RTF document (false
// for a string without bytes in the encoding).
bool isValidRTFUsingEncoding(const std::string &string, StringEncoding encoding);
bool isValidRTF(const std::string &string); // Mac OS Roman

// The text of the RTF document the string holds; none for an empty string or one that is no RTF.
std::optional<AttributedString> RTFStringUsingEncoding(const std::string &string, StringEncoding encoding);
std::optional<AttributedString> RTFString(const std::string &string); // Mac OS Roman

// The attributes of the first character of the RTF document the string
// holds; none for an empty string, one that is no RTF, or an empty text.
std::optional<TextAttributes> describedRTFAttributesUsingEncoding(const std::string &string,
                                                                  StringEncoding encoding);
std::optional<TextAttributes> describedRTFAttributes(const std::string &string); // UTF-8

// Turns a template into the number of its "%@" (none for none); no reverse.
class FormatStringToArgumentCount {
  public:
    static constexpr const char *transformedValueClass() { return "NSNumber"; }
    static bool allowsReverseTransformation() { return false; }
    zuv::Value transformedValue(const zuv::Value &value) const;
};

// The default RTF style: "Format String" in LucidaGrande 40, red, with a black
// shadow of offset (2, -2) and blur radius 1, as UTF-8.
std::string zuvDefaultRTFStyle();
