/*
 * Parses key and value text into a map in one pass, without partial results: the first error fails
 * the whole text. readStringsFile loads the bytes and hands them to parseStringsText, which looks
 * for a byte-order mark and brings UTF-16 to UTF-8. Parser then walks the text with a single
 * position that token and skipSpaceAndComments move forward.
 */
#include "platform/base/ZUVStringsFile.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVUTF8.h"

#include <cstdint>
#include <sstream>

namespace zuv {

namespace {

// UTF-16 text (little or big endian, after its byte-order mark) to UTF-8.
std::optional<std::string> utf16ToUtf8(const std::string &bytes, bool bigEndian) {
    std::string out;
    auto unit = [&](std::size_t i) -> uint16_t {
        auto b0 = uint8_t(bytes[i]), b1 = uint8_t(bytes[i + 1]);
        return bigEndian ? uint16_t(b0 << 8 | b1) : uint16_t(b1 << 8 | b0);
    };
    // Starts behind the two-byte mark; the bound keeps both bytes of a unit inside the text.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp < 0xDC00) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
            // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(out, cp);
    }
    return out;
}

class Parser {
  public:
    explicit Parser(const std::string &text) : s_(text) {}

    std::optional<StringsTable> parse() {
        StringsTable table;
        for (;;) {
            if (!skipSpaceAndComments()) return std::nullopt;
            // The end of the text is accepted only here, between entries; an empty text gives an
            // empty table.
            if (pos_ >= s_.size()) return table;
            auto key = token();
            if (!key || !skipSpaceAndComments()) return std::nullopt;
            // An entry without "=" takes its key as its value, so "Cancel"; maps Cancel to Cancel.
            std::string value = *key;
            if (peek() == '=') {
                ++pos_;
                if (!skipSpaceAndComments()) return std::nullopt;
                auto v = token();
                if (!v || !skipSpaceAndComments()) return std::nullopt;
                value = *v;
            }
            // The last entry needs its semicolon too: at the end of the text peek answers '\0' and
            // parsing fails.
            if (peek() != ';') return std::nullopt;
            ++pos_;
            // A key that occurs twice keeps its last value.
            table[*key] = value;
        }
    }

  private:
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

    bool skipSpaceAndComments() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else if (s_.compare(pos_, 2, "//") == 0) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (s_.compare(pos_, 2, "/*") == 0) {
                auto end = s_.find("*/", pos_ + 2);
                if (end == std::string::npos) return false;
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // A quoted string, or a bare word of letters, digits and "_.-".
    std::optional<std::string> token() {
        if (peek() != '"') {
            std::string word;
            // The cast matters: isalnum is undefined for the negative values a plain char can
            // have.
            while (pos_ < s_.size() && (isalnum(uint8_t(s_[pos_])) || s_[pos_] == '_' || s_[pos_] == '.' ||
                                        s_[pos_] == '-'))
                word += s_[pos_++];
            if (word.empty()) return std::nullopt;
            return word;
        }
        ++pos_;
        std::string out;
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return std::nullopt;
            char e = s_[pos_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'U':
            case 'u': {
                if (pos_ + 4 > s_.size()) return std::nullopt;
                uint32_t cp = 0;
                for (int i = 0; i < 4; ++i) {
                    char h = s_[pos_++];
                    if (!isxdigit(uint8_t(h))) return std::nullopt;
                    // Builds the code from the highest digit down: "00E9" runs through 0, 0, 14
                    // and 14 * 16 + 9 = 233.
                    cp = cp * 16 + uint32_t(isdigit(uint8_t(h)) ? h - '0' : (tolower(h) - 'a' + 10));
                }
                appendUtf8(out, cp);
                break;
            }
            default: out += e; break;
            }
        }
        return std::nullopt;
    }

    // A reference, not a copy: the text must outlive the parser.
    const std::string &s_;
    std::size_t pos_ = 0;
};

} // namespace

std::optional<StringsTable> parseStringsText(const std::string &bytes) {
    std::string text = bytes;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        auto t = utf16ToUtf8(bytes, false);
        if (!t) return std::nullopt;
        text = *t;
    } else if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) {
        auto t = utf16ToUtf8(bytes, true);
        if (!t) return std::nullopt;
        text = *t;
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        text = bytes.substr(3);
    }
    return Parser(text).parse();
}

std::optional<StringsTable> readStringsFile(const std::string &path) {
    auto bytes = readFileBytes(path);
    if (!bytes) return std::nullopt;
    return parseStringsText(*bytes);
}

} // namespace zuv
