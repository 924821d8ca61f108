/*
 * Converts colours to and from hexadecimal text and a readable description. There are two readers:
 * colorWithString takes the digits as one number and stops at the first other character, while
 * colorWithHexRepresentation takes bytes at fixed positions and counts a bad digit as 0. Both
 * writers turn components into bytes through byteOf.
 */
#include "platform/base/ZUVColor.h"

#include <cstdio>

namespace zuv {

namespace {
const char *spaceName(Color::Space space) {
    switch (space) {
    case Color::Space::GenericRGB: return "GenericRGB";
    case Color::Space::CalibratedRGB: return "CalibratedRGB";
    case Color::Space::DeviceRGB: return "DeviceRGB";
    case Color::Space::CalibratedWhite: return "CalibratedWhite";
    }
    return "";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::string Color::description() const {
    char text[128];
    if (grey)
        std::snprintf(text, sizeof text, "%s %f %f", spaceName(space), double(red), double(alpha));
    else
        std::snprintf(text, sizeof text, "%s %f %f %f %f", spaceName(space), double(red), double(green),
                      double(blue), double(alpha));
    return text;
}

std::optional<Color> colorWithString(std::string_view text) {
    if (text.size() < 2 || text[0] != '#' || hexDigit(text[1]) < 0) return std::nullopt;
    // Only the lowest 32 bits of a longer run of digits count.
    uint32_t n = 0;
    // Each digit shifts the number up by four bits. Short forms are not expanded: "#fff" is
    // 0x000fff, so red is 0, green 15/255 and blue 1.
    for (size_t i = 1; i < text.size() && hexDigit(text[i]) >= 0; ++i) n = n << 4 | uint32_t(hexDigit(text[i]));
    float alpha = 1;
    if (text.size() >= 8) {
        alpha = float(n & 0xFF) / 255.0f;
        // Drops the alpha byte so that red, green and blue sit at the same bits as in the
        // six-digit form: 0xff800080 becomes 0xff8000.
        n >>= 8;
    }
    return Color::rgb(float((n >> 16) & 0xFF) / 255.0f, float((n >> 8) & 0xFF) / 255.0f, float(n & 0xFF) / 255.0f,
                      alpha);
}

// An RGB colour with all components 0 is not clear in this sense; it is written as "#00000000".
bool isClear(const Color &c) { return c.grey && c.red == 0 && c.alpha == 0; }

namespace {
// The component as a byte, truncated; out-of-range components are held to 0...255.
unsigned long byteOf(float component) {
    const double scaled = double(component) * 255.0;
    // Written as a negated test so that NaN also gives 0, since converting NaN to an integer is
    // undefined. For ordinary values, 0.5 scales to 127.5 and gives 127, or "7f".
    if (!(scaled > 0)) return 0;
    return scaled >= 255.0 ? 255 : (unsigned long)scaled;
}
} // namespace

std::string hexRepresentation(const Color &c) {
    if (isClear(c)) return "#00";
    char text[16];
    // A grey colour holds its level in all three components.
    std::snprintf(text, sizeof text, "#%02lx%02lx%02lx%02lx", byteOf(c.red), byteOf(c.green), byteOf(c.blue),
                  byteOf(c.alpha));
    return text;
}

std::string webRepresentation(const Color &c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02lx%02lx%02lx", byteOf(c.red), byteOf(c.green), byteOf(c.blue));
    return text;
}

unsigned charToHex(char16_t c) {
    if (c >= u'0' && c <= u'9') return unsigned(c - u'0');
    if (c >= u'a' && c <= u'f') return unsigned(c - u'a' + 10);
    if (c >= u'A' && c <= u'F') return unsigned(c - u'A' + 10);
    return 0;
}

unsigned stringHexByte(std::string_view text, size_t index) {
    auto digit = [&](size_t i) { return i < text.size() ? charToHex(char16_t(uint8_t(text[i]))) : 0u; };
    return digit(index) * 16 + digit(index + 1);
}

// A grey other than clear does not come back as a grey: its level returns in three equal
// components with the grey flag off.
std::optional<Color> colorWithHexRepresentation(std::string_view text) {
    if (text == "#00") return Color::clear();
    if (text.size() < 9) return std::nullopt;
    float components[4];
    for (size_t i = 0; i < 4; ++i) components[i] = float(stringHexByte(text, 1 + 2 * i)) / 255.0f;
    return Color::rgb(components[0], components[1], components[2], components[3]);
}

} // namespace zuv
