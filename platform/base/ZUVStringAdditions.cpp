/*
 * Filters, counts and cuts UTF-8 text with the help of ICU, and draws random numbers from the
 * kernel. Removal works on single code points through nextCodePoint, while counting and cutting
 * work on grapheme clusters through clusterEnds; both keep to byte offsets, so pieces are taken
 * straight from the original text. ICU's offsets here are 32-bit, which bounds the length of a
 * text.
 */
#include "platform/base/ZUVStringAdditions.h"

#include <unicode/utf8.h>

#include <memory>
#include <sys/random.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace zuv {

CharacterSet CharacterSet::controlCharacters() {
    return CharacterSet([](char32_t c) { return u_charType(UChar32(c)) == U_CONTROL_CHAR; });
}

CharacterSet CharacterSet::withCharactersInString(std::string_view characters) {
    const icu::UnicodeString set =
        icu::UnicodeString::fromUTF8(icu::StringPiece(characters.data(), int32_t(characters.size())));
    // The test holds its own copy of the converted set, so the view passed in need not outlive
    // this call.
    return CharacterSet([set](char32_t c) { return set.indexOf(UChar32(c)) >= 0; });
}

namespace {

// Decodes the code point at index (UTF-8 already checked); advances index.
char32_t nextCodePoint(std::string_view text, size_t &index) {
    UChar32 c;
    int32_t i = int32_t(index);
    // Moves on by at least one byte, so loops over a text come to an end. Ill-formed bytes would
    // give a negative value, which is why callers pass checked text.
    U8_NEXT(reinterpret_cast<const uint8_t *>(text.data()), i, int32_t(text.size()), c);
    index = size_t(i);
    return char32_t(c);
}

// Byte offsets of the ends of the first n grapheme clusters (all when n is -1).
std::vector<size_t> clusterEnds(std::string_view text, size_t limit) {
    std::vector<size_t> ends;
    if (text.empty() || limit == 0) return ends;
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
    // ICU calls do nothing once status holds a failure, so the one check below covers both the
    // opening and the iterator.
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        if (utext) utext_close(utext);
        return ends;
    }
    breaks->setText(utext, status);
    // For "e", a combining acute accent (two bytes) and "x" the ends are 3 and 4; with a limit of
    // 1 only 3 is kept.
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE && ends.size() < limit;
         end = breaks->next())
        ends.push_back(size_t(end)); // offsets of a UTF-8 text are byte offsets
    utext_close(utext);
    return ends;
}

} // namespace

std::string stringRemovingCharactersInSet(std::string_view text, const CharacterSet &set) {
    if (!ZUVStringIsValidUTF8(text.data(), text.size())) return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (size_t index = 0; index < text.size();) {
        const size_t start = index;
        const char32_t c = nextCodePoint(text, index);
        // Copies the original bytes of the code point, so nothing is encoded again.
        if (!set.contains(c)) result.append(text.substr(start, index - start));
    }
    return result;
}

ZUVStringRef ZUVStringCreateByRemovingCharactersInSet(ZUVStringRef string, const CharacterSet &set) {
    if (!string) return nullptr;
    const std::string_view text(ZUVStringGetUTF8(string), ZUVStringGetByteLength(string));
    // Looks for a first hit before building anything, so a string with nothing to remove costs no
    // copy. No check of the encoding is needed, as creation has refused invalid text.
    for (size_t index = 0; index < text.size();)
        if (set.contains(nextCodePoint(text, index))) {
            const std::string kept = stringRemovingCharactersInSet(text, set);
            return ZUVStringCreateWithUTF8(kept.data(), kept.size());
        }
    return ZUVStringRetain(string);
}

size_t discreteCharacters(std::string_view text) {
    // The largest size_t serves as no limit. If ICU cannot provide an iterator the count is 0.
    return clusterEnds(text, size_t(-1)).size();
}

std::string substringToDiscreteCharacterWithIndex(std::string_view text, size_t n) {
    const std::vector<size_t> ends = clusterEnds(text, n);
    // Fewer ends than asked for means the text is shorter than n clusters, or ICU failed; both
    // give the whole text.
    if (ends.size() < n) return std::string(text);
    // With n = 0 the list is empty and back() must not be called.
    return std::string(text.substr(0, n == 0 ? 0 : ends.back()));
}

uint32_t randomUInt32() {
    uint32_t value = 0;
    // Repeats until all four bytes are filled, for instance after a signal interrupted the call.
    while (::getrandom(&value, sizeof value, 0) != ssize_t(sizeof value)) {
    }
    return value;
}

} // namespace zuv
