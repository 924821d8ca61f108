// ZUVProjectColourHelper: the text form of colours in node XML. "#00" is the
// clear colour; every other colour is "#rrggbbaa" in lower-case hexadecimal.
#pragma once

#include "platform/base/ZUVColor.h"
#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <string_view>

class ZUV_EXPORT ZUVProjectColourHelper {
  public:
    static std::string hexRepresentation(const zuv::Color &color);
    // A grey colour whose level and alpha are both 0 (as the clear colour is).
    static bool isClearColour(const zuv::Color &color);
    // "#00" is the clear colour; otherwise four two-digit numbers at positions 1,
    // 3, 5 and 7 (a character that is no hexadecimal digit counts as 0); none for
    // a shorter text or one that does not begin with "#".
    static std::optional<zuv::Color> projectColourWithHexRepresentation(std::string_view text);
    // False when either is none, else whether their hex texts agree.
    static bool projectColourIsEqualTo(const std::optional<zuv::Color> &a, const std::optional<zuv::Color> &b);
    static zuv::Color projectColourWithRed(float red, float green, float blue, float alpha);
};
