#include "ZUVGUISkinLookup.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace zuv::guikit {

std::vector<XMLNodePtr> skinElementsNamed(const XMLNode *document, std::initializer_list<std::string_view> path,
                                          std::string_view element, std::string_view name) {
    std::vector<XMLNodePtr> found;
    if (!document || document->name() != "ZUVGUI") return found;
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

namespace {
// strtoX reads no further than the text and only from its first non-blank.
template <class T, class F> std::optional<T> scan(const std::string &text, F convert) {
    const char *start = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*start))) ++start;
    if (*start == '\0') return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const T value = convert(start, &end);
    if (end == start || errno == ERANGE) return std::nullopt;
    return value;
}
} // namespace

std::optional<float> scanFloat(const std::string &text) {
    return scan<float>(text, [](const char *s, char **e) { return std::strtof(s, e); });
}

std::optional<long long> scanDecimal(const std::string &text) {
    return scan<long long>(text, [](const char *s, char **e) { return std::strtoll(s, e, 10); });
}

std::optional<unsigned long long> scanHex(const std::string &text) {
    // strtoull would take a sign; hexadecimal digits only (0x allowed).
    const size_t first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos || text[first] == '-' || text[first] == '+') return std::nullopt;
    return scan<unsigned long long>(text, [](const char *s, char **e) { return std::strtoull(s, e, 16); });
}

} // namespace zuv::guikit
