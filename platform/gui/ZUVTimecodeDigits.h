// zuv::gui::TimecodeDigits: where a bitmap-font timecode display puts its
// glyphs. Two digit sets (large and small) give, per set, where each digit and
// the colon stand in a digit-strip image (one row per display colour, rows
// measured from the strip's bottom edge) and where the eleven glyph positions
// of HH:MM:SS:FF stand in the display. Mode labels (eight, each an image of
// five rows) stand over the digits or stacked at their left. Geometry here is
// bottom-up, as the display's: callers flip it onto their drawing.
#pragma once

#include "platform/base/zuv_export.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <vector>

namespace zuv::gui {

struct ZUV_EXPORT TimecodeDef {
    std::array<double, 11> stripX;   // digits 0-9 and the colon in the strip
    std::array<double, 11> displayX; // the eleven glyph positions in the display
    std::array<double, 4> rowY;      // strip row of display colours 0-3
    double digitYOffset, labelX, rightMargin;
    double digitWidth, digitHeight, digitBearing;
    double colonWidth, colonHeight, colonBearing;
};

struct ZUV_EXPORT TimecodeLabelDef {
    QSizeF size;     // one row of the label image
    QPointF point1;  // from display x of position 0 and the digits' top, over the digits
    QPointF point2;  // from the label x and the digits' bottom, stacked
};

class ZUV_EXPORT TimecodeDigits {
  public:
    static constexpr int ModeCount = 8;
    static constexpr int ColorCount = 4;
    // Glyphs of a strip: digits 0-9, the colon and the semicolon.
    static constexpr int ColonGlyph = 10, SemicolonGlyph = 11;

    static const TimecodeDef &largeTimecode();
    static const TimecodeDef &smallTimecode();
    // Size codes 0 and 1: the small set; 2: the large set; others none.
    static const TimecodeDef *defForSize(uint64_t size);
    static const std::array<TimecodeLabelDef, ModeCount> &modeLabels();

    // The digits' extent: to the end of the frames, or of the seconds without them.
    static QSizeF naturalSize(const TimecodeDef &def, bool showFrames);

    // One glyph to draw: its strip rectangle (from the strip's bottom, for the
    // colour's row) and where it goes (from the display's bottom).
    struct Glyph {
        int glyph;
        QRectF source;
        QRectF destination;
    };
    // The glyphs of the value with the digits' origin at (x0, y0): hours,
    // colon, minutes, colon, seconds and, with frames, the separator (";" for
    // drop-frame) and the frames. A digit above 9 is skipped; a colour above 3 draws nothing.
    static std::vector<Glyph> glyphs(const TimecodeDef &def, uint64_t hours, uint64_t minutes, uint64_t seconds,
                                     uint64_t frames, uint64_t displayColor, bool showFrames, bool dropFrame,
                                     QPointF origin);
    static QRectF glyphSource(const TimecodeDef &def, int glyph, uint64_t displayColor);

    // A label to draw: which, its image row (0 not current, 1-4 colours 0-3) and where it goes.
    struct Label {
        int label;
        int row;
        QRectF source;      // from the label image's bottom
        QRectF destination; // from the display's bottom
    };
    // Mode position 1: the current label over the digits; 2: labels 0-2 stacked
    // at the label x, the current one in its colour; others none. A label or
    // colour beyond its table draws none.
    static std::vector<Label> labels(const TimecodeDef &def, uint64_t modePosition, uint64_t currentLabel,
                                     uint64_t displayColor, QPointF origin);

    // The digits' origin in a display of that size: centred (mode positions
    // other than 2) or right-aligned before the right margin (2).
    static QPointF origin(const TimecodeDef &def, bool showFrames, uint64_t modePosition, QSizeF bounds);

    // The next active mode below the current one, wrapping from 0 to 7; the
    // current one when no other is active. From beyond the table it starts at 7
    // and visits each mode once.
    static uint64_t cycledMode(uint64_t mode, uint64_t activeModes);
    // The size code a display of that frame takes with automatic sizing.
    static uint64_t autoSize(uint64_t size, QSizeF frame, bool showFrames);
    // One frame later at 25 frames a second, wrapping from 23:59:59:24 to 0.
    static void bump(uint64_t &hours, uint64_t &minutes, uint64_t &seconds, uint64_t &frames);
};

} // namespace zuv::gui
