/*
 * Implements the reference-counted string and string array behind the C interface, plus a printf
 * formatter for C++ code. Text is checked as UTF-8 before a string is made and has no setter
 * afterwards, so code that reads a string can decode it without checking again. An array holds one
 * reference to each of its strings and gives them back when its own last reference goes.
 */
#include "platform/base/ZUVString.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

struct ZUVString {
    // Starts at 1, the reference that belongs to the creator.
    std::atomic<int> refs{1};
    std::string text;
};

int ZUVStringIsValidUTF8(const char *bytes, size_t length) {
    const auto *s = reinterpret_cast<const uint8_t *>(bytes);
    size_t i = 0;
    while (i < length) {
        uint8_t c = s[i];
        size_t extra;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
        else return 0;
        // The last continuation byte sits at i + extra and must lie inside the text. A lone E2 82
        // has i = 0, extra = 2 and length 2, so it is refused before reading past the end.
        if (i + extra >= length) return 0;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return 0;
            // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and
            // then 0x20AC, the euro sign.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, values beyond Unicode and surrogates. C0 80 decodes to 0, below
        // the minimum of 0x80 for two bytes.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
        i += extra + 1;
    }
    return 1;
}

ZUVStringRef ZUVStringCreateWithUTF8(const char *bytes, size_t length) {
    if (!bytes) return nullptr;
    // With an explicit length the text may hold NUL bytes; readers of the C text then stop at the
    // first one, while the byte length counts them all.
    if (length == size_t(-1)) length = std::strlen(bytes);
    if (!ZUVStringIsValidUTF8(bytes, length)) return nullptr;
    auto *s = new (std::nothrow) ZUVString;
    if (!s) return nullptr;
    s->text.assign(bytes, length);
    return s;
}

ZUVStringRef ZUVStringRetain(ZUVStringRef string) {
    if (string) string->refs.fetch_add(1, std::memory_order_relaxed);
    return string;
}

void ZUVStringRelease(ZUVStringRef string) {
    // The release half publishes this thread's use of the string, and the acquire half lets the
    // deleting thread see everyone's use before it frees.
    if (string && string->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete string;
}

const char *ZUVStringGetUTF8(ZUVStringRef string) { return string ? string->text.c_str() : ""; }

size_t ZUVStringGetByteLength(ZUVStringRef string) { return string ? string->text.size() : 0; }

struct ZUVStringArray {
    std::atomic<int> refs{1};
    std::vector<ZUVStringRef> strings;
};

ZUVStringArrayRef ZUVStringArrayCreate(const ZUVStringRef *strings, size_t count) {
    if (count && !strings) return nullptr;
    // Checked before anything is allocated or retained, so a refusal has nothing to undo.
    for (size_t i = 0; i < count; ++i)
        if (!strings[i]) return nullptr;
    auto *a = new (std::nothrow) ZUVStringArray;
    if (!a) return nullptr;
    try {
        a->strings.assign(strings, strings + count);
    } catch (const std::bad_alloc &) {
        delete a;
        return nullptr;
    }
    // Retained only once the copy has succeeded, so the failure path above can delete the array
    // without releasing strings.
    for (auto s : a->strings) ZUVStringRetain(s);
    return a;
}

ZUVStringArrayRef ZUVStringArrayRetain(ZUVStringArrayRef array) {
    if (array) array->refs.fetch_add(1, std::memory_order_relaxed);
    return array;
}

void ZUVStringArrayRelease(ZUVStringArrayRef array) {
    if (!array || array->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    for (auto s : array->strings) ZUVStringRelease(s);
    delete array;
}

size_t ZUVStringArrayGetCount(ZUVStringArrayRef array) { return array ? array->strings.size() : 0; }

ZUVStringRef ZUVStringArrayGetStringAtIndex(ZUVStringArrayRef array, size_t index) {
    return array && index < array->strings.size() ? array->strings[index] : nullptr;
}

std::string zuv::formatPrintf(const char *format, va_list args) {
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs its own copy.
    va_copy(again, args);
    char small[512];
    int length = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    // The length leaves out the terminator: 511 characters still fit the buffer, 512 take the
    // second pass.
    if (length >= 0 && size_t(length) < sizeof small) {
        text.assign(small, size_t(length));
    } else if (length > 0) {
        text.resize(size_t(length));
        // The extra byte is the string's own terminator position, where vsnprintf writes a zero.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}
