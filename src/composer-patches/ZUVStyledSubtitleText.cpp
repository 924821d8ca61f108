/*
 * Separates a subtitle line into plain text and style runs in one pass from left to right.
 * decodeStyledString copies ordinary characters, and at each tag adds a run through addRun or
 * closes the open one. Run positions count UTF-16 units of the decoded text, so the tags
 * themselves take up no room in them.
 */
#include "composer-patches/ZUVStyledSubtitleText.h"

namespace {

// Returns 0 to 15, or -1 for any other character, which the colour loop takes as its end.
int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// A run written at the end of the list; none when the list is full.
StyledTextRun *addRun(StyledTextInfo &info, int32_t kind, int32_t colour, int32_t start) {
    if (info.count >= kStyledTextMaximumRuns) return nullptr;
    StyledTextRun *run = &info.runs[info.count++];
    *run = StyledTextRun{kind, colour, start, 0};
    return run;
}

} // namespace

std::u16string decodeStyledString(std::u16string_view text, StyledTextInfo &info) {
    info.count = 0;
    // The open pointers point into info.runs itself, so a copy of info would still refer to the
    // runs of the original.
    info.openBold = info.openItalic = info.openUnderline = nullptr;
    std::u16string decoded;
    const size_t length = text.size();
    size_t i = 0;
    while (i < length) {
        // A brace without a backslash after it is ordinary text and is kept.
        if (text[i] != u'{' || i + 1 >= length || text[i + 1] != u'\\') {
            decoded.push_back(text[i++]);
            continue;
        }
        if (i + 2 >= length) break; // cut off before its letter
        // For "{\b1}Hi{\b0}" this is 0 at the first tag and 2 at the second, which gives a bold
        // run from 0 to 2.
        const int32_t n = int32_t(decoded.size());
        const char16_t letter = text[i + 2];
        size_t scanFrom = i + 2;
        StyledTextRun **open = letter == u'b'   ? &info.openBold
                               : letter == u'i' ? &info.openItalic
                               : letter == u'u' ? &info.openUnderline
                                                : nullptr;
        if (open) {
            if (i + 3 >= length) break;
            if (text[i + 3] == u'1') {
                const int32_t kind = letter == u'b'   ? kStyledTextBold
                                     : letter == u'i' ? kStyledTextItalic
                                                      : kStyledTextUnderline;
                // a run that finds no room is dropped, and a later off tag closes nothing
                *open = addRun(info, kind, 0, n);
            } else if (*open) {
                (*open)->end = n;
                *open = nullptr;
            }
            scanFrom = i + 3;
        } else if (letter == u'c') {
            // The digits sit at i + 5 to i + 10, behind the brace, backslash, letter, ampersand
            // and H.
            if (i + 11 > length) break; // fewer than six digits before the end
            int32_t colour = 0;
            for (size_t d = i + 5; d < i + 11 && hexDigit(text[d]) >= 0; ++d)
                colour = colour * 16 + hexDigit(text[d]);
            addRun(info, kStyledTextColour, colour, n);
            scanFrom = i + 11;
        }
        // Whatever else stands before the brace is skipped, a second tag included.
        const size_t close = text.find(u'}', scanFrom);
        if (close == std::u16string_view::npos) break;
        i = close + 1;
    }
    return decoded;
}
