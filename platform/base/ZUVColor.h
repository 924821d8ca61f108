// Colour: the platform colour of the model and its readers. Four components in
// 0...1, the colour space they are meant in, and a grey flag for colours given
// as a grey level (the clear colour is grey level 0 with alpha 0; for a grey
// colour red, green and blue all hold the level).
#pragma once

#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuv {

struct ZUV_EXPORT Color {
    enum class Space { GenericRGB, CalibratedRGB, DeviceRGB, CalibratedWhite };

    float red = 0, green = 0, blue = 0, alpha = 1;
    Space space = Space::GenericRGB;
    bool grey = false;

    static Color rgb(float r, float g, float b, float a, Space space = Space::CalibratedRGB) {
        return {r, g, b, a, space, false};
    }
    static Color white(float level, float a) { return {level, level, level, a, Space::CalibratedWhite, true}; }
    static Color clear() { return white(0, 0); }

    // "<space> r g b a" with six decimals, or "<space> level a" for a grey colour.
    std::string description() const;
    bool operator==(const Color &) const = default;
};

// The widget kits' colour text: none unless the text begins with "#" and a
// hexadecimal digit. The digits are read as one number; with 8 or more characters
// its lowest byte is the alpha, otherwise alpha is 1; red, green and blue are the
// three bytes above, each divided by 255 (calibrated RGB).
ZUV_EXPORT std::optional<Color> colorWithString(std::string_view text);

// The colour hex form of the widget kits and node XML: "#00" for the clear
// colour (a grey of level 0 and alpha 0), else "#rrggbbaa" in lower case, each
// byte the component times 255 truncated (components held to 0...1; a grey
// writes its level as red, green and blue).
ZUV_EXPORT bool isClear(const Color &color);
ZUV_EXPORT std::string hexRepresentation(const Color &color);
// The web form "#rrggbb" in lower case without alpha, each byte the component
// times 255 truncated (components held to 0...1, so always six digits).
ZUV_EXPORT std::string webRepresentation(const Color &color);
// "#00" gives the clear colour; any other text of at least nine characters
// gives the calibrated RGB colour of the bytes at positions 1, 3, 5 and 7
// (position 0 is not looked at); a shorter text gives none.
ZUV_EXPORT std::optional<Color> colorWithHexRepresentation(std::string_view text);
// A hexadecimal digit's value (either case); 0 for any other character.
ZUV_EXPORT unsigned charToHex(char16_t c);
// The byte of the two digits at index and index + 1 (a missing one counts as 0).
ZUV_EXPORT unsigned stringHexByte(std::string_view text, size_t index);

} // namespace zuv
