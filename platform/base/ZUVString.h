// The platform string of the C interfaces: an immutable, reference-counted
// UTF-8 text. Functions that "create" or "copy" one hand it to the caller,
// who releases it with ZUVStringRelease. C++ code uses std::string.
#pragma once

#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVString *ZUVStringRef;

// A new string from UTF-8 bytes (length in bytes; (size_t)-1 means up to the
// terminator). Null for a null text or bytes that are not valid UTF-8.
ZUV_EXPORT ZUVStringRef ZUVStringCreateWithUTF8(const char *bytes, size_t length);
ZUV_EXPORT ZUVStringRef ZUVStringRetain(ZUVStringRef string);
ZUV_EXPORT void ZUVStringRelease(ZUVStringRef string);
// The zero-terminated UTF-8 text, valid while the string lives ("" for null).
ZUV_EXPORT const char *ZUVStringGetUTF8(ZUVStringRef string);
// Length of the UTF-8 text in bytes (0 for null).
ZUV_EXPORT size_t ZUVStringGetByteLength(ZUVStringRef string);

// The encodings a platform string converts to and from.
typedef uint32_t ZUVPlatformStringEncoding;
enum {
    kZUVPlatformStringEncodingASCII = 1,
    kZUVPlatformStringEncodingUTF8 = 2,
    kZUVPlatformStringEncodingUTF16BE = 3,
    kZUVPlatformStringEncodingUTF16LE = 4,
    kZUVPlatformStringEncodingUTF32BE = 5,
    kZUVPlatformStringEncodingUTF32LE = 6,
    kZUVPlatformStringEncodingISOLatin1 = 7,
};

// True when the bytes are well-formed UTF-8.
ZUV_EXPORT int ZUVStringIsValidUTF8(const char *bytes, size_t length);

// An immutable, reference-counted array of platform strings (it retains
// each of them). Created arrays belong to the caller (ZUVStringArrayRelease).
typedef struct ZUVStringArray *ZUVStringArrayRef;

// A new array holding count strings (null entries are not allowed); null when
// memory is short or an entry is null.
ZUV_EXPORT ZUVStringArrayRef ZUVStringArrayCreate(const ZUVStringRef *strings, size_t count);
ZUV_EXPORT ZUVStringArrayRef ZUVStringArrayRetain(ZUVStringArrayRef array);
ZUV_EXPORT void ZUVStringArrayRelease(ZUVStringArrayRef array);
ZUV_EXPORT size_t ZUVStringArrayGetCount(ZUVStringArrayRef array);
// The string at index, not retained (valid while the array lives); null when out of range.
ZUV_EXPORT ZUVStringRef ZUVStringArrayGetStringAtIndex(ZUVStringArrayRef array, size_t index);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include <cstdarg>
#include <string>
namespace zuv {
// The text of a printf format and its arguments, of any length ("" when the
// format cannot be printed). The arguments are read once.
ZUV_EXPORT std::string formatPrintf(const char *format, va_list args);
// Copies the text of a platform string (empty for null).
inline std::string toStdString(ZUVStringRef s) { return std::string(ZUVStringGetUTF8(s), ZUVStringGetByteLength(s)); }
// A new platform string owned by the caller.
inline ZUVStringRef createString(const std::string &s) { return ZUVStringCreateWithUTF8(s.data(), s.size()); }
} // namespace zuv
#endif
