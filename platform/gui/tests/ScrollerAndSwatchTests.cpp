// Where scroller parts sit and which drag mode a first movement picks; where
// label swatches go, what a click picks and how one swatch is drawn.
#include "platform/gui/ZUVLabelSwatches.h"
#include "platform/gui/ZUVScrollerParts.h"

#include <gtest/gtest.h>

using namespace zuv::gui;

namespace {
// A bar 15 wide at the origin. The proportion is the share of the slot that the knob covers, and
// the value runs from 0 at the top to 1 at the bottom.
ScrollerGeometry vertical(double height, bool together, double proportion = 0.25, double value = 0) {
    ScrollerGeometry g;
    g.bounds = QRectF(0, 0, 15, height);
    g.arrowsTogether = together;
    g.knobProportion = proportion;
    g.value = value;
    return g;
}
} // namespace

TEST(ScrollerParts, ArrowsAtBothEndsOrTogetherAtTheEnd) {
    // Two arrows of 16 leave a slot of 200 - 32 = 168, and the knob takes a quarter of it, 42.
    const ScrollerParts apart = ScrollerParts::of(vertical(200, false));
    EXPECT_FALSE(apart.horizontal);
    EXPECT_EQ(apart.usable, ScrollerUsableParts::All);
    EXPECT_EQ(apart.decrementLine, QRectF(0, 0, 15, 16));
    EXPECT_EQ(apart.incrementLine, QRectF(0, 184, 15, 16));
    EXPECT_EQ(apart.knobSlot, QRectF(0, 16, 15, 168));
    EXPECT_EQ(apart.knob, QRectF(0, 16, 15, 42));
    EXPECT_FALSE(apart.arrowsTogether());

    // With both arrows at the end the slot starts at 0. At value 1 the knob starts at 168 - 42 =
    // 126, so it ends where the slot ends.
    const ScrollerParts together = ScrollerParts::of(vertical(200, true, 0.25, 1));
    EXPECT_EQ(together.decrementLine, QRectF(0, 168, 15, 16));
    EXPECT_EQ(together.incrementLine, QRectF(0, 184, 15, 16));
    EXPECT_EQ(together.knobSlot, QRectF(0, 0, 15, 168));
    EXPECT_EQ(together.knob, QRectF(0, 126, 15, 42));
    EXPECT_TRUE(together.arrowsTogether());
}

TEST(ScrollerParts, RoomDecidesTheUsablePartsAndShapeTheOrientation) {
    struct Case {
        QRectF bounds;
        ScrollerUsableParts usable;
        bool horizontal;
    };
    // Two arrows need 32. A length of 20 cannot hold them, 40 holds them but leaves just 8 for the
    // slot, and 48 leaves 16, which is enough for a knob. A bar is horizontal when it is wider
    // than high, so the square counts as vertical.
    for (const Case &c : {Case{{0, 0, 15, 20}, ScrollerUsableParts::None, false},
                          Case{{0, 0, 15, 40}, ScrollerUsableParts::OnlyArrows, false},
                          Case{{0, 0, 15, 48}, ScrollerUsableParts::All, false},
                          Case{{0, 0, 200, 15}, ScrollerUsableParts::All, true},
                          Case{{0, 0, 15, 15}, ScrollerUsableParts::None, false}}) {
        ScrollerGeometry g;
        g.bounds = c.bounds;
        g.knobProportion = 0.5;
        const ScrollerParts parts = ScrollerParts::of(g);
        EXPECT_EQ(parts.usable, c.usable) << c.bounds.width() << "x" << c.bounds.height();
        EXPECT_EQ(parts.horizontal, c.horizontal);
        if (c.usable != ScrollerUsableParts::All) {
            EXPECT_TRUE(parts.knob.isEmpty());
        }
    }
    // Nothing to scroll: a slot without knob.
    const ScrollerParts full = ScrollerParts::of(vertical(200, false, 1));
    EXPECT_FALSE(full.knobSlot.isEmpty());
    EXPECT_TRUE(full.knob.isEmpty());
}

TEST(ScrollerParts, HitsAndKnobPositions) {
    // The knob can travel 168 - 42 = 126. At value 0.5 it starts at 16 + 63 = 79 and ends at 121,
    // which is why 30 hits the page area before it and 150 the one after it.
    const ScrollerParts parts = ScrollerParts::of(vertical(200, false, 0.25, 0.5));
    EXPECT_EQ(parts.knob, QRectF(0, 79, 15, 42));
    EXPECT_EQ(parts.hit({7, 5}), ScrollerPart::DecrementLine);
    EXPECT_EQ(parts.hit({7, 195}), ScrollerPart::IncrementLine);
    EXPECT_EQ(parts.hit({7, 30}), ScrollerPart::DecrementPage);
    EXPECT_EQ(parts.hit({7, 100}), ScrollerPart::Knob);
    EXPECT_EQ(parts.hit({7, 150}), ScrollerPart::IncrementPage);
    EXPECT_EQ(parts.hit({30, 100}), ScrollerPart::None);
    // The inverse of placing the knob: (start - 16) / 126, held to 0 to 1. So 79 gives 63 / 126 =
    // 0.5, and 500 is cut to 1.
    EXPECT_DOUBLE_EQ(parts.valueForKnobStart(16), 0);
    EXPECT_DOUBLE_EQ(parts.valueForKnobStart(16 + 63), 0.5);
    EXPECT_DOUBLE_EQ(parts.valueForKnobStart(500), 1);
}

