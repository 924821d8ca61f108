/*
 * Trims, compares, replaces and splits byte strings without regard to the locale. The trimming
 * functions return views into the caller's text, while the others that yield text build new
 * strings; the case-blind tests share equalIgnoringCase, which folds both sides through
 * lowerASCII.
 */
#include "platform/base/ZUVStringHelpers.h"

#include <algorithm>
#include <filesystem>

namespace zuv {

namespace {
char lowerASCII(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many bytes of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}
} // namespace

std::string_view trimmedStart(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    // A text of blanks only, or an empty one, gives an empty view that does not point into the
    // text.
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view trimmedEnd(std::string_view text, std::string_view blanks) {
    const size_t last = text.find_last_not_of(blanks);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
    return trimmedEnd(trimmedStart(text, blanks), blanks);
}

std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lowerASCII);
    return result;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a longer suffix the unsigned subtraction below would
    // wrap around.
    return text.size() >= suffix.size() &&
           equalIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

void replaceAll(std::string &text, std::string_view what, std::string_view with) {
    // An empty text is found at every position, so the loop would never end.
    if (what.empty()) return;
    // Goes on behind the inserted text: replacing "a" by "aa" in "aba" finds 0, then 3, and gives
    // "aabaa". Neither view may point into text, whose bytes shift on the way.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string replacingAll(std::string text, std::string_view what, std::string_view with) {
    replaceAll(text, what, with);
    return text;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        pieces.emplace_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        // After a trailing separator start equals the size, which substr allows, so "a," gives "a"
        // and an empty piece.
        start = end + 1;
    }
}

std::vector<std::string> splitSkippingEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces = split(text, separator);
    std::erase_if(pieces, [](const std::string &piece) { return piece.empty(); });
    return pieces;
}

std::string lowercaseExtension(std::string_view path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The extension comes with its dot: "x/Photo.JPG" gives ".JPG" and then "jpg", and a name
    // ending in a dot gives an empty text.
    if (!extension.empty()) extension.erase(0, 1);
    return lowercased(extension);
}

} // namespace zuv
