// Text helpers of the portable layer: trimming, case-insensitive comparison,
// line splitting, counting, single-byte text to and from UTF-8, substring
// search and decimal formatting.
//
// White space for the skip and strip functions is the bytes 1 to 32; bytes
// 128 to 255 are text, never white space. The counting and line-skipping
// functions use the C library's isspace, as noted with each.
#pragma once

#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

// 0 for an empty text, otherwise 1 plus the number of line feeds.
ZUV_EXPORT int32_t xplText_countLines(const char *_text);
// The number of maximal runs of characters that are not isspace.
ZUV_EXPORT int32_t xplText_countWords(const char *_text);
// The first character that differs from _char.
ZUV_EXPORT char *xplText_skipChar(const char *_text, int32_t _char);
ZUV_EXPORT char *xplText_skipLeadingWhiteSpace(const char *_text);
// _end points just behind the text; steps it back over white space, never
// before _base, and returns it.
ZUV_EXPORT char *xplText_skipTrailingWhiteSpace(const char *_end, const char *_base);
ZUV_EXPORT char *xplText_stripTrailingWhiteSpace(char *_text);
// Copies at most _maxlen - 1 characters, zero-fills the rest of the _maxlen
// bytes and always terminates.
ZUV_EXPORT char *xplText_strncpy(char *_dst, const char *_src, size_t _maxlen);
// Compares at most _count characters with a-z folded to A-Z.
ZUV_EXPORT int32_t xplText_strnicmp(const char *_str1, const char *_str2, size_t _count);
// Copies the text up to the next line feed (not included) into _line, which
// must hold the rest of the text; returns the position after the line feed,
// the end of the text when there was none, and null (empty line) at the end.
ZUV_EXPORT char *xplText_getNextLine(const char *_text, char *_line);
ZUV_EXPORT char *xplText_getNextNonEmptyLine(const char *_text, char *_line);
ZUV_EXPORT char *xplText_reverse(char *_str);
// Decimal form into a buffer of at least 12 characters.
ZUV_EXPORT char *xplText_intToString(int32_t _value, char *_dst);
// Single-byte text (code points 0-255) to UTF-8; _dst holds 2 * strlen + 1.
ZUV_EXPORT char *xplText_encodeUTF8(const char *_src, char *_dst);
// UTF-8 to one byte per character (the code point's low 8 bits).
ZUV_EXPORT char *xplText_decodeUTF8(const char *_src, char *_dst);
// Boyer-Moore-Horspool search over bytes; null when not found.
ZUV_EXPORT const char *xplText_strsearch(const char *_text, intptr_t _textlen, const char *_pattern,
                                         intptr_t _patternlen);

ZUV_EXTERN_C_END
