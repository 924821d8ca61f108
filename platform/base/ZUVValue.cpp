/*
 * Gives a tagged variant its conversions and container access, and turns bytes and dates into text
 * and back. The readers test which alternative is held and answer a fallback, an empty result or
 * null on a mismatch, whereas operator[] and append replace a value of the wrong type with an
 * empty container. The two decoders report bad text by returning false. parseISO8601 walks its
 * text with readDigits and expect, which share one position and advance it only on success.
 */
#include "platform/base/ZUVValue.h"

#include "platform/base/ZUVDate.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace zuv {

bool Value::toBool(bool fallback) const {
    if (auto b = std::get_if<bool>(&v_)) return *b;
    if (auto i = std::get_if<int64_t>(&v_)) return *i != 0;
    if (auto d = std::get_if<double>(&v_)) return *d != 0;
    return fallback;
}

int64_t Value::toInteger(int64_t fallback) const {
    if (auto i = std::get_if<int64_t>(&v_)) return *i;
    if (auto d = std::get_if<double>(&v_)) {
        // Out-of-range and NaN reals have no integer value.
        if (std::isnan(*d) || *d < -9.2233720368547758e18 || *d >= 9.2233720368547758e18) return fallback;
        // Truncates toward zero: -2.7 gives -2. The bounds tested above are -2^63 and 2^63, which
        // a double holds exactly; the upper one is excluded because int64_t ends at 2^63 - 1.
        return static_cast<int64_t>(*d);
    }
    if (auto b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    return fallback;
}

double Value::toReal(double fallback) const {
    if (auto d = std::get_if<double>(&v_)) return *d;
    if (auto i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
    return fallback;
}

const std::string &Value::toString() const {
    // The shared empty string lets a reference be returned for every type. A reference to the held
    // string lasts only until this value is changed or destroyed.
    static const std::string empty;
    const std::string *s = string();
    return s ? *s : empty;
}

std::string Value::toString(std::string_view fallback) const {
    const std::string *s = string();
    return s ? *s : std::string(fallback);
}

const Value *Value::find(std::string_view key) const {
    const Dictionary *d = dictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

Value &Value::operator[](std::string_view key) {
    if (!isDictionary()) v_ = Dictionary();
    Dictionary &d = *dictionary();
    auto it = d.find(key);
    // A missing key is inserted with a Null value, even when the caller only reads the slot; find
    // leaves the dictionary as it is.
    if (it == d.end()) it = d.emplace(std::string(key), Value()).first;
    return it->second;
}

void Value::append(Value item) {
    if (!isArray()) v_ = Array();
    // May move the array's storage, so pointers to items taken earlier must not be used
    // afterwards.
    array()->push_back(std::move(item));
}

size_t Value::size() const {
    if (const Array *a = array()) return a->size();
    if (const Dictionary *d = dictionary()) return d->size();
    return 0;
}

const char *Value::typeName(Type type) {
    switch (type) {
    case Type::Null: return "null";
    case Type::Bool: return "bool";
    case Type::Integer: return "integer";
    case Type::Real: return "real";
    case Type::String: return "string";
    case Type::Data: return "data";
    case Type::Date: return "date";
    case Type::Array: return "array";
    case Type::Dictionary: return "dictionary";
    }
    return "unknown";
}

// ---- base64 ----------------------------------------------------------------

static const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const uint8_t *bytes, size_t length) {
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < length; i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit digits: "Man" is 0x4D616E, which gives 19,
        // 22, 5 and 46, written "TWFu".
        uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kBase64Alphabet[n >> 18];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += kBase64Alphabet[n & 63];
    }
    // One or two bytes are left. Zero bits complete the last digit and "=" fills the group: "M"
    // alone gives 19 and 16, written "TQ==".
    if (i < length) {
        uint32_t n = uint32_t(bytes[i]) << 16;
        if (i + 1 < length) n |= uint32_t(bytes[i + 1]) << 8;
        out += kBase64Alphabet[n >> 18];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += i + 1 < length ? kBase64Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

static int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool base64Decode(std::string_view text, Value::Data &out) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0, digits = 0, padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            ++padding;
            ++digits;
            continue;
        }
        int d = base64Digit(c);
        if (d < 0 || padding) return false; // no digits after padding
        acc = (acc << 6) | uint32_t(d);
        bits += 6;
        ++digits;
        if (bits >= 8) {
            // bits counts the bits of acc not yet written out; the cast drops the older ones above
            // them. In "TQ==", acc is 1232 and bits 12 after the Q, so 1232 >> 4 gives 77, the
            // letter M.
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    // Padding counts as digits, so "TQ" without it fails. After a false result, out may hold the
    // bytes decoded up to that point.
    return digits % 4 == 0 && padding <= 2;
}

// ---- ISO 8601 dates ----------------------------------------------------------

std::string formatISO8601(Value::Date date) {
    // A cast alone rounds toward zero; floor makes half a second before 1970 the second -1
    // (23:59:59) and not 0.
    time_t t = static_cast<time_t>(std::floor(date.seconds + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970));
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

static bool readDigits(std::string_view text, size_t &pos, size_t count, int &out) {
    if (pos + count > text.size()) return false;
    out = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += count;
    return true;
}

static bool expect(std::string_view text, size_t &pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

bool parseISO8601(std::string_view text, Value::Date &out) {
    size_t pos = 0;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') || !readDigits(text, pos, 2, month) ||
        !expect(text, pos, '-') || !readDigits(text, pos, 2, day) || !expect(text, pos, 'T') ||
        !readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute) ||
        !expect(text, pos, ':') || !readDigits(text, pos, 2, second))
        return false;
    // Second 60 admits a leap second, which timegm carries into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        double scale = 0.1;
        ++pos;
        size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos++] - '0') * scale;
            scale /= 10;
        }
        // A point needs at least one digit after it.
        if (pos == start) return false;
    }
    int offset = 0;
    if (expect(text, pos, 'Z')) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos++] == '-' ? -1 : 1, oh, om;
        if (!readDigits(text, pos, 2, oh) || !expect(text, pos, ':') || !readDigits(text, pos, 2, om)) return false;
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return false;
    }
    if (pos != text.size()) return false;
    struct tm parts {};
    // struct tm counts years from 1900 and months from 0: 2009-08 is stored as 109 and 7.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC whatever the process's time zone, so the offset is taken off
    // here: 10:30:00+02:00 has offset 7200 and becomes 08:30:00 UTC. out is written only here, so
    // a failed parse leaves it unchanged.
    out.seconds = static_cast<double>(timegm(&parts)) - offset + fraction - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
    return true;
}

} // namespace zuv
