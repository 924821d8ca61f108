/*
 * Works on zero-terminated byte strings in buffers the caller provides; nothing is allocated. The
 * scanning functions return pointers into the text they were given, with const cast away, so a
 * result lives only as long as that text. Two notions of white space are in use, a fixed byte
 * range for trimming and isspace for words and blank lines. The substring search alone takes
 * explicit lengths and can therefore handle zero bytes.
 */
#include "core/xpl/xplText.h"

#include "core/xpl/xplBase.h"

#include <cctype>
#include <cstring>

namespace {

// Zero is excluded so that loops stop at the terminator, and the unsigned cast keeps bytes from
// 128 up out of the range where char is signed.
bool isWhite(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// The cast is required: isspace is undefined for negative values other than EOF.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

unsigned char upper(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? u - ('a' - 'A') : u;
}

} // namespace

int32_t xplText_countLines(const char *_text) {
    XPL_ASSERT(_text);
    if (!*_text) return 0;
    int32_t lines = 1;
    for (const char *p = _text; *p; ++p)
        if (*p == '\n') ++lines;
    return lines;
}

// Counts the steps from space into a word, so "  ab cd " gives 2 and leading, trailing or repeated
// spaces add nothing.
int32_t xplText_countWords(const char *_text) {
    XPL_ASSERT(_text);
    int32_t words = 0;
    bool inWord = false;
    for (const char *p = _text; *p; ++p) {
        const bool space = isSpace(*p);
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

char *xplText_skipChar(const char *_text, int32_t _char) {
    XPL_ASSERT(_text);
    while (*_text && *_text == static_cast<char>(_char)) ++_text;
    return const_cast<char *>(_text);
}

char *xplText_skipLeadingWhiteSpace(const char *_text) {
    XPL_ASSERT(_text);
    while (isWhite(*_text)) ++_text;
    return const_cast<char *>(_text);
}

char *xplText_skipTrailingWhiteSpace(const char *_end, const char *_base) {
    XPL_ASSERT(_end);
    XPL_ASSERT(_base);
    while (_end > _base && isWhite(_end[-1])) --_end;
    return const_cast<char *>(_end);
}

char *xplText_stripTrailingWhiteSpace(char *_text) {
    XPL_ASSERT(_text);
    *xplText_skipTrailingWhiteSpace(_text + std::strlen(_text), _text) = '\0';
    return _text;
}

char *xplText_strncpy(char *_dst, const char *_src, size_t _maxlen) {
    XPL_ASSERT(_dst);
    XPL_ASSERT(_src);
    XPL_ASSERT(_maxlen > 0);
    size_t i = 0;
    // Written as i + 1 to keep one byte for the terminator: "abcdef" with _maxlen 4 becomes "abc"
    // and a zero.
    for (; i + 1 < _maxlen && _src[i]; ++i) _dst[i] = _src[i];
    std::memset(_dst + i, 0, _maxlen - i);
    return _dst;
}

int32_t xplText_strnicmp(const char *_str1, const char *_str2, size_t _count) {
    XPL_ASSERT(_str1);
    XPL_ASSERT(_str2);
    for (size_t i = 0; i < _count; ++i) {
        const unsigned char a = upper(_str1[i]), b = upper(_str2[i]);
        if (a != b) return int32_t(a) - int32_t(b);
        // Both strings end here, since a equals b; going on would read behind the terminators.
        if (!a) break;
    }
    return 0;
}

// Meant for a loop that feeds the result back in: "a\nb" gives "a", then "b" with a pointer to the
// terminator, then null. A carriage return before the line feed stays in the line.
char *xplText_getNextLine(const char *_text, char *_line) {
    XPL_ASSERT(_text);
    XPL_ASSERT(_line);
    *_line = '\0';
    if (!*_text) return nullptr;
    const char *end = std::strchr(_text, '\n');
    const size_t length = end ? size_t(end - _text) : std::strlen(_text);
    std::memcpy(_line, _text, length);
    _line[length] = '\0';
    return const_cast<char *>(end ? end + 1 : _text + length);
}

// The skip also removes the indentation of the line found. Text with nothing but white space left
// gives null and an empty _line.
char *xplText_getNextNonEmptyLine(const char *_text, char *_line) {
    XPL_ASSERT(_text);
    while (isSpace(*_text)) ++_text;
    return xplText_getNextLine(_text, _line);
}

char *xplText_reverse(char *_str) {
    XPL_ASSERT(_str);
    size_t n = std::strlen(_str);
    for (size_t i = 0; i < n / 2; ++i) {
        char c = _str[i];
        _str[i] = _str[n - 1 - i];
        _str[n - 1 - i] = c;
    }
    return _str;
}

// Digits come out lowest first with the sign last, and the reversal puts them right: -120 is built
// as "021-". The longest result, -2147483648, fills 12 bytes with its terminator.
char *xplText_intToString(int32_t _value, char *_dst) {
    XPL_ASSERT(_dst);
    char *p = _dst;
    int32_t rest = _value;
    // Digits from the remainder's magnitude: correct for the most negative value.
    do {
        int32_t digit = rest % 10;
        *p++ = char('0' + (digit < 0 ? -digit : digit));
        rest /= 10;
    } while (rest != 0);
    if (_value < 0) *p++ = '-';
    *p = '\0';
    return xplText_reverse(_dst);
}

char *xplText_encodeUTF8(const char *_src, char *_dst) {
    XPL_ASSERT(_src);
    XPL_ASSERT(_dst);
    char *out = _dst;
    for (const auto *p = reinterpret_cast<const unsigned char *>(_src); *p; ++p) {
        if (*p < 0x80) {
            *out++ = char(*p);
        } else {
            *out++ = char(0xC0 | (*p >> 6));
            *out++ = char(0x80 | (*p & 0x3F));
        }
    }
    *out = '\0';
    return _dst;
}

// The output is terminated before the first read, so _dst must not be the same buffer as _src. A
// sequence cut off by the end of the text stops the loop and keeps the characters decoded so far.
char *xplText_decodeUTF8(const char *_src, char *_dst) {
    XPL_ASSERT(_src);
    XPL_ASSERT(_dst);
    const auto *p = reinterpret_cast<const unsigned char *>(_src);
    char *out = _dst;
    *out = '\0';
    while (*p) {
        uint32_t code;
        if (p[0] < 0x80) {
            code = p[0];
            p += 1;
        } else if (p[0] >= 0xC0 && p[0] <= 0xDF) {
            if (!p[1]) break;
            code = (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else {
            if (!p[1] || !p[2]) break;
            // The bytes E2 82 AC give 0x20AC, of which only 0xAC is stored.
            code = (uint32_t(p[0] & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            p += 3;
        }
        *out++ = char(code & 0xFF);
        *out = '\0';
    }
    return _dst;
}

const char *xplText_strsearch(const char *_text, intptr_t _textlen, const char *_pattern, intptr_t _patternlen) {
    if (!_text || !_pattern || _patternlen <= 0 || _textlen < _patternlen) return nullptr;
    intptr_t skip[256];
    for (auto &s : skip) s = _patternlen;
    const auto *pattern = reinterpret_cast<const unsigned char *>(_pattern);
    const auto *text = reinterpret_cast<const unsigned char *>(_text);
    // The last pattern byte is left out, as its distance would be 0 and the search would stand
    // still. For "abcd" the shifts are a 3, b 2, c 1 and 4 for every other byte, d included.
    for (intptr_t i = 0; i < _patternlen - 1; ++i) skip[pattern[i]] = _patternlen - 1 - i;
    for (intptr_t at = 0; at <= _textlen - _patternlen;) {
        intptr_t i = _patternlen - 1;
        while (text[at + i] == pattern[i]) {
            if (i == 0) return _text + at;
            --i;
        }
        // The shift depends on the text byte under the pattern's last position, wherever the
        // mismatch was.
        at += skip[text[at + _patternlen - 1]];
    }
    return nullptr;
}
