/*
 * Works out the geometry of a timecode read-out without painting it: which rectangle to cut from
 * the glyph and label images, and where each piece goes. A size number selects a TimecodeDef,
 * origin() places the read-out within its bounds, and glyphs() and labels() then build their lists
 * from that same definition and origin. The rest is small arithmetic on the read-out's state: the
 * next mode, the size that fits a frame, and the time one frame later.
 */
#include "platform/gui/ZUVTimecodeDigits.h"

#include <cmath>

namespace zuv::gui {

// Built once and returned by reference, so its address identifies the size; autoSize() relies on
// that when it compares pointers.
const TimecodeDef &TimecodeDigits::largeTimecode() {
    static const TimecodeDef def{{13, 108, 202, 297, 391, 486, 580, 675, 769, 864, 974},
                                 {13, 61, 115, 138, 186, 240, 263, 311, 365, 388, 436},
                                 {214, 334, 120, 13},
                                 0, 0, 0, 66, 94, 13, 34, 94, 13};
    return def;
}

const TimecodeDef &TimecodeDigits::smallTimecode() {
    static const TimecodeDef def{{13, 66, 119, 173, 226, 279, 332, 386, 439, 492, 555},
                                 {13, 40, 71, 84, 110, 141, 154, 181, 212, 225, 251},
                                 {146, 226, 74, 2},
                                 3, 4, 3, 48, 64, 13, 25, 64, 11};
    return def;
}

// Sizes 0 and 1 both mean small and 2 means large. Any other size gives null, which a caller must
// check before using the result.
const TimecodeDef *TimecodeDigits::defForSize(uint64_t size) {
    if (size <= 1) return &smallTimecode();
    if (size == 2) return &largeTimecode();
    return nullptr;
}

const std::array<TimecodeLabelDef, TimecodeDigits::ModeCount> &TimecodeDigits::modeLabels() {
    // The position in this table is the label number that labels() looks up, so the order of the
    // entries must not change.
    static const std::array<TimecodeLabelDef, ModeCount> labels{{
        {{83, 30}, {-12, -18}, {0, 14}},
        {{83, 33}, {-12, -19}, {0, 28}},
        {{83, 28}, {-12, -17}, {0, 0}},
        {{87, 33}, {-12, -19}, {0, 42}},
        {{124, 33}, {-12, -19}, {0, 56}},
        {{122, 33}, {-12, -19}, {0, 70}},
        {{120, 33}, {-12, -19}, {0, 84}},
        {{108, 33}, {-12, -19}, {0, 98}},
    }};
    return labels;
}

QSizeF TimecodeDigits::naturalSize(const TimecodeDef &def, bool showFrames) {
    // Measured to the end of the last digit drawn: position 10 is the final frames digit, position
    // 7 the final seconds digit when frames are hidden.
    return QSizeF(def.displayX[showFrames ? 10 : 7] + def.digitWidth - def.digitBearing, def.digitHeight);
}

QRectF TimecodeDigits::glyphSource(const TimecodeDef &def, int glyph, uint64_t displayColor) {
    // The colour is not checked here; it must be a valid row, as glyphs() makes sure before
    // calling.
    const double row = def.rowY[displayColor];
    if (glyph < ColonGlyph)
        return QRectF(def.stripX[glyph] - def.digitBearing, row, def.digitWidth, def.digitHeight);
    const double colon = def.stripX[ColonGlyph] - def.colonBearing;
    // The semicolon is cut from directly right of the colon, one colon width further on.
    return QRectF(colon + (glyph == SemicolonGlyph ? def.colonWidth : 0), row, def.colonWidth, def.colonHeight);
}

std::vector<TimecodeDigits::Glyph> TimecodeDigits::glyphs(const TimecodeDef &def, uint64_t hours, uint64_t minutes,
                                                         uint64_t seconds, uint64_t frames, uint64_t displayColor,
                                                         bool showFrames, bool dropFrame, QPointF origin) {
    std::vector<Glyph> glyphs;
    if (displayColor >= ColorCount) return glyphs;
    const auto add = [&](int glyph, int position) {
        const bool digit = glyph < ColonGlyph;
        // The same bearing that moved the cut to the left moves the target to the left, so the
        // glyph stays lined up with its display position.
        const double bearing = digit ? def.digitBearing : def.colonBearing;
        const QRectF source = glyphSource(def, glyph, displayColor);
        glyphs.push_back({glyph, source,
                          QRectF(origin.x() + def.displayX[position] - bearing, origin.y(), source.width(),
                                 source.height())});
    };
    const auto addPart = [&](uint64_t value, int position) {
        // A value of 7 gives the digits 0 and 7. For 123 the tens come to 12, which has no glyph,
        // so that place stays blank and 3 is still drawn in the next one; the position advances
        // either way.
        for (const uint64_t digit : {value / 10, value % 10}) {
            if (digit <= 9) add(int(digit), position);
            ++position;
        }
    };
    addPart(hours, 0);
    add(ColonGlyph, 2);
    addPart(minutes, 3);
    add(ColonGlyph, 5);
    addPart(seconds, 6);
    if (showFrames) {
        add(dropFrame ? SemicolonGlyph : ColonGlyph, 8);
        addPart(frames, 9);
    }
    return glyphs;
}

std::vector<TimecodeDigits::Label> TimecodeDigits::labels(const TimecodeDef &def, uint64_t modePosition,
                                                         uint64_t currentLabel, uint64_t displayColor,
                                                         QPointF origin) {
    std::vector<Label> labels;
    if (displayColor >= ColorCount) return labels;
    const auto add = [&](int label, int row, QPointF at) {
        const QSizeF size = modeLabels()[size_t(label)].size;
        // Rows count upwards in the label image: row 0 is cut four label heights down, row 1
        // three.
        labels.push_back({label, row, QRectF(QPointF(0, (4 - row) * size.height()), size), QRectF(at, size)});
    };
    // Row 0 is kept for labels that are not current, so colour 0 uses row 1.
    const int colorRow = int(displayColor) + 1;
    if (modePosition == 1 && currentLabel < ModeCount) {
        const QPointF p = modeLabels()[currentLabel].point1;
        add(int(currentLabel), colorRow,
            QPointF(origin.x() + def.displayX[0] + p.x(), origin.y() + def.digitHeight + p.y()));
    } else if (modePosition == 2) {
        // The first three labels are shown together, with just the current one in the display
        // colour. Their x comes from labelX and not from the origin, so they stay put when the
        // digits move.
        for (int label = 0; label < 3; ++label) {
            const QPointF p = modeLabels()[size_t(label)].point2;
            add(label, uint64_t(label) == currentLabel ? colorRow : 0, QPointF(def.labelX + p.x(), origin.y() + p.y()));
        }
    }
    return labels;
}

QPointF TimecodeDigits::origin(const TimecodeDef &def, bool showFrames, uint64_t modePosition, QSizeF bounds) {
    const QSizeF natural = naturalSize(def, showFrames);
    // With mode position 2 the digits sit against the right margin, leaving the left side to the
    // labels; otherwise they are centred. Rounding down keeps them on whole pixels: 101 spare
    // units give x = 50, not 50.5.
    const double x = modePosition == 2 ? bounds.width() - (natural.width() + def.rightMargin)
                                       : std::floor((bounds.width() - natural.width()) * 0.5);
    return QPointF(x, std::floor((bounds.height() - natural.height()) * 0.5) + def.digitYOffset);
}

// Steps downwards through the modes, wrapping from 0 to the last, until one has its bit set in
// activeModes. With bits 0 and 2 set, mode 5 passes 4 and 3 and gives 2; from 2 the next is 0.
uint64_t TimecodeDigits::cycledMode(uint64_t mode, uint64_t activeModes) {
    // From beyond the table start at the last mode, so each mode is visited once.
    const uint64_t start = mode < ModeCount ? mode : ModeCount - 1;
    uint64_t c = start;
    for (int visited = 0; visited < ModeCount; ++visited) {
        c = c == 0 ? ModeCount - 1 : c - 1;
        // Back at the start, no other mode is active, so the current one stays even if its own bit
        // is clear. A mode beyond the table skips this exit, and the last mode's bit is tested on
        // the final turn.
        if (c == start && mode < ModeCount) return mode;
        if (activeModes & (uint64_t(1) << c)) return c;
    }
    return mode;
}

uint64_t TimecodeDigits::autoSize(uint64_t size, QSizeF frame, bool showFrames) {
    const QSizeF large = naturalSize(largeTimecode(), showFrames);
    // Large drops to small when either side is too short, while growing needs both sides to be
    // strictly bigger. A frame of exactly the large size therefore changes nothing, which avoids
    // flipping between the two.
    if (defForSize(size) == &largeTimecode())
        return frame.width() < large.width() || frame.height() < large.height() ? 1 : size;
    return frame.width() > large.width() && frame.height() > large.height() ? 2 : size;
}

// Adds one frame at 25 frames a second; each early return stops the carry. 23:59:59:24 carries
// through every part and becomes 00:00:00:00.
void TimecodeDigits::bump(uint64_t &hours, uint64_t &minutes, uint64_t &seconds, uint64_t &frames) {
    if (++frames < 25) return;
    frames = 0;
    if (++seconds < 60) return;
    seconds = 0;
    if (++minutes < 60) return;
    minutes = 0;
    hours = (hours + 1) % 24;
}

} // namespace zuv::gui
