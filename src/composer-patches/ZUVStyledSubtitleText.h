// The text of one subtitle line with inline style tags in braces ({\b1},
// {\i0}, {\u1}, {\c&HBBGGRR&}) split into the text to display and the style
// runs over it. Tags are known by their first letter only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct StyledTextRun {
    int32_t kind;   // 1 bold, 3 italic, 5 underline, 7 colour
    int32_t colour; // colour runs: the tag's six hexadecimal digits, unchanged
    int32_t start;  // position in the decoded text
    int32_t end;    // where the run was closed; 0 while it is open (colour runs never close)
};

inline constexpr int32_t kStyledTextBold = 1;
inline constexpr int32_t kStyledTextItalic = 3;
inline constexpr int32_t kStyledTextUnderline = 5;
inline constexpr int32_t kStyledTextColour = 7;
inline constexpr int32_t kStyledTextMaximumRuns = 100;

struct StyledTextInfo {
    int32_t count;
    StyledTextRun runs[kStyledTextMaximumRuns];
    StyledTextRun *openBold, *openItalic, *openUnderline;
};

// The decoded text; info receives the runs in the order of their tags. Runs
// beyond the hundredth are dropped; a tag without its "}" (or cut off by the
// end of the text) drops the rest of the text.
std::u16string decodeStyledString(std::u16string_view text, StyledTextInfo &info);
