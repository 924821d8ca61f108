/*
 * Turns the start of a text into an integer, a floating-point number or a flag. The readers share
 * readSign, which moves the index past white space and one sign, and go on from there. intValue
 * narrows what longLongValue reads. No state is kept between calls.
 */
#include "platform/base/ZUVStringValues.h"

#include <charconv>
#include <limits>

namespace zuv {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips white space and reads an optional sign; answers true for a minus.
bool readSign(std::string_view text, size_t &i) {
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return text[i++] == '-';
    return false;
}
} // namespace

int64_t longLongValue(std::string_view text) {
    size_t i = 0;
    const bool negative = readSign(text, i);
    // Accumulated negatively so that the smallest value fits.
    int64_t n = 0;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        // Tests for overflow before the step is taken; the division rounds toward zero. With n at
        // -922337203685477580, digit 8 passes and gives exactly the lowest value, while digit 9
        // saturates.
        if (n < (lowest + digit) / 10) {
            n = lowest;
            break;
        }
        n = n * 10 - digit;
    }
    if (negative) return n;
    // The lowest value has no positive counterpart, so negating it would overflow.
    return n == lowest ? std::numeric_limits<int64_t>::max() : -n;
}

int32_t intValue(std::string_view text) {
    const int64_t n = longLongValue(text);
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(n);
}

double doubleValue(std::string_view text) {
    size_t i = 0;
    const bool negative = readSign(text, i);
    // Only the decimal notation (from_chars reads "inf" and "nan" as well).
    if (i >= text.size() || !(isDigit(text[i]) || text[i] == '.')) return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)end;
    // A lone "." or a number out of range, such as "1e999", reads as 0.
    if (error != std::errc()) return 0;
    return negative ? -value : value;
}

bool boolValue(std::string_view text) {
    size_t i = 0;
    readSign(text, i);
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    // "-0042" gets here with '4' and is true; "0.5" stops at '.' and is false.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace zuv
