#include "ZUVProjectColourHelper.h"

#include <cstdio>

namespace {
unsigned hexDigit(char c) {
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
    return 0;
}

// The component as a byte, truncated; out-of-range components are held to 0...255.
unsigned long byteOf(float component) {
    const double scaled = double(component) * 255.0;
    if (!(scaled > 0)) return 0;
    return scaled >= 255.0 ? 255 : (unsigned long)scaled;
}
} // namespace

bool ZUVProjectColourHelper::isClearColour(const zuv::Color &c) { return c.grey && c.red == 0 && c.alpha == 0; }

std::string ZUVProjectColourHelper::hexRepresentation(const zuv::Color &c) {
    if (isClearColour(c)) return "#00";
    char text[16];
    // A grey colour holds its level in all three components.
    std::snprintf(text, sizeof text, "#%02lx%02lx%02lx%02lx", byteOf(c.red), byteOf(c.green), byteOf(c.blue),
                  byteOf(c.alpha));
    return text;
}

std::optional<zuv::Color> ZUVProjectColourHelper::projectColourWithHexRepresentation(std::string_view text) {
    if (text == "#00") return zuv::Color::clear();
    if (text.size() < 9 || text[0] != '#') return std::nullopt;
    float components[4];
    for (int i = 0; i < 4; ++i)
        components[i] = float(hexDigit(text[1 + 2 * i]) * 16 + hexDigit(text[2 + 2 * i])) / 255.0f;
    return zuv::Color::rgb(components[0], components[1], components[2], components[3], zuv::Color::Space::GenericRGB);
}

bool ZUVProjectColourHelper::projectColourIsEqualTo(const std::optional<zuv::Color> &a,
                                                    const std::optional<zuv::Color> &b) {
    return a && b && hexRepresentation(*a) == hexRepresentation(*b);
}

zuv::Color ZUVProjectColourHelper::projectColourWithRed(float red, float green, float blue, float alpha) {
    return zuv::Color::rgb(red, green, blue, alpha, zuv::Color::Space::CalibratedRGB);
}
