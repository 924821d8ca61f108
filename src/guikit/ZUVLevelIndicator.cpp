/*
 * Draws a horizontal meter from a level, two thresholds and a style. Setters store a value and ask
 * for a repaint; those that affect the colour scale rebuild the stored gradient first, so painting
 * only reads state. The gradient style uncovers part of a scale laid over the whole width, while
 * the bitmap style picks one bar by comparing the level with the thresholds. Pictures, colours and
 * default numbers are read from the skin once and shared by the indicators.
 */
#include "guikit/ZUVLevelIndicator.h"

#include "guikit/ZUVGUIResources.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The class's skin items, fetched on first use and kept.
struct Look {
    QColor separator;
    std::shared_ptr<ZUVStretchedBitmap> red, yellow, green, slot;
    std::array<QColor, 4> colors;   // low to high
    float start = 0, end = 1;       // where the first and the last colour stand
    float position1 = 0, position2 = 0; // the default thresholds

    static const Look &shared() {
        // Built on the first call and not refreshed, so later changes to the skin's items do not
        // reach it.
        static const Look look = [] {
            ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
            Look l;
            l.separator = skin.colors().background1();
            l.red = skin.stretchedBitmapWithName("LevelIndicatorGradientRed");
            l.yellow = skin.stretchedBitmapWithName("LevelIndicatorGradientYellow");
            l.green = skin.stretchedBitmapWithName("LevelIndicatorGradientGreen");
            l.slot = skin.stretchedBitmapWithName("LevelIndicatorGradientSlot");
            for (size_t i = 0; i < l.colors.size(); ++i)
                l.colors[i] = skin.colorWithName("LevelIndicator" + std::to_string(i + 1));
            // When the skin lacks these numbers, the scale runs from 0 to 1 and both default
            // thresholds are 0.
            l.start = skin.numberWithName("levelIndicator1").value_or(0);
            l.position1 = skin.numberWithName("levelIndicator2").value_or(0);
            l.position2 = skin.numberWithName("levelIndicator3").value_or(0);
            l.end = skin.numberWithName("levelIndicator4").value_or(1);
            return l;
        }();
        return look;
    }
    const std::shared_ptr<ZUVStretchedBitmap> &bitmapNamed(const char *name) const {
        const std::string n(name);
        // Names other than the red and yellow ones give green, so a further name returned by
        // barBitmapName() would need its own branch here.
        return n == "LevelIndicatorGradientRed" ? red : n == "LevelIndicatorGradientYellow" ? yellow : green;
    }
};

} // namespace

// The thresholds stay 0 here; the skin's defaults are applied only when decoding.
ZUVLevelIndicator::ZUVLevelIndicator(QWidget *parent) : ZUVBaseView(parent) { updateGradient(); }

ZUVLevelIndicator::ZUVLevelIndicator(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    const Look &look = Look::shared();
    // The cast keeps the low 32 bits, so a stored -1 becomes 4294967295 and is not sign-extended
    // to 64 bits.
    pixelSeparator_ = uint64_t(uint32_t(coder.decodeInteger("pixelSeparator")));
    level_ = float(coder.decodeDouble("level"));
    position1_ = float(coder.decodeDouble("position1"));
    position2_ = float(coder.decodeDouble("position2"));
    style_ = uint64_t(uint32_t(coder.decodeInteger("style")));
    inverted_ = coder.decodeBool("inverted");
    // The fields are written directly rather than through the setters, so the gradient is built
    // once, after the defaults are in place.
    if (position1_ == 0) position1_ = look.position1;
    if (position2_ == 0) position2_ = look.position2;
    updateGradient();
}

void ZUVLevelIndicator::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    archive["pixelSeparator"] = uint32_t(pixelSeparator_);
    // Rounded to single precision on the way out, so a level set as a double may read back
    // slightly different.
    archive["level"] = double(float(level_));
    archive["position1"] = double(float(position1_));
    archive["position2"] = double(float(position2_));
    archive["style"] = uint32_t(style_);
    archive["inverted"] = inverted_;
}

ZUVLevelIndicator *ZUVLevelIndicator::levelIndicatorWithStyle(uint64_t style, float position1, float position2,
                                                              bool inverted) {
    // It has no parent, so the caller owns it until it gets one. setPosition1() can raise the
    // second threshold, so setPosition2() runs after it and has the last word.
    auto *indicator = new ZUVLevelIndicator;
    indicator->setStyle(style);
    indicator->setPosition1(position1);
    indicator->setPosition2(position2);
    indicator->setInverted(inverted);
    return indicator;
}

void ZUVLevelIndicator::setLevel(float level) { setDoubleValue(level); }

void ZUVLevelIndicator::setDoubleValue(double level) {
    // Stored as given: 1.4 reads back as 1.4, although drawing fills no more than the full width.
    level_ = level;
    setNeedsDisplay(true);
}

