/*
 * A horizontal slider that keeps one number, value_, between its limits and derives the knob's
 * place from it. Clicks, drags and section changes go through setDoubleValue, which clamps, sends
 * the action and asks for a repaint. valuePerPoint converts between points and values for both
 * drawing and dragging. With a section scale, value_ is the position on that scale and
 * doubleValue() translates it.
 */
#include "guikit/ZUVSlider.h"

#include "guikit/ZUVGUIResources.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double DisabledKnobOpacity = 0.3;

struct SliderSkin {
    std::shared_ptr<ZUVStretchedBitmap> track, knob;
    SliderSkin() {
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
        track = skin.stretchedBitmapWithName("Sunken");
        knob = skin.stretchedBitmapWithName("SliderKnob");
    }
};

const SliderSkin &sliderSkin() {
    static const SliderSkin skin;
    return skin;
}

// Without a knob bitmap the width is 0 and the track spans the whole view.
double knobWidth() { return sliderSkin().knob ? sliderSkin().knob->size().width() : 0; }

} // namespace

ZUVSliderDelegate::~ZUVSliderDelegate() = default;

ZUVSlider::ZUVSlider(QWidget *parent) : ZUVBaseControl(parent) { setKnobRectWithFrame(QRectF(geometry())); }

ZUVSlider::ZUVSlider(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseControl(coder, parent) {
    setKnobRectWithFrame(QRectF(geometry()));
    minValue_ = coder.decodeDouble("minValue");
    maxValue_ = coder.decodeDouble("maxValue");
    // The limits must be read first, since this call clamps to them.
    setDoubleValue(coder.decodeDouble("doubleValue"));
    if (const zuv::Value *archived = coder.decodeValue("sections"); archived && archived->array()) {
        std::vector<double> values;
        for (const zuv::Value &entry : *archived->array())
            if (entry.isNumber()) values.push_back(entry.toReal());
        // An array without numbers leaves the slider with no scale.
        if (!values.empty()) sections_ = zuv::gui::SectionScale(std::move(values));
    }
}

ZUVSlider::~ZUVSlider() = default;

void ZUVSlider::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseControl::encodeWithCoder(archive);
    archive["minValue"] = minValue_;
    archive["maxValue"] = maxValue_;
    // Writes the raw position, not doubleValue(), because the constructor feeds it straight back
    // to setDoubleValue.
    archive["doubleValue"] = value_;
    if (sections_) {
        zuv::Value::Array values;
        for (double value : sections_->values()) values.emplace_back(value);
        archive["sections"] = zuv::Value(std::move(values));
    }
}

void ZUVSlider::setDoubleValue(double value) {
    value = std::max(minValue_, std::min(value, maxValue_));
    // The comparison follows the clamping: with a maximum of 10, setting 12 while at 10 sends no
    // action.
    if (value == value_) return;
    value_ = value;
    sendAction();
    update();
}

double ZUVSlider::doubleValue() const { return sections_ ? sections_->valueAt(value_) : value_; }

std::string ZUVSlider::sectionsString() const { return sections_ ? sections_->toString() : std::string(); }

void ZUVSlider::setSectionsString(const std::string &text) {
    sections_ = zuv::gui::SectionScale::fromString(text);
    // Text that yields no scale drops the former one but keeps limits and value.
    if (!sections_) return;
    minValue_ = 0;
    maxValue_ = 1;
    setDoubleValue(0);
}

void ZUVSlider::setSectionsValue(double value) {
    if (sections_) setDoubleValue(sections_->positionOf(value));
}

void ZUVSlider::setKnobRectWithFrame(const QRectF &frame) { knobRect_ = QRectF(0, 0, knobWidth(), frame.height()); }

std::optional<double> ZUVSlider::valuePerPoint() const {
    const double track = width() - knobRect_.width();
    const double range = maxValue_ - minValue_;
    // Guards the division against a view no wider than its knob and against an empty range; the
    // negated tests catch NaN too.
    if (!(track > 0) || !(range > 0)) return std::nullopt;
    // Width 120, knob 20 and range 0 to 50 give 0.5 per point.
    return range / track;
}

double ZUVSlider::knobX() const {
    const auto perPoint = valuePerPoint();
    // Rounded down to whole points: at 0.5 per point, 25.3 puts the knob at 50.
    return perPoint ? std::floor((value_ - minValue_) / *perPoint) : 0;
}

void ZUVSlider::resizeEvent(QResizeEvent *event) {
    setKnobRectWithFrame(QRectF(geometry()));
    ZUVBaseControl::resizeEvent(event);
}

void ZUVSlider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF bounds(rect());
    if (sliderSkin().track) sliderSkin().track->drawInContext(painter, bounds);
    if (knobRect_.isEmpty()) setKnobRectWithFrame(QRectF(geometry()));
    knobRect_.moveLeft(knobX());
    if (sliderSkin().knob)
        sliderSkin().knob->drawInContext(painter, knobRect_, isEnabled() ? 1.0 : DisabledKnobOpacity);
}

void ZUVSlider::mousePressEvent(QMouseEvent *event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    const QPointF location = event->position();
    // The value may have changed since the last paint, so the knob is moved before the hit test.
    knobRect_.moveLeft(knobX());
    draggingKnob_ = knobRect_.contains(location);
    if (!draggingKnob_) {
        // The knob's left edge comes to the press.
        if (const auto perPoint = valuePerPoint()) setDoubleValue(minValue_ + location.x() * *perPoint);
        draggingKnob_ = true;
    }
    lastDragX_ = location.x();
    // Comes after any jump to the press, so that jump's action precedes sliderStarting.
    if (delegate_) delegate_->sliderStarting(this);
}

void ZUVSlider::mouseMoveEvent(QMouseEvent *event) {
    if (!isEnabled() || !draggingKnob_ || !(event->buttons() & Qt::LeftButton)) return;
    const double deltaX = event->position().x() - lastDragX_;
    lastDragX_ = event->position().x();
    // Adds to the clamped value, so travel beyond an end is not remembered: the knob moves back as
    // soon as the pointer turns round.
    if (const auto perPoint = valuePerPoint()) setDoubleValue(value_ + deltaX * *perPoint);
}

void ZUVSlider::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !draggingKnob_) return;
    // Sent while draggingKnob_ is still true.
    if (delegate_) delegate_->sliderFinished(this);
    draggingKnob_ = false;
}
