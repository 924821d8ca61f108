/*
 * Cuts subtitle text into lines and fields and turns fields into numbers, times and colours. Lines
 * and fields are views into the caller's text, valid only while it lives; copyField makes the
 * copies a table keeps. Unreadable values become 0 instead of an error.
 */
#include "composer-patches/videoSubTitleReaders.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zuv::subtitles {

// A blank line still holds its LF, so an empty view means the end of the text and can stop the
// caller's loop.
std::string_view nextLine(const char *&position) {
    const char *start = position;
    size_t length = 0;
    while (length < kMaximumLineBytes && start[length] != '\0') {
        if (start[length++] == '\n') break;
    }
    position = start + length;
    return {start, length};
}

// On "a,b" the calls give "a", then "b", then empty fields, with pos resting at the line's size.
std::string_view nextField(std::string_view line, size_t &pos, bool toEnd) {
    if (pos >= line.size()) {
        pos = line.size();
        return {};
    }
    size_t end = pos;
    while (end < line.size() && line[end] != '\n' && (toEnd || line[end] != ','))
        ++end;
    const std::string_view field = line.substr(pos, end - pos);
    pos = end < line.size() ? end + 1 : end;
    return field;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal number at pos as atoi reads it, saturating; false when no digit follows.
bool readDecimal(std::string_view text, size_t &pos, int64_t &value) {
    // Works on a copy, so pos stays put when no digit is found.
    size_t p = pos;
    while (p < text.size() && isBlank(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    const size_t digits = p;
    uint64_t magnitude = 0;
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max());
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
        magnitude = std::min<uint64_t>(magnitude * 10 + uint64_t(text[p] - '0'), limit);
    if (p == digits) return false;
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    pos = p;
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

int32_t readInteger(std::string_view field) {
    size_t pos = 0;
    int64_t value = 0;
    if (!readDecimal(field, pos, value)) return 0;
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

double readNumber(std::string_view field) {
    // strtod needs a terminating zero, which a view into a line lacks.
    const std::string text(field);
    const double value = std::strtod(text.c_str(), nullptr);
    return std::isfinite(value) ? value : 0;
}

// "0:01:02.50" gives 60000 + 2000 + 500 = 62500. The last part counts hundredths, so ".5" adds 50
// ms.
uint32_t readTime(std::string_view field) {
    static constexpr int64_t factors[] = {3600000, 60000, 1000, 10};
    int64_t total = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        int64_t value = 0;
        if (!readDecimal(field, pos, value)) break;
        // each part is at most 2^63 / 3600000, so the sum cannot overflow
        constexpr int64_t bound = std::numeric_limits<int64_t>::max() / 3600000 / 4;
        total += std::clamp<int64_t>(value, -bound, bound) * factors[part];
        if (pos < field.size()) ++pos; // the separator, whatever it is
    }
    return uint32_t(std::clamp<int64_t>(total, 0, std::numeric_limits<uint32_t>::max()));
}

uint32_t readColor(std::string_view field) {
    if (field.size() < 2 || field[0] != '&' || (field[1] != 'H' && field[1] != 'h'))
        return uint32_t(readInteger(field));
    uint32_t packed = 0;
    size_t pos = 2;
    for (int pair = 0; pair < 4; ++pair) {
        int value = -1;
        // value stays -1 until a digit is seen, which tells a missing pair from "00".
        for (int digit = 0; digit < 2 && pos < field.size() && hexDigit(field[pos]) >= 0; ++digit)
            value = (value < 0 ? 0 : value * 16) + hexDigit(field[pos++]);
        if (value < 0) break;
        // Pairs fill from the top byte down: "&H00FF8040" gives 0x00FF8040, while "&HFF" sets
        // alpha alone, 0xFF000000.
        packed |= uint32_t(value) << (8 * (3 - pair));
    }
    return packed;
}

char *copyField(std::string_view field) {
    char *copy = static_cast<char *>(xpl_malloc(field.size() + 1));
    if (!copy) return nullptr;
    // An empty view may have a null data pointer; its copy is still an allocated "", so null means
    // only out of memory.
    if (!field.empty()) xpl_memcpy(copy, field.data(), field.size());
    copy[field.size()] = '\0';
    return copy;
}

uint32_t millisecondsPerFrame(uint32_t framesPerSecond) {
    // Whole milliseconds: 25 gives 40, 30 gives 33. calcFrames takes 0 as no usable rate and sets
    // its frames to 0.
    return framesPerSecond == 0 || framesPerSecond > 1000 ? 0 : 1000 / framesPerSecond;
}

} // namespace zuv::subtitles
