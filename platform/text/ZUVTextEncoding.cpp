/*
 * Turns bytes into UTF-16 or UTF-8 text and back with ICU converters. Each conversion opens its
 * own converter, which its owner closes on return, so calls share no state except the list of
 * encodings, built on first use. Strict converters stop at the first sequence they cannot map,
 * while decodeCodePage keeps ICU's default of substituting. decodeDetectedText ties these
 * together: it tries the sure signs first, then strict decoding of the detector's guesses, then a
 * lenient last resort.
 */
#include "platform/text/ZUVTextEncoding.h"

#include "platform/text/ZUVAttributedString.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/utf8.h>

#include <memory>

namespace zuv::text {

namespace {

struct ConverterClose {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// Fails on bytes or characters without a counterpart.
Converter strictConverter(const char *name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) return nullptr;
    // ICU calls do nothing once status holds a failure, so the single check after both setters
    // covers them both.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // The move must be written out, as a conditional expression would otherwise try to copy the
    // local, which a unique_ptr forbids.
    return U_FAILURE(status) ? nullptr : std::move(converter);
}

// U8_NEXT advances i past each sequence and yields a negative value for an ill-formed one,
// including a sequence cut off at the end. Empty input is valid.
bool isUTF8(std::string_view bytes) {
    int32_t i = 0;
    const int32_t length = int32_t(bytes.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t *>(bytes.data()), i, length, c);
        if (c < 0) return false;
    }
    return true;
}

} // namespace

// Ill-formed UTF-8 gives none for either encoding. Any encoding other than UTF8 is converted as
// Mac Roman, so a new enum value needs its own branch here.
std::optional<std::string> bytesOfString(std::string_view text, StringEncoding encoding) {
    if (!isUTF8(text)) return std::nullopt;
    if (encoding == StringEncoding::UTF8) return std::string(text);
    const std::u16string units = utf16(text);
    Converter converter = strictConverter("macintosh");
    if (!converter) return std::nullopt;
    // Mac Roman takes one byte a character, so this has room to spare: 3 units get 14 bytes. The
    // resize below cuts it to the length ICU reports.
    std::string out(units.size() * 2 + 8, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(converter.get(), out.data(), int32_t(out.size()),
                        reinterpret_cast<const UChar *>(units.data()), int32_t(units.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(size_t(length));
    return out;
}

std::optional<std::string> stringOfBytes(std::string_view bytes, StringEncoding encoding) {
    if (encoding == StringEncoding::UTF8) {
        if (!isUTF8(bytes)) return std::nullopt;
        return std::string(bytes);
    }
    Converter converter = strictConverter("macintosh");
    if (!converter) return std::nullopt;
    // A Mac Roman byte decodes to one unit; the extra one leaves room for ICU's terminator.
    std::u16string units(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(units.data()),
                                         int32_t(units.size()), bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    units.resize(size_t(length));
    return utf8(units);
}

std::optional<std::u16string> decodeCodePage(std::string_view bytes, const char *name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) return std::nullopt;
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(units.data()),
                                         int32_t(units.size()), bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    units.resize(size_t(length));
    return units;
}

// Differs from decodeCodePage only in its converter: a bad byte, or a character cut off at the end
// of the bytes, gives none instead of a replacement character. Empty bytes give an empty string,
// not none.
std::optional<std::u16string> decodeStrictly(std::string_view bytes, const char *name) {
    Converter converter = strictConverter(name);
    if (!converter) return std::nullopt;
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(units.data()),
                                         int32_t(units.size()), bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    units.resize(size_t(length));
    return units;
}

const std::vector<AvailableEncoding> &availableStringEncodings() {
    static const std::vector<AvailableEncoding> encodings = [] {
        std::vector<AvailableEncoding> list;
        const int32_t count = ucnv_countAvailable();
        for (int32_t i = 0; i < count; ++i) {
            const char *name = ucnv_getAvailableName(i);
            if (!name) continue;
            // The converter name stands in as display name, so an encoding stays listed even when
            // its converter does not open or has no usable display name.
            AvailableEncoding encoding{name, name};
            UErrorCode status = U_ZERO_ERROR;
            Converter converter(ucnv_open(name, &status));
            if (U_SUCCESS(status)) {
                UChar display[128];
                const int32_t length = ucnv_getDisplayName(converter.get(), "en", display, 128, &status);
                if (U_SUCCESS(status) && length > 0 && length <= 128)
                    encoding.displayName = utf8(std::u16string_view(reinterpret_cast<const char16_t *>(display),
                                                                    size_t(length)));
            }
            list.push_back(std::move(encoding));
        }
        return list;
    }();
    return encodings;
}

// 1252 becomes "windows-1252" and 437 becomes "cp437"; zero, negative numbers and those from
// 100000 up give none.
std::optional<std::string> converterForCodePage(int codePage) {
    std::string name;
    if (codePage == 10000)
        name = "macintosh";
    else if (codePage == 65001)
        name = "UTF-8";
    else if (codePage >= 1250 && codePage <= 1258)
        name = "windows-" + std::to_string(codePage);
    else if (codePage > 0 && codePage < 100000)
        name = "cp" + std::to_string(codePage);
    else
        return std::nullopt;
    // Opened only to learn whether ICU knows the name; the converter is closed again on return.
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) return std::nullopt;
    return name;
}

std::u16string decodeDetectedText(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf16(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return decodeCodePage(bytes.substr(2), "UTF-16LE").value_or(u"");
    if (bytes.starts_with("\xFE\xFF")) return decodeCodePage(bytes.substr(2), "UTF-16BE").value_or(u"");
    // Plain ASCII is valid UTF-8 and so ends here; the detector sees only bytes that fail this
    // test.
    if (isUTF8(bytes)) return utf16(bytes);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_SUCCESS(status)) {
        ucsdet_setText(detector.get(), bytes.data(), int32_t(bytes.size()), &status);
        int32_t count = 0;
        const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
        // Matches come with the highest confidence first, so the first that decodes without error
        // wins. They belong to the detector and must not outlive it.
        for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
            // A status of its own lets a match without a name be skipped; a failure in status
            // would end the loop.
            UErrorCode nameStatus = U_ZERO_ERROR;
            const char *name = ucsdet_getName(matches[i], &nameStatus);
            if (U_FAILURE(nameStatus) || !name) continue;
            if (std::optional<std::u16string> units = decodeStrictly(bytes, name)) return *units;
        }
    }
    // Latin-1 has a character for every byte value, so this decodes whatever the detector could
    // not settle.
    return decodeCodePage(bytes, "ISO-8859-1").value_or(u"");
}

} // namespace zuv::text
