// The level meter: both styles as drawn, the bar colour by the thresholds,
// the thresholds' defaults and coupling, separators and out-of-range levels.
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVLevelIndicator.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Calls the meter's drawing directly rather than through a paint event, so no window has to be
// shown. Whatever the meter leaves undrawn stays fully transparent, which is what the comparisons
// with blank() rely on.
QImage rendered(ZUVLevelIndicator &meter) {
    QImage image(meter.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    meter.drawInContext(painter, QRectF(meter.rect()));
    return image;
}

// The slot and, over the filled width, the named bar as the skin draws them.
QImage expectedBitmaps(QSize size, double filled, const char *bar) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    skin.stretchedBitmapWithName("LevelIndicatorGradientSlot")->drawInContext(painter, QRectF(QPointF(), size));
    // The fill is a share of the whole width: 0.5 of 200 pixels gives a bar 100 wide, laid over
    // the slot already drawn. A null name leaves the slot alone.
    if (bar) skin.stretchedBitmapWithName(bar)->drawInContext(painter, QRectF(0, 0, filled * size.width(), size.height()));
    return image;
}

QImage blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The returned pointer owns the meter. The fixed size of 200 by 14 is what the pixel checks below
// count on: row 7 is mid-height and level 0.5 ends at x = 100.
std::unique_ptr<ZUVLevelIndicator> meter(uint64_t style, float p1, float p2, bool inverted = false) {
    std::unique_ptr<ZUVLevelIndicator> m(ZUVLevelIndicator::levelIndicatorWithStyle(style, p1, p2, inverted));
    m->resize(200, 14);
    return m;
}

} // namespace

TEST(LevelIndicator, TheBitmapStyleColoursTheWholeBarByTheThresholds) {
    // A level equal to a threshold already takes the next colour: 0.84 is yellow, 0.85 red. As
    // doubles, 0.6 and 0.85 lie just below 0.6f and 0.85f, so a plain comparison of the widened
    // values would pick the colour before. Inverting swaps green and red but leaves the thresholds
    // where they are.
    struct Case {
        double level;
        bool inverted;
        const char *bar;
    } cases[] = {
        {0.5, false, "LevelIndicatorGradientGreen"},  {0.6, false, "LevelIndicatorGradientYellow"},
        {0.84, false, "LevelIndicatorGradientYellow"}, {0.85, false, "LevelIndicatorGradientRed"},
        {1.0, false, "LevelIndicatorGradientRed"},    {0.5, true, "LevelIndicatorGradientRed"},
        {0.9, true, "LevelIndicatorGradientGreen"},
    };
    for (const Case &c : cases) {
        auto m = meter(1, 0.6f, 0.85f, c.inverted);
        m->setDoubleValue(c.level);
        EXPECT_STREQ(m->barBitmapName(), c.bar) << c.level;
        EXPECT_EQ(rendered(*m), expectedBitmaps(m->size(), c.level, c.bar)) << c.level;
    }
}

TEST(LevelIndicator, LevelZeroShowsTheEmptySlotOrNothing) {
    auto bitmaps = meter(1, 0.6f, 0.85f);
    EXPECT_EQ(rendered(*bitmaps), expectedBitmaps(bitmaps->size(), 0, nullptr));
    auto gradient = meter(0, 0.6f, 0.85f);
    // Separators are switched on so that the blank picture also proves none are drawn over an
    // empty bar.
    gradient->setPixelSeparator(4);
    EXPECT_EQ(rendered(*gradient), blank(gradient->size()));
    gradient->setLevel(0.25f);
    // Guards the check above: the same meter does draw once its level is above zero.
    EXPECT_NE(rendered(*gradient), blank(gradient->size()));
}

TEST(LevelIndicator, StylesBeyondTheTwoDrawNothing) {
    auto m = meter(2, 0.6f, 0.85f);
    // A level well above zero, so the blank picture can only come from the style.
    m->setDoubleValue(0.7);
    EXPECT_EQ(rendered(*m), blank(m->size()));
}

TEST(LevelIndicator, LevelsOutsideTheScaleAreDrawnClamped) {
    for (const uint64_t style : {0u, 1u}) {
        auto m = meter(style, 0.6f, 0.85f);
        // With separators on, the equal pictures also cover the separator lines at levels beyond
        // either end.
        m->setPixelSeparator(5);
        m->setDoubleValue(1.0);
        const QImage full = rendered(*m);
        m->setDoubleValue(1.7);
        EXPECT_EQ(rendered(*m), full) << style;
        m->setDoubleValue(0);
        const QImage empty = rendered(*m);
        m->setDoubleValue(-0.5);
        EXPECT_EQ(rendered(*m), empty) << style;
    }
}

