/*
 * Finds named elements in a skin's XML tree and turns attribute text into numbers. What cannot be
 * read comes back as an empty list or nullopt. The number readers share one template, which also
 * gives nullopt for a value too large for its type. Nothing is kept between calls.
 */
#include "guikit/ZUVGUISkinLookup.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace zuv::guikit {

std::vector<XMLNodePtr> skinElementsNamed(const XMLNode *document, std::initializer_list<std::string_view> path,
                                          std::string_view element, std::string_view name) {
    std::vector<XMLNodePtr> found;
    if (!document || document->name() != "ZUVGUI") return found;
    // Declared outside the loop because `at` borrows from it: the node found last has to stay held
    // while its children are read.
    XMLNodePtr parent;
    const XMLNode *at = document;
    for (std::string_view step : path) {
        parent = at->firstElementForName(step);
        if (!parent) return found;
        at = parent.get();
    }
    for (const XMLNodePtr &child : at->elementsForName(element))
        if (const std::string *value = child->attribute("name"); value && *value == name) found.push_back(child);
    return found;
}

bool isPlainResourceName(const std::string &name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {
// Leading blanks skipped; from_chars reads no locale and nothing past the number.
template <class T, class... Base> std::optional<T> scan(std::string_view text, Base... base) {
    const size_t first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) return std::nullopt;
    text.remove_prefix(first);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base...);
    if (error != std::errc()) return std::nullopt;
    return value;
}
} // namespace

std::optional<float> scanFloat(const std::string &text) {
    const auto value = scan<float>(text);
    // from_chars also accepts "inf" and "nan"; both are turned away here.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<long long> scanDecimal(const std::string &text) { return scan<long long>(text, 10); }

std::optional<unsigned long long> scanHex(const std::string &text) {
    std::string_view digits = text;
    const size_t first = digits.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) return std::nullopt;
    digits.remove_prefix(first);
    // from_chars knows no 0x prefix, so it is cut off first, but only when something follows:
    // "0x1F" gives 31, while a bare "0x" is read as the digit 0.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
    return scan<unsigned long long>(digits, 16);
}

} // namespace zuv::guikit
