/*
 * Draws a level indicator and a progress indicator on top of QProgressBar. The level indicator
 * keeps its exact numbers in a level struct and mirrors them into the bar as a whole number of
 * steps. When painting, it offers the exact level to its kit cell first and lets Qt draw the bar
 * if there is no such cell, the style is another one or the cell declines. The progress indicator
 * leaves all drawing to Qt and changes only the range and the palette.
 */
#include "guikit2/ZUVGK2LevelIndicator.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

ZUVGK2LevelIndicatorCell::ZUVGK2LevelIndicatorCell() : ZUVGK2CellSet(zuvGK2NativeLevelIndicator) {}

// Maps the two thresholds to places between 0 and 1 along the bar. With minimum 0, maximum 10,
// warning 7 and critical 9 the inner stops fall at 0.7 and 0.9.
std::optional<QGradientStops> ZUVGK2LevelIndicatorCell::defaultGradient(const ZUVGK2Level &level) {
    const double range = level.maxValue - level.minValue;
    // A zero range has no thresholds to place.
    if (range == 0 || !std::isfinite(range)) return std::nullopt;
    const float w = float((level.warningValue - level.minValue) / range);
    const float c = float((level.criticalValue - level.minValue) / range);
    // Gradient stops must ascend, so when the critical threshold lies below the warning one, both
    // the places and the colours swap order. Equal thresholds take the second form.
    if (w > c) // lower is worse
        return QGradientStops{{0, zuvGK2Color_levelIndicator4},
                              {c, zuvGK2Color_levelIndicator3},
                              {w, zuvGK2Color_levelIndicator2},
                              {1, zuvGK2Color_levelIndicator1}};
    return QGradientStops{{0, zuvGK2Color_levelIndicator1},
                          {w, zuvGK2Color_levelIndicator2},
                          {c, zuvGK2Color_levelIndicator3},
                          {1, zuvGK2Color_levelIndicator4}};
}

// Whole pixels, halves rounded away from zero: a value of 5 in 0 to 10 over a width of 101 gives
// 50.5, hence 51. The result is not clamped to the frame.
double ZUVGK2LevelIndicatorCell::fillWidth(const ZUVGK2Level &level, const QRectF &frame) {
    const double range = level.maxValue - level.minValue;
    if (range == 0 || !std::isfinite(range)) return 0;
    return std::round(float((level.value - level.minValue) / range * frame.width()));
}

std::vector<double> ZUVGK2LevelIndicatorCell::segmentLines(const QRectF &frame, double fill) {
    std::vector<double> lines;
    // The half pixel centres a line of width 1 on one pixel column. With a frame at x 0 and a fill
    // of 50 the lines stand at 16.5, 32.5 and 48.5.
    for (double a = 16.5; a < frame.x() + fill; a += 16) lines.push_back(a);
    return lines;
}

