// Small additions on texts and arrays that many units share: removing the
// characters of a set, counting and cutting by what a reader sees as one
// character (a grapheme cluster: a letter with its combining marks, a
// character outside the basic plane), and shuffling with the system's
// cryptographic random source.
#pragma once

#include "platform/base/ZUVString.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuv {

// A set of Unicode code points, given by a test.
class ZUV_EXPORT CharacterSet {
  public:
    explicit CharacterSet(std::function<bool(char32_t)> contains) : contains_(std::move(contains)) {}
    // The control characters (general category Cc).
    static CharacterSet controlCharacters();
    // The code points of a UTF-8 text.
    static CharacterSet withCharactersInString(std::string_view characters);

    bool contains(char32_t c) const { return contains_(c); }

  private:
    std::function<bool(char32_t)> contains_;
};

// The text without any character of the set (a text that is not UTF-8 is
// answered as it is).
ZUV_EXPORT std::string stringRemovingCharactersInSet(std::string_view text, const CharacterSet &set);
// The same for a platform string: the very same string, retained, when it
// holds no character of the set; otherwise a new one. The caller releases it.
ZUV_EXPORT ZUVStringRef ZUVStringCreateByRemovingCharactersInSet(ZUVStringRef string,
                                                                 const CharacterSet &set);

// The number of composed characters of a UTF-8 text.
ZUV_EXPORT size_t discreteCharacters(std::string_view text);
// The first n composed characters; the whole text when it has fewer.
ZUV_EXPORT std::string substringToDiscreteCharacterWithIndex(std::string_view text, size_t n);

// A random 32-bit number from the kernel's cryptographic source.
ZUV_EXPORT uint32_t randomUInt32();

// Puts the elements into random order in place: each position i exchanges
// with i + r mod (n - i), r a fresh random number.
template <typename T> void shuffle(std::vector<T> &elements) {
    const size_t n = elements.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        const size_t j = i + randomUInt32() % (n - i);
        if (j != i) std::swap(elements[i], elements[j]);
    }
}

} // namespace zuv
