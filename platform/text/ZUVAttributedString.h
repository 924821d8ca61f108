// Rich text: a string of UTF-16 units (the units every length and index of
// the text system counts) with runs of character attributes. Attributes are
// those the suite's rich text carries: font (PostScript name and size), text,
// underline, stroke and strikethrough colours, shadow, underline and
// strikethrough codes, kern, stroke width, obliqueness and the paragraph style.
// An attribute that is not set is absent (std::nullopt), as in a platform
// attribute dictionary without that key.
#pragma once

#include "platform/base/ZUVColor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::text {

// Underline and strikethrough codes: a style, a pattern and the by-word flag, added.
inline constexpr int64_t kUnderlineStyleNone = 0x00;
inline constexpr int64_t kUnderlineStyleSingle = 0x01;
inline constexpr int64_t kUnderlineStyleThick = 0x02;
inline constexpr int64_t kUnderlineStyleDouble = 0x09;
inline constexpr int64_t kUnderlinePatternSolid = 0x000;
inline constexpr int64_t kUnderlinePatternDot = 0x100;
inline constexpr int64_t kUnderlinePatternDash = 0x200;
inline constexpr int64_t kUnderlinePatternDashDot = 0x300;
inline constexpr int64_t kUnderlinePatternDashDotDot = 0x400;
inline constexpr int64_t kUnderlineByWordMask = 0x8000;

struct Font {
    std::string postScriptName;
    double size = 12;
    bool operator==(const Font &) const = default;
};

struct Shadow {
    double blurRadius = 0;
    double offsetX = 0, offsetY = 0; // y upwards
    Color color = Color::rgb(0, 0, 0, 1.0f / 3);
    bool operator==(const Shadow &) const = default;
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };
// The platform's line-break modes, in its numbering.
enum class LineBreakMode {
    WordWrap = 0,
    CharWrap = 1,
    Clip = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5
};

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    double minimumLineHeight = 0, maximumLineHeight = 0; // 0: no limit
    double lineSpacing = 0;                              // added between lines
    bool operator==(const ParagraphStyle &) const = default;
};

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor, underlineColor, strokeColor, strikethroughColor;
    std::optional<Shadow> shadow;
    std::optional<int64_t> underlineStyle, strikethroughStyle;
    std::optional<double> kern, strokeWidth, obliqueness;
    std::optional<ParagraphStyle> paragraphStyle;
    bool operator==(const TextAttributes &) const = default;
};

// UTF-8 and UTF-16 (ill-formed input becomes U+FFFD).
std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view utf16);

class AttributedString {
  public:
    struct Run {
        size_t location = 0, length = 0;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(std::u16string text, const TextAttributes &attributes = {});
    static AttributedString fromUTF8(std::string_view text, const TextAttributes &attributes = {});

    const std::u16string &string() const { return text_; }
    std::string utf8String() const { return utf8(text_); }
    size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

    // The attributes at an index (none past the end); the run holding it when asked.
    TextAttributes attributesAt(size_t index, Run *run = nullptr) const;
    // The runs in order; neighbours never have equal attributes.
    std::vector<Run> runs() const;

    void append(const AttributedString &other);
    void append(std::u16string_view text, const TextAttributes &attributes);
    // The part of location and length (both cut to the text).
    AttributedString substring(size_t location, size_t length) const;
    // Replaces the part with the other text and its attributes.
    void replace(size_t location, size_t length, const AttributedString &with);
    void setAttributes(size_t location, size_t length, const TextAttributes &attributes);
    // Changes the attributes of every run of the part.
    void modifyAttributes(size_t location, size_t length,
                          const std::function<void(TextAttributes &)> &change);

    // The first index at or after from where needle starts; npos when none.
    size_t find(std::u16string_view needle, size_t from = 0) const { return text_.find(needle, from); }

    bool operator==(const AttributedString &) const = default;

  private:
    struct Span {
        size_t length;
        TextAttributes attributes;
        bool operator==(const Span &) const = default;
    };
    // Splits the spans so that one begins at index; the index of that span.
    size_t splitAt(size_t index);
    void coalesce();

    std::u16string text_;
    std::vector<Span> spans_;
};

} // namespace zuv::text
