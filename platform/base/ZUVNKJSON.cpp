/*
 * Turns JSON text into a Value by recursive descent, and a Value back into compact text by a
 * matching recursion. parse builds a Reader for one text; its document method reads a single
 * value, which calls itself for nested arrays and objects, and then requires the text to be used
 * up. The parsing methods share the position pos_ and the first error message in error_, and a
 * failure travels outwards as an empty optional. Writing keeps no state besides the string it
 * appends to and has no failure result.
 */
#include "platform/base/ZUVNKJSON.h"

#include "platform/base/ZUVUTF8.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zuv::json {
namespace {

// Serves one text, once. pos_ only moves forward and never passes text_.size(), which keeps substr
// from throwing and the length subtractions from wrapping. text_ is a view, so the caller's
// characters must stay alive while it reads.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<Value> document(std::string *error) {
        skipSpace();
        std::optional<Value> value = parseValue(0);
        skipSpace();
        // A value followed by anything but whitespace is refused: "1 2" reads 1, skips the space
        // and stops at byte 2 with this error.
        if (value && pos_ != text_.size())
            fail("trailing bytes after the value");
        // error_ decides the result, not value, so trailing bytes turn a value that was read into
        // none. On success *error is left as it was.
        if (!error_.empty()) {
            if (error)
                *error = error_ + " at byte " + std::to_string(pos_);
            return std::nullopt;
        }
        return value;
    }

  private:
    // Keeps the first reason only, so an outer method cannot replace the more exact message of an
    // inner one. Returning its result lets a caller fail in one statement.
    std::optional<Value> fail(const char *why) {
        if (error_.empty())
            error_ = why;
        return std::nullopt;
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    // The end reads as '\0', which no grammar rule accepts, so callers can compare characters
    // without testing for the end first.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++pos_;
    }
    // Moves pos_ only on a full match. It does not look at what follows: "truex" matches here, and
    // the x is then refused by whoever reads on.
    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    // Picks the parser from the first character; whitespace before it must already be skipped. The
    // outermost value has depth 0, and testing the depth before descending bounds the call stack
    // whatever the text holds.
    std::optional<Value> parseValue(int depth) {
        if (depth > kMaxDepth)
            return fail("nesting too deep");
        switch (peek()) {
        case '{':
            return parseObject(depth);
        case '[':
            return parseArray(depth);
        case '"': {
            std::optional<std::string> s = parseString();
            if (!s)
                return std::nullopt;
            return Value(std::move(*s));
        }
        case 't':
            return literal("true") ? std::optional<Value>(Value(true)) : fail("bad literal");
        case 'f':
            return literal("false") ? std::optional<Value>(Value(false)) : fail("bad literal");
        case 'n':
            return literal("null") ? std::optional<Value>(Value()) : fail("bad literal");
        default:
            return parseNumber();
        }
    }

    std::optional<Value> parseObject(int depth) {
        ++pos_;
        Value::Dictionary dictionary;
        skipSpace();
        // The empty object is handled before the loop, because inside it a key is required. That
        // is also why {"a":1,} fails: after the comma a '}' is no key.
        if (peek() == '}') {
            ++pos_;
            return Value(std::move(dictionary));
        }
        for (;;) {
            skipSpace();
            if (peek() != '"')
                return fail("expected a key");
            std::optional<std::string> key = parseString();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (peek() != ':')
                return fail("expected ':'");
            ++pos_;
            skipSpace();
            std::optional<Value> value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            // A repeated key keeps its last value: {"a":1,"a":2} gives 2.
            dictionary.insert_or_assign(std::move(*key), std::move(*value));
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return Value(std::move(dictionary));
            }
            return fail("expected ',' or '}'");
        }
    }

    std::optional<Value> parseArray(int depth) {
        ++pos_;
        Value::Array array;
        skipSpace();
        if (peek() == ']') {
            ++pos_;
            return Value(std::move(array));
        }
        for (;;) {
            skipSpace();
            // A ']' straight after a comma lands here and fails as an unexpected character, so
            // [1,] is refused while [] was accepted above.
            std::optional<Value> value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return Value(std::move(array));
            }
            return fail("expected ',' or ']'");
        }
    }

    // Reads exactly four hex digits, in either case, shifting four bits for each: 00e9 gives 0xE9.
    // On failure out may hold a partial number, so callers must not use it.
    bool hex4(uint32_t &out) {
        if (text_.size() - pos_ < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= uint32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Length of the valid UTF-8 sequence at pos_, or 0.
    size_t utf8Length() const {
        // Callers make sure that pos_ is inside the text, since p[0] is read without a test.
        const auto *p = reinterpret_cast<const unsigned char *>(text_.data()) + pos_;
        size_t left = text_.size() - pos_;
        unsigned char c = p[0];
        size_t n;
        uint32_t cp, min;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII, and 80 to
        // BF because they only continue a sequence. min is the smallest code point that needs n
        // bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4, cp = c & 0x07, min = 0x10000;
        } else {
            return 0;
        }
        if (left < n)
            return 0;
        // Each further byte must look like 10xxxxxx and adds six bits: E2 82 AC builds 2, then
        // 0x82, then 0x20AC.
        for (size_t i = 1; i < n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return 0;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Refuses overlong forms, such as E0 80 80, which gives 0 where at least 0x800 is needed,
        // and also surrogates and values beyond Unicode's last code point.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        return n;
    }

    // Expects pos_ on the opening quote and leaves it after the closing one. The result holds the
    // decoded text, with escapes already replaced.
    std::optional<std::string> parseString() {
        ++pos_;
        std::string out;
        for (;;) {
            if (atEnd()) {
                fail("unterminated string");
                return std::nullopt;
            }
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) {
                fail("control character in string");
                return std::nullopt;
            }
            if (c >= 0x80) {
                size_t n = utf8Length();
                if (n == 0) {
                    fail("invalid UTF-8");
                    return std::nullopt;
                }
                // The whole sequence is copied at once, so the loop never looks at a continuation
                // byte as if it were a character of its own.
                out.append(text_.substr(pos_, n));
                pos_ += n;
                continue;
            }
            ++pos_;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (atEnd()) {
                fail("unterminated escape");
                return std::nullopt;
            }
            char e = text_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp;
                if (!hex4(cp)) {
                    fail("bad \\u escape");
                    return std::nullopt;
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low;
                    if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                        fail("unpaired surrogate");
                        return std::nullopt;
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    fail("unpaired surrogate");
                    return std::nullopt;
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                fail("bad escape");
                return std::nullopt;
            }
        }
    }

    // Checks the JSON number grammar by hand, because strtoll and strtod accept more than JSON
    // does, such as a leading plus or hex. Only the checked span is converted.
    std::optional<Value> parseNumber() {
        size_t start = pos_;
        bool isInteger = true;
        if (peek() == '-')
            ++pos_;
        // A leading zero stands alone: "01" ends the number after the 0, and the 1 is then refused
        // by the caller.
        if (peek() == '0') {
            ++pos_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9')
                ++pos_;
        } else {
            return fail("unexpected character");
        }
        if (peek() == '.') {
            isInteger = false;
            ++pos_;
            if (!(peek() >= '0' && peek() <= '9'))
                return fail("bad number");
            while (peek() >= '0' && peek() <= '9')
                ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            isInteger = false;
            ++pos_;
            if (peek() == '+' || peek() == '-')
                ++pos_;
            if (!(peek() >= '0' && peek() <= '9'))
                return fail("bad number");
            while (peek() >= '0' && peek() <= '9')
                ++pos_;
        }
        // The copy gives the C functions the terminating zero that a string_view does not promise.
        std::string digits(text_.substr(start, pos_ - start));
        if (isInteger) {
            // strtoll sets errno on overflow but does not clear it on success, so an old value
            // would make a good integer look too large. 9223372036854775808 overflows and falls
            // through to a real.
            errno = 0;
            long long n = std::strtoll(digits.c_str(), nullptr, 10);
            // No integer is negative zero: "-0" is the real number, as the writer writes it.
            if (errno == 0 && !(n == 0 && digits[0] == '-'))
                return Value(int64_t(n));
        }
        return Value(std::strtod(digits.c_str(), nullptr));
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
};

// Escapes what JSON forbids inside a string and passes other bytes on, so UTF-8 stays as it is.
// The loop variable is unsigned so that bytes from 0x80 up do not count as negative and end up in
// the control character branch.
void writeString(std::string &out, const std::string &s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

void writeValue(std::string &out, const Value &value) {
    switch (value.type()) {
    case Value::Type::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case Value::Type::Integer:
        out += std::to_string(value.toInteger());
        break;
    case Value::Type::Real: {
        double d = value.toReal();
        // JSON has no spelling for infinity or NaN, and %g would print words that parse refuses.
        if (!std::isfinite(d)) {
            out += "null";
            break;
        }
        char buf[32];
        // 17 significant digits are enough to get the same double back. The longest output, such
        // as -1.7976931348623157e+308, has 24 characters and fits buf.
        std::snprintf(buf, sizeof buf, "%.17g", d);
        out += buf;
        break;
    }
    case Value::Type::String:
        writeString(out, value.toString());
        break;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (const Value &item : *value.array()) {
            if (!first)
                out += ',';
            first = false;
            writeValue(out, item);
        }
        out += ']';
        break;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto &[key, item] : *value.dictionary()) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, key);
            out += ':';
            writeValue(out, item);
        }
        out += '}';
        break;
    }
    default:
        out += "null";
    }
}

} // namespace

std::optional<Value> parse(std::string_view text, std::string *error) { return Reader(text).document(error); }

std::string write(const Value &value) {
    std::string out;
    writeValue(out, value);
    return out;
}

} // namespace zuv::json
