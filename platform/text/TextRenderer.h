// Styled text into an ARGB bitmap with Pango and Cairo. Fonts are found
// through the text system's fontconfig look-ups (ZUVTextFonts.h).
#pragma once

#include "platform/text/ZUVTextFonts.h"

#include <cstdint>
#include <string>
#include <vector>

// Style bits, applied in this order.
enum : uint32_t {
    kTextStyleItalic = 0x1,
    kTextStyleBold = 0x2,
    kTextStyleExpanded = 0x20,
    kTextStyleCondensed = 0x40,
    kTextStyleMonospace = 0x400,
    kTextStyleVertical = 0x800,
    kTextStyleUIOptimized = 0x1000,
};

namespace zuv::text {

struct TextSettings {
    std::string text;
    uint32_t boxWidth = 0; // 0: no width limit
    std::string fontName;
    float fontSize = 48;
    uint32_t style = 0; // the style bits above
    float letterSpacing = 0;
    int32_t underlineStyle = 0;
    int32_t alignment = 0;
    float lineMultiple = 1, indent = 0, lineHeight = 0;
    float red = 1, green = 1, blue = 1, alpha = 1;
    bool antialias = false, smoothing = false, subpixelPositioning = false, subpixelQuantization = false;
    bool shadow = false;
    float shadowX = 5, shadowY = 5; // y upwards, as stored
    float shadowBlur = 3;
    float shadowRed = 0, shadowGreen = 0, shadowBlue = 0, shadowAlpha = 1.0f / 3;
};

// The built bitmap: premultiplied 32-bit pixels (A in the high byte of each
// native-endian word), rows of stride bytes, top row first, and where the text was put
// (origin at the bottom left, y upwards).
struct TextBitmap {
    int32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> pixels;
    float frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
    float descent = 0;
    float shadowLeft = 0, shadowBottom = 0;
    int32_t suggestedWidth = 0, suggestedHeight = 0;
};

enum class BuildResult {
    Built,
    EmptyFrame,  // nothing to show
    NoLayout,    // the text could not be laid out
    NoMemory,    // the bitmap could not be allocated
    NoSurface,   // the drawing surface could not be made
};

BuildResult renderText(const TextSettings &settings, TextBitmap &out);

// Whether a drawing surface of width x height can be made.
bool canMakeSurface(int32_t width, int32_t height);

} // namespace zuv::text