TEST(LevelIndicator, TheGradientShowsEachPlaceInItsColourOfTheWholeScale) {
    auto m = meter(0, 0.6f, 0.85f);
    m->setDoubleValue(1.0);
    const QImage full = rendered(*m);
    m->setDoubleValue(0.5);
    const QImage half = rendered(*m);
    // The half bar must be the left half of the full one. A gradient squeezed into the filled
    // width would show at x = 50 the colour that belongs at x = 100. The samples run from 1 to 92,
    // short of the edge at 100.
    for (int x = 1; x < 99; x += 7) EXPECT_EQ(half.pixel(x, 7), full.pixel(x, 7)) << x;
    EXPECT_EQ(half.pixel(150, 7), 0u);
    // The right end is the fourth colour, and the first one when inverted.
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    EXPECT_EQ(m->gradient().back().second, skin.colorWithName("LevelIndicator4"));
    m->setInverted(true);
    EXPECT_EQ(m->gradient().back().second, skin.colorWithName("LevelIndicator1"));
    // Inverting reverses the colours only; the second stop stays at the first threshold.
    EXPECT_EQ(m->gradient()[1].first, 0.6f);
}

TEST(LevelIndicator, SeparatorsStandEveryDistanceAndNoneWithoutOne) {
    auto m = meter(0, 0.6f, 0.85f);
    m->setPixelSeparator(3);
    // Each line sits half a pixel past a multiple of the distance: 3 + 0.5, 6 + 0.5, 9 + 0.5. The
    // next, 12.5, would fall outside the width of 10.
    EXPECT_EQ(m->separatorPositions(10), (std::vector<double>{3.5, 6.5, 9.5}));
    m->setPixelSeparator(0);
    EXPECT_TRUE(m->separatorPositions(10).empty());
    // Drawn: a separator line shows in the background colour.
    m->setPixelSeparator(20);
    m->setDoubleValue(1);
    const QImage image = rendered(*m);
    // With a distance of 20 the first line is at 20.5, which covers pixel column 20; column 30
    // lies midway to the next line at 40.5. QColor made from a pixel value drops the alpha, so
    // only the colour is compared.
    EXPECT_EQ(QColor(image.pixel(20, 7)), ZUVGUIResources::sharedResources().colors().background1());
    EXPECT_NE(QColor(image.pixel(30, 7)), ZUVGUIResources::sharedResources().colors().background1());
}

TEST(LevelIndicator, TheFirstThresholdRaisesTheSecond) {
    auto m = meter(1, 0.6f, 0.8f);
    // Moving the first threshold from 0.6 to 0.9 passes the second at 0.8, which must follow to
    // 0.9 so that the two stay in order.
    m->setPosition1(0.9f);
    EXPECT_FLOAT_EQ(float(m->position1()), 0.9f);
    EXPECT_FLOAT_EQ(float(m->position2()), 0.9f);
    m->setPosition2(0.5f); // the second leaves the first alone
    EXPECT_FLOAT_EQ(float(m->position1()), 0.9f);
}

TEST(LevelIndicator, ArchivedThresholdsOfZeroTakeTheSkinDefaults) {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    zuv::Value archive{zuv::Value::Dictionary{}};
    // One threshold is stored as zero and the other has no key at all; both must come out as the
    // skin's numbers.
    archive["position1"] = 0.0;
    archive["style"] = 1;
    archive["level"] = 0.25;
    archive["pixelSeparator"] = 4;
    archive["inverted"] = true;
    ZUVLevelIndicator decoded{zuv::gui::Coder(archive)};
    EXPECT_FLOAT_EQ(float(decoded.position1()), *skin.numberWithName("levelIndicator2"));
    EXPECT_FLOAT_EQ(float(decoded.position2()), *skin.numberWithName("levelIndicator3"));

    zuv::Value again{zuv::Value::Dictionary{}};
    // A non-zero threshold must come back as stored and not be replaced by the default. The other
    // settings have by then passed through two decodings and one encoding.
    decoded.setPosition2(0.95f);
    decoded.encodeWithCoder(again);
    ZUVLevelIndicator copy{zuv::gui::Coder(again)};
    EXPECT_FLOAT_EQ(float(copy.position2()), 0.95f);
    EXPECT_FLOAT_EQ(float(copy.level()), 0.25f);
    EXPECT_EQ(copy.style(), 1u);
    EXPECT_EQ(copy.pixelSeparator(), 4u);
    EXPECT_TRUE(copy.inverted());
}
