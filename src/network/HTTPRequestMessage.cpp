/*
 * Turns the bytes of a connection into a request line and header fields, one line at a time.
 * appendBytes gathers bytes in pending_ up to a line feed, then gives the line to parseRequestLine
 * first and to parseFieldLine afterwards; an empty line after the request line completes the
 * header. A request line still without its end is tested at the end of each call. Once a line is
 * refused the object stays invalid, so another message needs a new object.
 */
#include "network/HTTPRequestMessage.h"

#include "platform/base/ZUVStringHelpers.h"

#include <string_view>

namespace {

bool isTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), so one range covers both cases.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool isTargetChar(unsigned char c) { return c > 0x20 && c < 0x7f; }

} // namespace

// "METHOD SP target SP HTTP/d.d". An incomplete line is checked as far as it goes,
// so that bytes that are no request are refused without waiting for a line end.
bool HTTPRequestMessage::parseRequestLine(std::string_view line, bool lineComplete) {
    size_t i = 0;
    const size_t methodStart = i;
    while (i < line.size() && isTokenChar(line[i])) ++i;
    // No space has been seen yet: "GE" passes as a partial line and fails as a complete one.
    if (i == line.size()) return !lineComplete;
    if (i == methodStart || line[i] != ' ') return false;
    std::string_view method = line.substr(methodStart, i - methodStart);
    const size_t targetStart = ++i;
    while (i < line.size() && isTargetChar(line[i])) ++i;
    if (i == line.size()) return !lineComplete;
    if (i == targetStart || line[i] != ' ') return false;
    std::string_view target = line.substr(targetStart, i - targetStart);
    std::string_view version = line.substr(i + 1);
    static constexpr std::string_view pattern = "HTTP/0.0";
    if (version.size() > pattern.size()) return false;
    // A '0' in the pattern stands for any digit. The partial "HTTP/1" passes, while "HTTX" fails
    // at its fourth character.
    for (size_t k = 0; k < version.size(); ++k) {
        const bool ok = pattern[k] == '0' ? (version[k] >= '0' && version[k] <= '9') : version[k] == pattern[k];
        if (!ok) return false;
    }
    if (!lineComplete) return true;
    if (version.size() != pattern.size()) return false;
    method_ = method;
    url_ = target;
    version_ = version;
    return true;
}

bool HTTPRequestMessage::parseFieldLine(std::string_view line) {
    size_t colon = 0;
    while (colon < line.size() && isTokenChar(line[colon])) ++colon;
    // The name ends at the first character that is no token, so a blank before the colon or at the
    // start of the line is refused.
    if (colon == 0 || colon == line.size() || line[colon] != ':') return false;
    std::string_view value = zuv::trimmed(line.substr(colon + 1), zuv::kBlanks);
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    fields_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return true;
}

bool HTTPRequestMessage::appendBytes(const char *bytes, size_t length) {
    if (invalid_) return false;
    if (complete_) return true;
    size_t used = 0;
    while (used < length && !complete_) {
        const char c = bytes[used++];
        ++received_;
        if (c != '\n') {
            pending_.push_back(c);
            continue;
        }
        std::string_view line = pending_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        bool ok = true;
        if (!sawRequestLine_) {
            // Empty lines before the request line are passed over.
            if (!line.empty()) {
                ok = parseRequestLine(line, true);
                sawRequestLine_ = true;
            }
        } else if (line.empty()) {
            complete_ = true;
        } else {
            ok = parseFieldLine(line);
        }
        // line is a view into pending_, so this must wait until the parsers have copied what they
        // keep.
        pending_.clear();
        if (!ok) {
            invalid_ = true;
            return false;
        }
    }
    if (!complete_) {
        std::string_view partial = pending_;
        if (!partial.empty() && partial.back() == '\r') partial.remove_suffix(1);
        if ((!sawRequestLine_ && !parseRequestLine(partial, false)) || received_ > kMaximumHeaderLength) {
            invalid_ = true;
            return false;
        }
    }
    return true;
}
