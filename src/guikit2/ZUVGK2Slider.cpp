/*
 * Keeps a slider's value as a double in position_ and lets Qt's integer slider mirror it. Changes
 * made in code go from the setters through showPosition to Qt; the user's moves come back through
 * valueChanged to userMoved, which sends the action. The showing_ flag keeps the first path from
 * setting off the second. Painting has the cell draw the theme's slot and knob, or leaves
 * everything to QSlider when the family is native.
 */
#include "guikit2/ZUVGK2Slider.h"

#include "guikit2/ZUVGK2Additions.h"

#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

ZUVGK2SliderDelegate::~ZUVGK2SliderDelegate() = default;

ZUVGK2SliderCell::ZUVGK2SliderCell() : ZUVGK2CellSet(zuvGK2NativeSlider) {}

bool ZUVGK2SliderCell::drawKnob(QPainter &painter, const QRectF &knob) const {
    if (isNative()) return false;
    zuvGK2Image_roundedGrayButton.draw(painter, knob, QPainter::CompositionMode_SourceOver, 1.0, true);
    return true;
}

bool ZUVGK2SliderCell::drawBarInside(QPainter &painter, const QRectF &bar, bool vertical) const {
    if (isNative()) return false;
    const ZUVGK2NinePartImage &slot = vertical ? zuvGK2Image_sliderVerticalSlot : zuvGK2Image_sliderHorizontalSlot;
    slot.draw(painter, bar, QPainter::CompositionMode_SourceOver, zuv::gk2::zuvgk2BackgroundAlpha(*this), false);
    return true;
}

ZUVGK2Slider::ZUVGK2Slider(Qt::Orientation orientation, QWidget *parent)
    : ZUVGK2ViewSet<QSlider>(parent), cell_(newCellOfCellClass()) {
    cell_->controlView = this;
    setOrientation(orientation);
    setRange(0, Resolution);
    // valueChanged also fires for keys and the wheel, so those moves reach userMoved too. The
    // delegate in the connections below is looked up when the signal arrives, so it can be set
    // later or cleared.
    connect(this, &QAbstractSlider::valueChanged, this, &ZUVGK2Slider::userMoved);
    connect(this, &QAbstractSlider::sliderPressed, this, [this] {
        if (delegate_) delegate_->sliderStarting(this);
    });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        if (delegate_) delegate_->sliderFinished(this);
    });
    zuvgk2Setup(zuvGK2NativeSlider);
}

ZUVGK2Slider::ZUVGK2Slider(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2Slider(Qt::Horizontal, parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
    if (coder.containsValue("maxValue")) setMaxValue(coder.decodeDouble("maxValue"));
    if (coder.containsValue("minValue")) setMinValue(coder.decodeDouble("minValue"));
    // Sections come after the limits because they replace a decoded range with 0 to 1. The
    // position follows last and sends no action.
    if (coder.containsValue("sectionsString")) setSectionsString(coder.decodeString("sectionsString"));
    setAbsoluteValue(coder.decodeDouble("doubleValue"));
}

std::unique_ptr<zuv::gui::Cell> ZUVGK2Slider::newCellOfCellClass() {
    ZUVGUIKit2::enterGUIKit2();
    if (zuvGK2NativeSlider) return std::make_unique<zuv::gui::Cell>();
    return std::make_unique<ZUVGK2SliderCell>();
}

void ZUVGK2Slider::setMinValue(double value) {
    minValue_ = value;
    showPosition();
}

void ZUVGK2Slider::setMaxValue(double value) {
    maxValue_ = value;
    showPosition();
}

double ZUVGK2Slider::doubleValue() const { return sections_ ? sections_->valueAt(position_) : position_; }

void ZUVGK2Slider::setDoubleValue(double position) {
    position = position < minValue_ ? minValue_ : position > maxValue_ ? maxValue_ : position;
    // The knob's own position, with or without sections (a mapped value is of another scale).
    if (position == position_) return;
    // Stored before the action goes out, so a receiver that reads the slider back gets the new
    // position.
    setAbsoluteValue(position);
    targetAction_.send(this);
    update();
}

void ZUVGK2Slider::setAbsoluteValue(double position) {
    position_ = position;
    showPosition();
}

void ZUVGK2Slider::setSectionsString(const std::optional<std::string> &text) {
    sections_ = text ? zuv::gui::SectionScale::fromString(*text) : std::nullopt;
    if (!sections_) return;
    minValue_ = 0;
    maxValue_ = 1;
    showPosition();
}

std::optional<std::string> ZUVGK2Slider::sectionsString() const {
    if (!sections_) return std::nullopt;
    return sections_->toString();
}

// Scales the position's share of the range to Qt's integers: 3 in a range of 2 to 6 gives 0.25, so
// 2500. A position outside the range shows at the nearer end while position_ keeps its value; an
// empty or reversed range shows at 0.
void ZUVGK2Slider::showPosition() {
    const double range = maxValue_ - minValue_;
    const double fraction = range > 0 ? std::clamp((position_ - minValue_) / range, 0.0, 1.0) : 0.0;
    // setValue emits valueChanged before it returns. Without the flag userMoved would replace
    // position_ with the rounded copy, 0.33333 becoming 0.3333, and send an action.
    showing_ = true;
    setValue(int(std::lround(fraction * Resolution)));
    showing_ = false;
}

void ZUVGK2Slider::userMoved(int qtPosition) {
    if (showing_) return;
    // The product is already a double when it is divided, so no fraction is lost: 2500 in a range
    // of 2 to 6 gives 3.
    position_ = minValue_ + (maxValue_ - minValue_) * qtPosition / Resolution;
    targetAction_.send(this);
}

void ZUVGK2Slider::paintEvent(QPaintEvent *event) {
    ZUVGK2SliderCell *kit = kitCell();
    if (!kit) return QSlider::paintEvent(event);
    kit->enabled = isEnabled();
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    QPainter painter(this);
    // For a horizontal groove 21 high from y = 0 the centre is 10, so the bar covers 8 to 13, two
    // pixels either side of the middle one.
    const bool vertical = orientation() == Qt::Vertical;
    // The slot runs thin along the groove's middle, the knob over it.
    const QRectF bar = vertical ? QRectF(groove.center().x() - 2, groove.top(), 5, groove.height())
                                : QRectF(groove.left(), groove.center().y() - 2, groove.width(), 5);
    kit->drawBarInside(painter, bar, vertical);
    kit->drawKnob(painter, QRectF(handle));
}