void ZUVLevelIndicator::setPosition1(float position) {
    position1_ = position;
    // Keeps the yellow band from having a negative width: with thresholds 0.6 and 0.8, moving the
    // first to 0.9 makes both 0.9 and leaves no yellow.
    if (position2_ < position1_) position2_ = position1_;
    updateGradient();
    setNeedsDisplay(true);
}

void ZUVLevelIndicator::setPosition2(float position) {
    position2_ = position;
    updateGradient();
    setNeedsDisplay(true);
}

void ZUVLevelIndicator::setPixelSeparator(uint64_t distance) {
    pixelSeparator_ = distance;
    setNeedsDisplay(true);
}

void ZUVLevelIndicator::setStyle(uint64_t style) {
    style_ = style;
    setNeedsDisplay(true);
}

void ZUVLevelIndicator::setInverted(bool inverted) {
    inverted_ = inverted;
    updateGradient();
    setNeedsDisplay(true);
}

void ZUVLevelIndicator::setCustomGradient(std::optional<QGradientStops> gradient) {
    customGradient_ = std::move(gradient);
    updateGradient();
    setNeedsDisplay(true);
}

void ZUVLevelIndicator::updateGradient() {
    // While a custom gradient is set, thresholds and inversion do not change the stops; they still
    // choose the bar bitmap. Clearing it recomputes the stops from the current values.
    if (customGradient_) {
        gradient_ = *customGradient_;
        return;
    }
    const Look &look = Look::shared();
    const double locations[4] = {look.start, position1_, position2_, look.end};
    gradient_.clear();
    for (size_t i = 0; i < 4; ++i) {
        // Inverting reverses the colours but not the places: the stop at the scale's start takes
        // colour 3 instead of 0.
        const QColor &color = look.colors[inverted_ ? 3 - i : i];
        // QGradient accepts positions from 0 to 1 only, whereas thresholds are stored unchecked.
        gradient_.append({std::clamp(locations[i], 0.0, 1.0), color});
    }
    // A gradient's stops run from low to high.
    std::stable_sort(gradient_.begin(), gradient_.end(),
                     [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
}

const char *ZUVLevelIndicator::barBitmapName() const {
    // The thresholds are single-precision: a level is compared at their precision,
    // so a level of 0.6 given as a double meets a threshold of 0.6.
    const float level = float(level_);
    // A level equal to a threshold belongs to the band above it. With 0.6 and 0.8, a level of 0.6
    // is yellow and 0.8 is red, or green when inverted.
    if (level < float(position1_)) return inverted_ ? "LevelIndicatorGradientRed" : "LevelIndicatorGradientGreen";
    if (level < float(position2_)) return "LevelIndicatorGradientYellow";
    return inverted_ ? "LevelIndicatorGradientGreen" : "LevelIndicatorGradientRed";
}

std::vector<double> ZUVLevelIndicator::separatorPositions(double width) const {
    std::vector<double> positions;
    // Without a distance there are no separators (the lines would never end).
    if (pixelSeparator_ == 0) return positions;
    // The half point centres a one-point line on a pixel column. A distance of 10 over a width of
    // 30 gives 10.5 and 20.5; 30.5 falls outside.
    for (double x = double(pixelSeparator_) + 0.5; x < width; x += double(pixelSeparator_)) positions.push_back(x);
    return positions;
}

void ZUVLevelIndicator::drawInContext(QPainter &painter, const QRectF &rect) const {
    const Look &look = Look::shared();
    const QRectF filled(rect.x(), rect.y(), std::clamp(level_, 0.0, 1.0) * rect.width(), rect.height());
    if (style_ == GradientStyle) {
        painter.save();
        // Gradient, separators and outline are all drawn at full width and cut to the filled part
        // by this clip, so the colours do not shift as the level moves.
        painter.setClipRect(filled, Qt::IntersectClip);
        // Across the whole rect, so each point shows the colour of its place on the scale.
        QLinearGradient gradient(rect.topLeft(), rect.topRight());
        gradient.setStops(gradient_);
        painter.fillRect(rect, gradient);
        QPainterPath path;
        // The rectangle joins the separator lines in one path, so the same stroke also draws the
        // outline.
        path.addRect(rect);
        for (const double x : separatorPositions(rect.width())) {
            path.moveTo(rect.x() + x, rect.y());
            path.lineTo(rect.x() + x, rect.y() + rect.height());
        }
        painter.strokePath(path, QPen(look.separator, 1));
        painter.restore();
    } else if (style_ == BitmapStyle) {
        if (look.slot) look.slot->drawInContext(painter, rect);
        // Unlike the gradient, the bar is drawn into the filled rectangle itself, on top of the
        // slot, so its picture is fitted to the current level.
        if (const auto &bar = look.bitmapNamed(barBitmapName())) bar->drawInContext(painter, filled);
    }
}

void ZUVLevelIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawInContext(painter, QRectF(rect()));
}
