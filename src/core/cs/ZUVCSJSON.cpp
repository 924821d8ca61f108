/*
 * Turns a property list into JSON text by recursive descent, either measuring the text or writing
 * it. Each writer passes the same cursor and counter down to one append function, the only place
 * that touches the output, so both passes take the same path and agree on the length as long as
 * the list does not change between them. Containers call back into the type dispatcher for their
 * elements. The first error stops further elements and is returned.
 */
#include "core/cs/ZUVCSJSON.h"

#include "platform/base/ZUVString.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

ZUVErr zuvCSJSONPrv_appendString(std::string_view text, char **cursor, uint32_t *counter) {
    // Subtracting on the right keeps the comparison from wrapping. The error means the 32-bit
    // counter would overflow; the buffer's size is unknown here, so the caller must provide the
    // counted length plus one byte.
    if (text.size() > std::numeric_limits<uint32_t>::max() - *counter) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    if (cursor) {
        // The cursor ends on the zero byte, which the next append overwrites and the counter
        // leaves out.
        std::memcpy(*cursor, text.data(), text.size());
        *cursor += text.size();
        **cursor = '\0';
    }
    *counter += uint32_t(text.size());
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSJSONPrv_convertCFStringToJSON(std::string_view string, char **cursor, uint32_t *counter) {
    // Checked before the opening quote, so an invalid string adds nothing to the output.
    if (!ZUVStringIsValidUTF8(string.data(), string.size())) return ZUVPLUGIN_UNKNOWN_ERR;
    ZUVErr err = zuvCSJSONPrv_appendString("\"", cursor, counter);
    size_t plain = 0; // start of the run of characters written as they are
    for (size_t i = 0; i < string.size() && err == ZUVPLUGIN_NOERR; ++i) {
        unsigned char c = static_cast<unsigned char>(string[i]);
        // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they pass unchanged and
        // scanning byte by byte cannot split a character.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Writes the pending run before the escape. For a"b the run a goes out at i = 1, then the
        // escaped quote, and plain becomes 2, so b follows after the loop.
        err = zuvCSJSONPrv_appendString(string.substr(plain, i - plain), cursor, counter);
        char escape[8];
        switch (c) {
        case '"': std::strcpy(escape, "\\\""); break;
        case '\\': std::strcpy(escape, "\\\\"); break;
        case '\b': std::strcpy(escape, "\\b"); break;
        case '\f': std::strcpy(escape, "\\f"); break;
        case '\n': std::strcpy(escape, "\\n"); break;
        case '\r': std::strcpy(escape, "\\r"); break;
        case '\t': std::strcpy(escape, "\\t"); break;
        default: std::snprintf(escape, sizeof escape, "\\u%04x", c);
        }
        if (err == ZUVPLUGIN_NOERR) err = zuvCSJSONPrv_appendString(escape, cursor, counter);
        plain = i + 1;
    }
    // When the string ends in an escaped character, plain equals the size and substr gives an
    // empty run.
    if (err == ZUVPLUGIN_NOERR) err = zuvCSJSONPrv_appendString(string.substr(plain), cursor, counter);
    if (err == ZUVPLUGIN_NOERR) err = zuvCSJSONPrv_appendString("\"", cursor, counter);
    return err;
}

// Integers as decimals; reals in fixed notation with six decimals, the form
// "%f" gives in the C locale (written without the C library so that a
// program's locale cannot turn the point into a comma).
ZUVErr zuvCSJSONPrv_convertCFNumberToJSON(const zuv::Value &number, char **cursor, uint32_t *counter) {
    char text[400]; // the longest fixed-notation double with six decimals fits
    std::to_chars_result written{text, std::errc()};
    if (number.isInteger()) {
        written = std::to_chars(text, text + sizeof text, number.toInteger());
    } else if (number.isReal()) {
        double real = number.toReal();
        // JSON has no form for infinity or NaN.
        if (!std::isfinite(real)) return zuvCSJSONPrv_appendString("null", cursor, counter);
        written = std::to_chars(text, text + sizeof text, real, std::chars_format::fixed, 6);
    } else {
        // Reached only by a direct call with another type, since the dispatcher sends just
        // integers and reals here.
        return ZUVPLUGIN_PARAM_ERR;
    }
    if (written.ec != std::errc()) return ZUVPLUGIN_UNKNOWN_ERR;
    // to_chars writes no zero byte, so the length comes from the end pointer. The real 0.1 gives
    // 0.100000.
    return zuvCSJSONPrv_appendString(std::string_view(text, size_t(written.ptr - text)), cursor, counter);
}

ZUVErr zuvCSJSONPrv_convertCFArrayToJSON(const zuv::Value::Array &array, char **cursor, uint32_t *counter) {
    ZUVErr err = zuvCSJSONPrv_appendString("[", cursor, counter);
    for (size_t i = 0; i < array.size() && err == ZUVPLUGIN_NOERR; ++i) {
        if (i > 0) err = zuvCSJSONPrv_appendString(", ", cursor, counter);
        if (err == ZUVPLUGIN_NOERR) err = zuvCSJSONPrv_convertCFPropertyListRefToJSON(array[i], cursor, counter);
    }
    // closed even after an error, which is still passed on
    ZUVErr closed = zuvCSJSONPrv_appendString("]", cursor, counter);
    // The first error wins over the result of closing. An array of 1 and an invalid string leaves
    // "[1, ]", so the text is of no use after an error.
    return err != ZUVPLUGIN_NOERR ? err : closed;
}

// Keys go through the string writer and so are checked and escaped like values. Keys a and b with
// integers 1 and 2 give {"a" : 1, "b" : 2}, which counts 18 characters.
ZUVErr zuvCSJSONPrv_convertCFDictionaryToJSON(const zuv::Value::Dictionary &dictionary, char **cursor,
                                              uint32_t *counter) {
    ZUVErr err = zuvCSJSONPrv_appendString("{", cursor, counter);
    bool first = true;
    for (auto entry = dictionary.begin(); entry != dictionary.end() && err == ZUVPLUGIN_NOERR; ++entry) {
        if (!first) err = zuvCSJSONPrv_appendString(", ", cursor, counter);
        first = false;
        if (err == ZUVPLUGIN_NOERR) err = zuvCSJSONPrv_convertCFStringToJSON(entry->first, cursor, counter);
        if (err == ZUVPLUGIN_NOERR) err = zuvCSJSONPrv_appendString(" : ", cursor, counter);
        if (err == ZUVPLUGIN_NOERR)
            err = zuvCSJSONPrv_convertCFPropertyListRefToJSON(entry->second, cursor, counter);
    }
    // closed even after an error, which is still passed on
    ZUVErr closed = zuvCSJSONPrv_appendString("}", cursor, counter);
    return err != ZUVPLUGIN_NOERR ? err : closed;
}

ZUVErr zuvCSJSONPrv_convertCFPropertyListRefToJSON(const zuv::Value &plist, char **cursor, uint32_t *counter) {
    using Type = zuv::Value::Type;
    switch (plist.type()) {
    case Type::String: return zuvCSJSONPrv_convertCFStringToJSON(plist.toString(), cursor, counter);
    case Type::Integer:
    case Type::Real: return zuvCSJSONPrv_convertCFNumberToJSON(plist, cursor, counter);
    case Type::Array: return zuvCSJSONPrv_convertCFArrayToJSON(*plist.array(), cursor, counter);
    case Type::Dictionary: return zuvCSJSONPrv_convertCFDictionaryToJSON(*plist.dictionary(), cursor, counter);
    case Type::Bool: return zuvCSJSONPrv_appendString(plist.toBool() ? "true" : "false", cursor, counter);
    case Type::Date:
        // Dates and data go through the string writer because JSON has no type for them and they
        // need the quotes.
        return zuvCSJSONPrv_convertCFStringToJSON(zuv::formatISO8601(*plist.date()), cursor, counter);
    case Type::Data: {
        const zuv::Value::Data &data = *plist.data();
        return zuvCSJSONPrv_convertCFStringToJSON(zuv::base64Encode(data.data(), data.size()), cursor, counter);
    }
    // Leaves the switch for the shared null below.
    case Type::Null: break;
    }
    return zuvCSJSONPrv_appendString("null", cursor, counter);
}

ZUVErr zuvCSJSON_createFromPlist(ZUVValueRef plist, char **cursor, uint32_t *counter) {
    const zuv::Value *value = zuv::valueOf(plist);
    // A null cursor asks for counting, but a cursor that points to a null buffer is refused.
    if (!value || !counter || (cursor && !*cursor)) return ZUVPLUGIN_PARAM_ERR;
    // Leaves an empty text in the buffer if the first value fails before anything is appended. The
    // counter is not reset, so the caller zeroes it before each pass.
    if (cursor) **cursor = '\0';
    return zuvCSJSONPrv_convertCFPropertyListRefToJSON(*value, cursor, counter);
}