TEST(ScrollerDragMode, FirstMovementDecides) {
    EXPECT_EQ(dragModeForMovement(0, 0), ScrollerDragMode::Undecided);
    EXPECT_EQ(dragModeForMovement(1, 3), ScrollerDragMode::KnobTracking);
    EXPECT_EQ(dragModeForMovement(-1, -3), ScrollerDragMode::KnobTracking);
    EXPECT_EQ(dragModeForMovement(3, 1), ScrollerDragMode::InverseDrag);
    EXPECT_EQ(dragModeForMovement(3, 3), ScrollerDragMode::InverseDrag);
    EXPECT_EQ(dragModeForMovement(0, 0.5), ScrollerDragMode::KnobTracking);
}

TEST(LabelSwatches, SevenInARowSpreadTheLeftoverOverTheGaps) {
    const std::vector<QRectF> rects = LabelSwatches::rects(QRectF(0, 0, 120, 14), 7, 8);
    ASSERT_EQ(rects.size(), 7u);
    // Seven cells of 10 and six gaps of 8 take 70 + 48 = 118 of the 120. The 2 left over are
    // shared by the six gaps, giving a step of 18.333. Each rect is inset by half a unit, so it is
    // 9 wide in its cell of 10.
    const double step = 8 + 2.0 / 6 + 10;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(rects[i].x(), 0.5 + double(i) * step, 1e-9) << i;
        EXPECT_DOUBLE_EQ(rects[i].y(), 2.5);
        EXPECT_DOUBLE_EQ(rects[i].width(), 9);
        EXPECT_DOUBLE_EQ(rects[i].height(), 9);
    }
    EXPECT_NEAR(rects[1].x(), 18.8333333, 1e-6);
    EXPECT_NEAR(rects[6].x(), 110.5, 1e-9);
    // The last swatch starts at 0.5 + 6 * 18.333 = 110.5 and is half a unit narrower than the
    // others, so it ends at 119 and not at 119.5.
    EXPECT_NEAR(rects[6].width(), 8.5, 1e-9);
    EXPECT_NEAR(rects[6].right(), 119, 1e-9);
}

TEST(LabelSwatches, OneColourReachesTheEdgeAndNoneDrawsNothing) {
    const std::vector<QRectF> one = LabelSwatches::rects(QRectF(0, 0, 120, 14), 1, 8);
    ASSERT_EQ(one.size(), 1u);
    // A single colour fills the whole width, ending at the same 119 as the last swatch of a row.
    EXPECT_EQ(one[0], QRectF(0.5, 0.5, 118.5, 13));
    EXPECT_TRUE(LabelSwatches::rects(QRectF(0, 0, 120, 14), 0, 8).empty());
}

TEST(LabelSwatches, AClickPicksItsEqualSliceAndNothingWithoutColours) {
    // Each of seven slices is 120 / 7 = 17.14 wide, gaps included, so 17.2 is already in slice 1.
    // A click at 120 would give index 7 and is held to 6.
    EXPECT_EQ(LabelSwatches::pick(119, 120, 7), 6u);
    EXPECT_EQ(LabelSwatches::pick(120, 120, 7), 6u);
    EXPECT_EQ(LabelSwatches::pick(0, 120, 7), 0u);
    EXPECT_EQ(LabelSwatches::pick(17.2, 120, 7), 1u);
    EXPECT_EQ(LabelSwatches::pick(60, 120, 1), 0u);
    EXPECT_EQ(LabelSwatches::pick(60, 120, 0), std::nullopt);
}

TEST(LabelSwatches, IconIsAFilledCircleWithoutRingOrCross) {
    const QImage icon = LabelSwatches::icon(Qt::red, QSize(9, 9));
    ASSERT_EQ(icon.size(), QSize(9, 9));
    EXPECT_EQ(icon.pixelColor(4, 4), QColor(Qt::red));
    // One pixel below the top edge is still pure red, which rules out a ring there. The corners
    // lie outside the circle and stay transparent.
    EXPECT_EQ(icon.pixelColor(4, 1), QColor(Qt::red));
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(icon.pixelColor(8, 8).alpha(), 0);
}

TEST(LabelSwatches, SelectedRingFractionAndCross) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        LabelSwatches::drawSwatch(painter, Qt::white, QRectF(0.5, 0.5, 19, 19), 0.6, 2, true, true);
    }
    // The ring on the rect's edge, the fill at alpha 0.6 inside, the cross through the middle.
    EXPECT_GT(image.pixelColor(10, 0).alpha(), 100);
    // The mask drops the alpha bits, so just the colour is compared; the coverage is checked by
    // the line before.
    EXPECT_EQ(image.pixelColor(10, 0).rgb() & 0xffffff, LabelSwatches::selectedControlColor().rgb() & 0xffffff);
    EXPECT_NEAR(image.pixelColor(10, 4).alphaF(), 0.6, 0.02);
    // The fill is white, so a red value below 250 in the middle can come from the cross alone.
    EXPECT_LT(image.pixelColor(10, 10).red(), 250);
    // pixelColor() undoes the premultiplication, so the white fill reads about 255 even at alpha
    // 0.6. The tolerance covers rounding.
    EXPECT_NEAR(image.pixelColor(10, 4).red(), 255, 2);
}
