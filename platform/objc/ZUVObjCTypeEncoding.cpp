/*
 * Reads type encodings: finds where one type ends, how many bytes it takes, and how a method's
 * encoding divides into types. One recursive scanner does the parsing, and both splitting and
 * sizing rely on the end it finds, so sizing never starts on a string the scanner refused.
 * Malformed text, and types without a known size, come back to the caller as nullopt.
 */
#include "platform/objc/ZUVObjCTypeEncoding.h"

#include <cstring>

namespace zuv::objc {

namespace {

// Bounds the recursion, so a long run of '^' or '{' is refused instead of using up the stack.
constexpr unsigned kMaxNesting = 16;

bool isQualifier(char c) {
    // strchr also finds the string's closing NUL, so that character is ruled out separately.
    return std::strchr("rnNoORV", c) != nullptr && c != '\0';
}

size_t scalarSize(char c) {
    switch (c) {
    case 'c': case 'C': case 'B': return 1;
    case 's': case 'S': return 2;
    case 'i': case 'I': case 'l': case 'L': case 'f': return 4;
    case 'q': case 'Q': case 'd': case '*': case '@': case '#': case ':': case '^': return 8;
    case 'v': return 0;
    }
    return SIZE_MAX;
}

// Gives the position just past the type that starts at pos: in "v@:@" position 1 gives 2, and in
// "^{Pair=dd}" position 0 gives 10.
std::optional<size_t> endAt(std::string_view e, size_t pos, unsigned depth) {
    if (depth > kMaxNesting) return std::nullopt;
    while (pos < e.size() && isQualifier(e[pos]))
        ++pos;
    if (pos >= e.size()) return std::nullopt;
    const char c = e[pos];
    if (c == '^') return endAt(e, pos + 1, depth + 1);
    if (c == '@' && pos + 1 < e.size() && e[pos + 1] == '"') { // @"ClassName"
        const size_t close = e.find('"', pos + 2);
        return close == std::string_view::npos ? std::nullopt : std::optional<size_t>(close + 1);
    }
    if (c == '{' || c == '(' || c == '[') {
        const char close = c == '{' ? '}' : c == '(' ? ')' : ']';
        size_t at = pos + 1;
        if (c == '[') {
            while (at < e.size() && e[at] >= '0' && e[at] <= '9')
                ++at;
        } else {
            // the name runs to '=' or to the closing character (an opaque structure)
            while (at < e.size() && e[at] != '=' && e[at] != close) {
                if (std::strchr("{}()[]", e[at])) return std::nullopt;
                ++at;
            }
            if (at < e.size() && e[at] == '=') ++at;
        }
        while (at < e.size() && e[at] != close) {
            auto next = endAt(e, at, depth + 1);
            if (!next) return std::nullopt;
            at = *next;
        }
        return at < e.size() ? std::optional<size_t>(at + 1) : std::nullopt;
    }
    if (c == 'b') { // bit field: b and its width
        size_t at = pos + 1;
        while (at < e.size() && e[at] >= '0' && e[at] <= '9')
            ++at;
        return at > pos + 1 ? std::optional<size_t>(at) : std::nullopt;
    }
    // A '?' can be stepped over though scalarSize has no size for it, so a pointer such as "^?"
    // still parses.
    if (scalarSize(c) == SIZE_MAX && c != '?') return std::nullopt;
    return pos + 1;
}

std::optional<size_t> sizeOf(std::string_view type, unsigned depth) {
    if (depth > kMaxNesting || type.empty()) return std::nullopt;
    size_t pos = 0;
    while (pos < type.size() && isQualifier(type[pos]))
        ++pos;
    if (pos >= type.size()) return std::nullopt;
    const char c = type[pos];
    if (c != '{') {
        // Here more than one character has a size only for a pointer or a quoted class name, both
        // 8 bytes; arrays, unions and bit fields end without one.
        if (type.size() - pos != 1 && !(c == '^' || (c == '@' && type[pos + 1] == '"'))) return std::nullopt;
        const size_t size = scalarSize(c);
        return size == SIZE_MAX ? std::nullopt : std::optional<size_t>(size);
    }
    const size_t equals = type.find('=', pos);
    if (equals == std::string_view::npos) return std::nullopt; // opaque
    size_t total = 0;
    size_t at = equals + 1;
    while (at < type.size() && type[at] != '}') {
        auto next = endAt(type, at, depth + 1);
        if (!next) return std::nullopt;
        auto field = sizeOf(type.substr(at, *next - at), depth + 1);
        if (!field) return std::nullopt;
        total += *field;
        at = *next;
    }
    return total;
}

} // namespace

std::optional<size_t> typeEncodingEnd(std::string_view encoding, size_t pos) {
    return endAt(encoding, pos, 0);
}

std::optional<size_t> typeEncodingSize(std::string_view type) {
    auto end = endAt(type, 0, 0);
    if (!end || *end != type.size()) return std::nullopt;
    return sizeOf(type, 0);
}

// Leading qualifiers and the frame offsets after each type are dropped: "Vv16@0:8" becomes v, @
// and :.
std::optional<std::vector<std::string>> splitMethodTypeEncoding(std::string_view types) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < types.size()) {
        auto end = endAt(types, pos, 0);
        if (!end) return std::nullopt;
        size_t start = pos;
        while (isQualifier(types[start]))
            ++start;
        out.emplace_back(types.substr(start, *end - start));
        pos = *end;
        while (pos < types.size() && types[pos] >= '0' && types[pos] <= '9')
            ++pos;
    }
    // A method has at least a result, self and the selector; validTypes and Invocation::prepare
    // count from the fourth entry and rely on this.
    if (out.size() < 3 || out[1][0] != '@' || out[2] != ":") return std::nullopt;
    return out;
}

} // namespace zuv::objc
