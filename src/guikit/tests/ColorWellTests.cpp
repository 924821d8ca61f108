// The kit's colour well: picking from the label-colour row (at its edges, and
// with lists of one colour and of none), the marks on the empty label, the
// faded forms of a disabled well, the shared colour panel and its owner, the
// icons and the archive.
#include "guikit/tests/KitWidgetTesting.h"
#include "platform/gui/ZUVColorPanel.h"
#include "guikit/ZUVColorWell.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVLabelSwatches.h"

#include <QColorDialog>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>

using namespace kittest;

namespace {

struct Well {
    ZUVColorWell well;
    ActionTarget target;
    explicit Well(bool finder, QSize size = QSize(140, 20)) {
        well.resize(size);
        well.setShowFinderColors(finder);
        well.setTarget(&target);
        well.setAction("didAct");
    }
    size_t actions() const { return target.senders.size(); }
};

// A list of label colours for the length of one test.
struct FinderColors {
    explicit FinderColors(std::vector<zuv::Color> colors) { ZUVColorWell::setFinderColors(std::move(colors)); }
    ~FinderColors() { ZUVColorWell::setFinderColors(zuv::gui::fileLabelColors()); }
};

const zuv::Color red = zuv::Color::rgb(1, 0, 0, 1, zuv::Color::Space::DeviceRGB);

bool inkedColumn(const QImage &image, int x) {
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

} // namespace

TEST(ColorWell, StartsWithThePlatformsLabelColours) {
    EXPECT_EQ(ZUVColorWell::finderColors(), zuv::gui::fileLabelColors());
    EXPECT_EQ(ZUVColorWell::finderLabels().size(), ZUVColorWell::finderColors().size());
    EXPECT_EQ(ZUVColorWell::finderIcons().size(), ZUVColorWell::finderColors().size());
    EXPECT_TRUE(ZUVColorWell::isEmptyFinderColor(ZUVColorWell::finderColors()[0]));
    EXPECT_FALSE(ZUVColorWell::isEmptyFinderColor(red));
}

TEST(ColorWell, AClickPicksTheSwatchUnderItUpToTheLastOne) {
    const std::vector<zuv::Color> &colors = ZUVColorWell::finderColors();
    const size_t n = colors.size();
    struct Case {
        double x;
        size_t index;
    } const cases[] = {{0, 0}, {140.0 / double(n) - 0.01, 0}, {140.0 / double(n), 1}, {139.99, n - 1}, {140, n - 1}};
    for (const Case &c : cases) {
        Well w(true);
        press(w.well, QPointF(c.x, 10));
        EXPECT_EQ(w.well.color(), colors[c.index]) << "x " << c.x;
        EXPECT_EQ(w.actions(), 1u) << "x " << c.x;
    }
}

TEST(ColorWell, OneLabelColourFillsTheRowAndNoneOffersNothing) {
    {
        FinderColors one({red});
        Well w(true);
        const QImage image = picture(w.well);
        EXPECT_TRUE(inkedColumn(image, 130)); // the one swatch reaches towards the right edge
        press(w.well, QPointF(120, 10));
        EXPECT_EQ(w.well.color(), red);
        EXPECT_EQ(w.actions(), 1u);
    }
    {
        FinderColors none({});
        Well w(true);
        const QImage image = picture(w.well);
        for (int x = 0; x < image.width(); ++x) ASSERT_FALSE(inkedColumn(image, x)) << x;
        press(w.well, QPointF(70, 10));
        EXPECT_EQ(w.well.color(), zuv::Color::white(1, 1));
        EXPECT_EQ(w.actions(), 0u);
    }
}

TEST(ColorWell, TheEmptyLabelSelectedShowsARingAndACrossOnTheFirstSwatch) {
    // Seven colours in 140 x 20: the first swatch is (0.5, 3.5, 12, 12), its fill inset by 2.
    std::vector<zuv::Color> seven(zuv::gui::fileLabelColors().begin(), zuv::gui::fileLabelColors().begin() + 7);
    FinderColors list(seven);
    Well empty(true), other(true);
    empty.well.setColor(seven[0]);
    other.well.setColor(seven[3]);
    const QImage withEmpty = picture(empty.well), withOther = picture(other.well);
    // The ring runs outside the fill: at the swatch's left edge.
    EXPECT_GT(alphaAt(withEmpty, 0, 9), 0);
    EXPECT_EQ(alphaAt(withOther, 0, 9), 0);
    // The cross crosses the middle of the fill, not its side.
    for (const QImage *image : {&withEmpty, &withOther}) {
        EXPECT_NE(image->pixel(6, 9), image->pixel(3, 9));
        EXPECT_EQ(alphaAt(*image, 3, 9), 255);
    }
    // The other colour's swatch (the fourth) has the ring there instead.
    const QRectF fourth = zuv::gui::LabelSwatches::rects(QRectF(0, 0, 140, 20), 7, 8)[3];
    EXPECT_GT(alphaAt(withOther, int(fourth.x()), 9), 0);
    EXPECT_EQ(alphaAt(withEmpty, int(fourth.x()), 9), 0);
}

TEST(ColorWell, ADisabledSingleSwatchFadesItsButtonButNotItsColour) {
    Well enabled(false, QSize(44, 24)), disabled(false, QSize(44, 24));
    enabled.well.setColor(red);
    disabled.well.setColor(red);
    disabled.well.setEnabled(false);
    const QImage on = picture(enabled.well), off = picture(disabled.well);
    // The button shows at the top edge, above the swatch.
    ASSERT_GT(alphaAt(on, 22, 0), 0);
    EXPECT_NEAR(alphaAt(off, 22, 0), 0.3 * alphaAt(on, 22, 0), 3);
    // The swatch stays opaque and red; only the gloss over it is fainter.
    const QRgb middle = off.pixel(22, 12);
    EXPECT_EQ(qAlpha(middle), 255);
    EXPECT_GT(qRed(middle), 200);
    EXPECT_GE(qRed(middle) - qGreen(middle), qRed(on.pixel(22, 12)) - qGreen(on.pixel(22, 12)));
}

TEST(ColorWell, ADisabledLabelRowDrawsItsSwatchesAtSixTenths) {
    Well enabled(true), disabled(true);
    disabled.well.setEnabled(false);
    const QRectF second = zuv::gui::LabelSwatches::rects(QRectF(0, 0, 140, 20), ZUVColorWell::finderColors().size(),
                                                         8)[1];
    const QPoint middle = second.center().toPoint();
    EXPECT_EQ(alphaAt(picture(enabled.well), middle.x(), middle.y()), 255);
    EXPECT_NEAR(alphaAt(picture(disabled.well), middle.x(), middle.y()), 0.6 * 255, 2);
    // A disabled well takes no clicks.
    press(disabled.well, QPointF(139, 10));
    EXPECT_EQ(disabled.well.color(), zuv::Color::white(1, 1));
    EXPECT_EQ(disabled.actions(), 0u);
}

TEST(ColorWell, TheSingleSwatchWorksWithTheColourPanelWhichClosesWhenTheWellGoes) {
    auto *w = new Well(false);
    press(w->well, QPointF(20, 10));
    QColorDialog *panel = zuv::gui::ColorPanel::shared();
    EXPECT_EQ(w->actions(), 1u);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(zuv::gui::ColorPanel::owner(), &w->well);
    EXPECT_EQ(panel->currentColor().rgba(), QColor(Qt::white).rgba());

    panel->setCurrentColor(Qt::green);
    EXPECT_EQ(zuv::gui::toQColor(w->well.color()), QColor(Qt::green));
    EXPECT_EQ(w->actions(), 2u);

    // A second well takes the panel over: the first hears no more of it.
    Well second(false);
    press(second.well, QPointF(20, 10));
    panel->setCurrentColor(Qt::blue);
    EXPECT_EQ(zuv::gui::toQColor(w->well.color()), QColor(Qt::green));
    EXPECT_EQ(zuv::gui::toQColor(second.well.color()), QColor(Qt::blue));

    // Freeing a well that does not own the panel leaves it open; freeing the owner closes it.
    delete w;
    EXPECT_TRUE(panel->isVisible());
    {
        Well third(false);
        press(third.well, QPointF(20, 10));
    }
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(zuv::gui::ColorPanel::owner(), nullptr);
    panel->setCurrentColor(Qt::red); // reaches no well
    EXPECT_EQ(zuv::gui::toQColor(second.well.color()), QColor(Qt::blue));
}

TEST(ColorWell, IconsAreNineByNineAndNoneForNoColour) {
    EXPECT_TRUE(ZUVColorWell::iconWithColor(std::nullopt).isNull());
    const QImage icon = ZUVColorWell::iconWithColor(red);
    EXPECT_EQ(icon.size(), QSize(9, 9));
    EXPECT_EQ(QColor(icon.pixel(4, 4)), QColor(Qt::red));
    EXPECT_EQ(alphaAt(icon, 0, 0), 0);
    EXPECT_EQ(ZUVColorWell::iconWithColor(red, QSize(20, 12)).size(), QSize(20, 12));
}

TEST(ColorWell, KeepsItsFormAndColourInTheArchive) {
    ZUVColorWell well;
    well.setShowFinderColors(true);
    well.setColor(red);
    zuv::Value archive{zuv::Value::Dictionary{}};
    well.encodeWithCoder(archive);
    ZUVColorWell decoded{zuv::gui::Coder(archive)};
    EXPECT_TRUE(decoded.showFinderColors());
    EXPECT_EQ(zuv::hexRepresentation(decoded.color()), zuv::hexRepresentation(red));

    ZUVColorWell plain{zuv::gui::Coder(zuv::Value{zuv::Value::Dictionary{}})};
    EXPECT_FALSE(plain.showFinderColors());
    EXPECT_EQ(plain.color(), zuv::Color::white(1, 1));
}