// False means nothing was drawn and the caller must paint the bar; true also covers a level with
// nothing to show.
bool ZUVGK2LevelIndicatorCell::drawDiscreteCapacityWithFrame(QPainter &painter, const QRectF &frame,
                                                             const ZUVGK2Level &level) {
    if (isNative()) return false;
    const double fill = fillWidth(level, frame);
    if (fill <= 0) return true;
    if (!gradient_) gradient_ = defaultGradient(level);
    if (!gradient_) return true;
    painter.save();
    // The path below spans the whole frame, so this clip alone ends the fill and its outline at
    // the level, with a straight edge.
    painter.setClipRect(QRectF(frame.x(), frame.y(), fill, frame.height()), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(frame, 4, 4);
    // Across the whole frame: a point's colour depends on its place, not on the level.
    QLinearGradient gradient(frame.topLeft(), frame.topRight());
    gradient.setStops(*gradient_);
    painter.fillPath(path, gradient);
    // Added after the fill so that one stroke draws the outline and the separators together.
    for (const double a : segmentLines(frame, fill)) {
        path.moveTo(a, frame.y());
        path.lineTo(a, frame.y() + frame.height());
    }
    painter.strokePath(path, QPen(zuvGK2Color_boxSeparator, 1));
    painter.restore();
    return true;
}

ZUVGK2LevelIndicator::ZUVGK2LevelIndicator(QWidget *parent)
    : ZUVGK2ViewSet<QProgressBar>(parent), cell_(newCellOfCellClass()) {
    cell_->controlView = this;
    // Must come before showLevel, because QProgressBar ignores a value outside its current range.
    setRange(0, Resolution);
    setTextVisible(false);
    showLevel();
    zuvgk2Setup(zuvGK2NativeLevelIndicator);
}

ZUVGK2LevelIndicator::ZUVGK2LevelIndicator(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2LevelIndicator(parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
    // Without these keys the limits set by the delegated constructor's defaults stay.
    if (coder.containsValue("minValue")) setMinValue(coder.decodeDouble("minValue"));
    if (coder.containsValue("maxValue")) setMaxValue(coder.decodeDouble("maxValue"));
    setWarningValue(coder.decodeDouble("warningValue"));
    setCriticalValue(coder.decodeDouble("criticalValue"));
    setDoubleValue(coder.decodeDouble("doubleValue"));
    if (coder.containsValue("levelIndicatorStyle")) setLevelIndicatorStyle(int(coder.decodeInteger("levelIndicatorStyle")));
}

std::unique_ptr<zuv::gui::Cell> ZUVGK2LevelIndicator::newCellOfCellClass() {
    ZUVGUIKit2::enterGUIKit2();
    if (zuvGK2NativeLevelIndicator) return std::make_unique<zuv::gui::Cell>();
    return std::make_unique<ZUVGK2LevelIndicatorCell>();
}

void ZUVGK2LevelIndicator::setMinValue(double value) {
    level_.minValue = value;
    showLevel();
}

void ZUVGK2LevelIndicator::setMaxValue(double value) {
    level_.maxValue = value;
    showLevel();
}

void ZUVGK2LevelIndicator::setWarningValue(double value) {
    // The thresholds have no part in the bar's own value, so only a repaint is needed.
    level_.warningValue = value;
    update();
}

void ZUVGK2LevelIndicator::setCriticalValue(double value) {
    level_.criticalValue = value;
    update();
}

void ZUVGK2LevelIndicator::setDoubleValue(double value) {
    level_.value = value;
    showLevel();
}

void ZUVGK2LevelIndicator::setLevelIndicatorStyle(int style) {
    style_ = style;
    update();
}

// Converts the level to the bar's steps: minimum 2, maximum 10 and value 4 give a quarter of
// Resolution. An empty or reversed range shows as 0, which also avoids dividing by zero.
void ZUVGK2LevelIndicator::showLevel() {
    const double range = level_.maxValue - level_.minValue;
    const double fraction = range > 0 ? std::clamp((level_.value - level_.minValue) / range, 0.0, 1.0) : 0.0;
    setValue(int(std::lround(fraction * Resolution)));
    // Needed even when the rounded step is unchanged, since the cell paints from the exact level.
    update();
}

void ZUVGK2LevelIndicator::paintEvent(QPaintEvent *event) {
    ZUVGK2LevelIndicatorCell *kit = kitCell();
    if (kit && style_ == ZUVGK2DiscreteCapacityLevelIndicator) {
        QPainter painter(this);
        if (kit->drawDiscreteCapacityWithFrame(painter, QRectF(rect()), level_)) return;
    }
    // The painter above has gone out of scope by now; Qt opens its own, and a widget takes only
    // one at a time.
    QProgressBar::paintEvent(event);
}

ZUVGK2ProgressIndicator::ZUVGK2ProgressIndicator(int style, QWidget *parent)
    : ZUVGK2ViewSet<QProgressBar>(parent), style_(style) {
    setTextVisible(false);
    // The spinning style is the busy bar.
    if (style_ == ZUVGK2ProgressIndicatorSpinningStyle) setRange(0, 0);
    zuvgk2Setup(zuvGK2NativeProgressIndicator);
}

ZUVGK2ProgressIndicator::ZUVGK2ProgressIndicator(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2ProgressIndicator(int(coder.decodeInteger("style")), parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
    // Setting a range here would end the busy state.
    if (style_ == ZUVGK2ProgressIndicatorSpinningStyle) return;
    const double minimum = coder.decodeDouble("minValue");
    const double maximum = coder.containsValue("maxValue") ? coder.decodeDouble("maxValue") : 100;
    // QProgressBar holds integers, so 12.6 becomes 13. The range goes first so that the value is
    // judged against it.
    setRange(int(std::lround(minimum)), int(std::lround(maximum)));
    setValue(int(std::lround(coder.decodeDouble("doubleValue"))));
}

void ZUVGK2ProgressIndicator::zuvgk2Setup(bool native) {
    // In these cases the base setup is skipped too and the palette stays untouched.
    if (native || !zuvGK2IsDark) return;
    ZUVGK2ViewSet<QProgressBar>::zuvgk2Setup(false);
    // Qt draws the bar and its track: in the dark skin's colours, not in the
    // light palette the native appearance carries for the platform's own look.
    setPalette(ZUVGK2Appearance::vibrantDark().palette());
    // Follows setPalette because it alters one colour of the current palette, which that call
    // would overwrite.
    if (style_ == ZUVGK2ProgressIndicatorSpinningStyle) setSpinningTint(2);
}

// Only tint 2 recolours the bar, through the highlight colour; other values are just stored.
void ZUVGK2ProgressIndicator::setSpinningTint(int tint) {
    spinningTint_ = tint;
    if (tint != 2) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, zuvGK2Color_controlText);
    setPalette(palette);
}
