// Timecode digits: natural sizes, glyph and label places, mode cycling,
// automatic size and frame counting.
#include "platform/gui/ZUVTimecodeDigits.h"

#include <gtest/gtest.h>

using zuv::gui::TimecodeDigits;

TEST(TimecodeDigits, NaturalSizes) {
    const auto &large = TimecodeDigits::largeTimecode();
    const auto &small = TimecodeDigits::smallTimecode();
    EXPECT_EQ(TimecodeDigits::naturalSize(large, true), QSizeF(489, 94));
    EXPECT_EQ(TimecodeDigits::naturalSize(small, true), QSizeF(286, 64));
    EXPECT_EQ(TimecodeDigits::naturalSize(large, false), QSizeF(364, 94));
    EXPECT_EQ(TimecodeDigits::naturalSize(small, false), QSizeF(216, 64));
    EXPECT_EQ(TimecodeDigits::defForSize(0), &small);
    EXPECT_EQ(TimecodeDigits::defForSize(1), &small);
    EXPECT_EQ(TimecodeDigits::defForSize(2), &large);
    EXPECT_EQ(TimecodeDigits::defForSize(3), nullptr);
}

TEST(TimecodeDigits, GlyphsStandAtTheirPositions) {
    const auto &def = TimecodeDigits::largeTimecode();
    const auto glyphs = TimecodeDigits::glyphs(def, 12, 34, 56, 7, 1, true, true, QPointF(10, 3));
    ASSERT_EQ(glyphs.size(), 11u);
    const int expected[] = {1, 2, 10, 3, 4, 10, 5, 6, 11, 0, 7};
    for (size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_EQ(glyphs[i].glyph, expected[i]) << i;
        const bool digit = expected[i] < 10;
        const double bearing = digit ? def.digitBearing : def.colonBearing;
        EXPECT_EQ(glyphs[i].destination.topLeft(), QPointF(10 + def.displayX[i] - bearing, 3)) << i;
        EXPECT_EQ(glyphs[i].source.y(), def.rowY[1]) << i;
    }
    // The digit 2 from its strip column; the semicolon right after the colon.
    EXPECT_EQ(glyphs[1].source, QRectF(202 - 13, 334, 66, 94));
    EXPECT_EQ(glyphs[8].source, QRectF(974 - 13 + 34, 334, 34, 94));
    // Without frames: no separator or frames; a digit above 9 is skipped; a colour above 3 draws nothing.
    EXPECT_EQ(TimecodeDigits::glyphs(def, 1, 2, 3, 4, 0, false, false, {}).size(), 8u);
    EXPECT_EQ(TimecodeDigits::glyphs(def, 100, 2, 3, 4, 0, false, false, {}).size(), 7u);
    EXPECT_TRUE(TimecodeDigits::glyphs(def, 1, 2, 3, 4, 4, true, false, {}).empty());
}

TEST(TimecodeDigits, LabelsOverOrBesideTheDigits) {
    const auto &def = TimecodeDigits::smallTimecode();
    const QPointF origin(20, 10);
    // Over the digits: the current label in its colour row.
    const auto over = TimecodeDigits::labels(def, 1, 1, 2, origin);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].row, 3);
    EXPECT_EQ(over[0].destination, QRectF(20 + 13 - 12, 10 + 64 - 19, 83, 33));
    EXPECT_EQ(over[0].source, QRectF(0, 33, 83, 33));
    // Stacked: labels 0-2, only the current one coloured; another mode's label colours none.
    const auto stacked = TimecodeDigits::labels(def, 2, 2, 0, origin);
    ASSERT_EQ(stacked.size(), 3u);
    EXPECT_EQ((std::vector<int>{stacked[0].row, stacked[1].row, stacked[2].row}), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(stacked[1].destination.topLeft(), QPointF(4, 10 + 28));
    for (const auto &label : TimecodeDigits::labels(def, 2, 6, 0, origin)) EXPECT_EQ(label.row, 0);
    // No label in position 0, beyond the table or with a colour beyond the table.
    EXPECT_TRUE(TimecodeDigits::labels(def, 0, 1, 0, origin).empty());
    EXPECT_TRUE(TimecodeDigits::labels(def, 1, 8, 0, origin).empty());
    EXPECT_TRUE(TimecodeDigits::labels(def, 1, 1, 4, origin).empty());
}

TEST(TimecodeDigits, ModesCycleDownwardsThroughTheActiveOnes) {
    const uint64_t active = 1u << 0 | 1u << 2 | 1u << 5;
    std::vector<uint64_t> seen{2};
    for (int i = 0; i < 3; ++i) seen.push_back(TimecodeDigits::cycledMode(seen.back(), active));
    EXPECT_EQ(seen, (std::vector<uint64_t>{2, 0, 5, 2}));
    EXPECT_EQ(TimecodeDigits::cycledMode(2, 1u << 2), 2u);
    EXPECT_EQ(TimecodeDigits::cycledMode(3, 0), 3u);
    // From beyond the table: the modes from 7 downwards, each once.
    EXPECT_EQ(TimecodeDigits::cycledMode(12, 1u << 7), 7u);
    EXPECT_EQ(TimecodeDigits::cycledMode(12, 1u << 0 | 1u << 3), 3u);
    EXPECT_EQ(TimecodeDigits::cycledMode(12, 0), 12u);
}

TEST(TimecodeDigits, AutomaticSizeAndFrameCounting) {
    const struct {
        uint64_t size;
        QSizeF frame;
        uint64_t expected;
    } cases[] = {
        {2, {400, 100}, 1}, {1, {400, 100}, 1}, {1, {500, 100}, 2}, {0, {500, 100}, 2},
        {1, {500, 94}, 1},  {2, {500, 100}, 2}, {2, {500, 90}, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimecodeDigits::autoSize(c.size, c.frame, true), c.expected) << c.size << " " << c.frame.width();
    // Without frames the large digits fit a narrower frame.
    EXPECT_EQ(TimecodeDigits::autoSize(1, {400, 100}, false), 2u);

    uint64_t h = 23, m = 59, s = 59, f = 24;
    TimecodeDigits::bump(h, m, s, f);
    EXPECT_EQ((std::vector<uint64_t>{h, m, s, f}), (std::vector<uint64_t>{0, 0, 0, 0}));
    h = 1, m = 2, s = 3, f = 23;
    TimecodeDigits::bump(h, m, s, f);
    EXPECT_EQ((std::vector<uint64_t>{h, m, s, f}), (std::vector<uint64_t>{1, 2, 3, 24}));
}
