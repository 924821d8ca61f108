/*
 * Passes project colours through the zuv colour functions and settles the colour space they carry.
 */
#include "model/ZUVProjectColourHelper.h"

bool ZUVProjectColourHelper::isClearColour(const zuv::Color &c) { return zuv::isClear(c); }

std::string ZUVProjectColourHelper::hexRepresentation(const zuv::Color &c) { return zuv::hexRepresentation(c); }

std::optional<zuv::Color> ZUVProjectColourHelper::projectColourWithHexRepresentation(std::string_view text) {
    if (text != "#00" && (text.empty() || text[0] != '#')) return std::nullopt;
    auto color = zuv::colorWithHexRepresentation(text);
    // Parsed colours that are not grey are marked GenericRGB, whereas projectColourWithRed builds
    // CalibratedRGB ones.
    if (color && !color->grey) color->space = zuv::Color::Space::GenericRGB;
    return color;
}

bool ZUVProjectColourHelper::projectColourIsEqualTo(const std::optional<zuv::Color> &a,
                                                    const std::optional<zuv::Color> &b) {
    // Colours that differ by less than the hex text can show count as equal.
    return a && b && hexRepresentation(*a) == hexRepresentation(*b);
}

zuv::Color ZUVProjectColourHelper::projectColourWithRed(float red, float green, float blue, float alpha) {
    return zuv::Color::rgb(red, green, blue, alpha, zuv::Color::Space::CalibratedRGB);
}
