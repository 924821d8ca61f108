#include "ZUVColor.h"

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
    for (size_t i = 1; i < text.size() && hexDigit(text[i]) >= 0; ++i) n = n << 4 | uint32_t(hexDigit(text[i]));
    float alpha = 1;
    if (text.size() >= 8) {
        alpha = float(n & 0xFF) / 255.0f;
        n >>= 8;
    }
    return Color::rgb(float((n >> 16) & 0xFF) / 255.0f, float((n >> 8) & 0xFF) / 255.0f, float(n & 0xFF) / 255.0f,
                      alpha);
}

} // namespace zuv
