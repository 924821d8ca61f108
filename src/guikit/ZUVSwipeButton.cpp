/*
 * Shows a two-state switch built from three images and moves one layer, the knob or the strip,
 * between two end positions. awakeFromNib builds the layers from the images, kind, state and
 * duration, so these must be set before it runs. Drags, clicks and setState all go through
 * animateToPosition, and state_ follows only when animationDidStop sees where the move ended.
 * There blockAction_, raised by setState, decides whether the action is sent.
 */
#include "guikit/ZUVSwipeButton.h"

#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/base/ZUVValue.h"

#include <QMouseEvent>

namespace {

// A layer anchored at its origin with the bounds of the image's size in points.
std::shared_ptr<zuv::gui::Layer> imageLayer(const QImage &image) {
    auto layer = zuv::gui::Layer::create();
    // With the anchor at the origin, a layer's position is its corner, so x values can be used as
    // left edges without adding half a width.
    layer->setAnchorPoint(QPointF(0, 0));
    layer->setBounds(QRectF(0, 0, image.width(), image.height()));
    layer->setContents(image);
    return layer;
}

} // namespace

ZUVSwipeButton::ZUVSwipeButton(QWidget *parent) : ZUVBaseView(parent) { setUpViewLayer(); }

ZUVSwipeButton::ZUVSwipeButton(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    // Comes before setEnabled below, whose change event reaches applyOpacity and needs host_ to
    // exist.
    setUpViewLayer();
    for (int i = 0; i < 3; ++i) {
        const std::string key = "image" + std::to_string(i + 1) + "Name";
        // An absent key leaves the name null, and encodeWithCoder in turn writes no key for a null
        // name.
        if (coder.containsValue(key)) setImageName(i, QString::fromStdString(coder.decodeString(key)));
    }
    buttonType_ = int32_t(coder.decodeInteger("buttonType"));
    state_ = int32_t(coder.decodeInteger("state"));
    animationDuration_ = coder.decodeDouble("animationDuration");
    setEnabled(coder.decodeBool("enabled"));
}

ZUVSwipeButton::~ZUVSwipeButton() = default;

void ZUVSwipeButton::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    for (int i = 0; i < 3; ++i)
        if (!names_[i].isNull()) archive["image" + std::to_string(i + 1) + "Name"] = names_[i].toStdString();
    archive["buttonType"] = int64_t(int32_t(buttonType_));
    archive["state"] = int64_t(int32_t(state_));
    archive["animationDuration"] = animationDuration_;
    archive["enabled"] = isEnabled();
}

// The view's own layer: the root of a host that fills the view and lets the mouse through.
void ZUVSwipeButton::setUpViewLayer() {
    host_ = new zuv::gui::LayerHostWidget(this);
    // Without this the host, which covers the whole button, would receive the mouse events instead
    // of the handlers here.
    host_->setAttribute(Qt::WA_TransparentForMouseEvents);
    host_->setLayer(zuv::gui::Layer::create());
}

const std::shared_ptr<zuv::gui::Layer> &ZUVSwipeButton::viewLayer() const { return host_->layer(); }

void ZUVSwipeButton::setImageName(int index, const QString &name) {
    names_[index] = name;
    images_[index] = name.isNull() ? QImage() : CreateCGImageFromBundleFile(name.toStdString());
}

bool ZUVSwipeButton::hasAllImages() const {
    return !images_[0].isNull() && !images_[1].isNull() && !images_[2].isNull();
}

void ZUVSwipeButton::awakeFromNib() {
    ZUVBaseView::awakeFromNib();
    zuv::gui::Layer &view = *viewLayer();
    const double w1 = images_[0].width(), w2 = images_[1].width();
    knobAnimation_ = zuv::gui::BasicAnimation{};
    knobAnimation_.keyPath = "position";
    // The animation stays on the layer after its end until animationDidStop takes it off.
    knobAnimation_.removedOnCompletion = false;
    knobAnimation_.duration = animationDuration_;
    knobAnimation_.timingFunction = zuv::gui::BasicAnimation::Timing::EaseInEaseOut;
    knobAnimation_.didStart = [this](const zuv::gui::BasicAnimation &a) { animationDidStart(a); };
    knobAnimation_.didStop = [this](const zuv::gui::BasicAnimation &a, bool finished) { animationDidStop(a, finished); };
    // If an image is missing or the kind is another number, no layers are built; layers_[1] stays
    // null and animateToPosition and placeKnob then do nothing.
    if (buttonType_ == 0 && hasAllImages()) {
        // The knob's travel: a track 80 wide with a knob 30 wide gives 50, the left edge of the
        // knob when on.
        maximumKnobX_ = w1 - images_[2].width();
        layers_[0] = imageLayer(state_ == 1 ? images_[1] : images_[0]);
        // The bounds follow the first image even when the second is shown, so the track keeps its
        // size when animationDidStop swaps the contents.
        layers_[0]->setBounds(QRectF(0, 0, w1, images_[0].height()));
        layers_[1] = imageLayer(images_[2]);
        layers_[1]->setPosition(QPointF(state_ == 1 ? maximumKnobX_ : 0, 0));
        layers_[0]->addSublayer(layers_[1]);
        view.addSublayer(layers_[0]);
        view.setBackgroundColor(Qt::transparent);
    } else if (buttonType_ == 1 && hasAllImages()) {
        const QRectF windowBounds(0, 0, w1, images_[0].height());
        view.setContents(images_[0]);
        view.setAnchorPoint(QPointF(0, 0));
        view.setBounds(windowBounds);
        layers_[0] = zuv::gui::Layer::create();
        layers_[0]->setAnchorPoint(QPointF(0, 0));
        layers_[0]->setBounds(windowBounds);
        layers_[0]->setBackgroundColor(Qt::transparent);
        layers_[1] = imageLayer(images_[1]);
        // On shows the strip from its left end, off shows its right end: a window 60 wide and a
        // strip 90 wide give x = 60 - 90 = -30 for off.
        layers_[1]->setPosition(QPointF(state_ == 1 ? 0 : w1 - w2, 0));
        layers_[2] = imageLayer(images_[2]);
        layers_[2]->setBounds(windowBounds);
        layers_[0]->setMask(layers_[2]);
        layers_[0]->addSublayer(layers_[1]);
        view.addSublayer(layers_[0]);
    }
    applyOpacity();
}

void ZUVSwipeButton::applyOpacity() { viewLayer()->setOpacity(isEnabled() ? 1.0 : disabledOpacity); }

void ZUVSwipeButton::changeEvent(QEvent *event) {
    ZUVBaseView::changeEvent(event);
    // Qt also sends this event when a parent is enabled or disabled, so the opacity follows that
    // too.
    if (event->type() == QEvent::EnabledChange) applyOpacity();
}

void ZUVSwipeButton::resizeEvent(QResizeEvent *event) {
    ZUVBaseView::resizeEvent(event);
    host_->setGeometry(rect());
}

void ZUVSwipeButton::animateToPosition(const QPointF &position) {
    zuv::gui::Layer *moving = layers_[1].get();
    if (animating_ || !moving) return;
    moving->removeAnimation("position");
    // Read before the position is set below, otherwise the move would start at its own target.
    knobAnimation_.fromValue = moving->position();
    knobAnimation_.toValue = QPointF(position.x(), 0);
    moving->addAnimation(knobAnimation_, "position");
    // The layer itself already stands at the target while the animation runs over it, so it stays
    // there once the animation is removed.
    zuv::gui::setPositionWithoutAnimating(*moving, QPointF(position.x(), 0));
}

void ZUVSwipeButton::placeKnob(double x) {
    if (layers_[1]) zuv::gui::setPositionWithoutAnimating(*layers_[1], QPointF(x, 0));
}

void ZUVSwipeButton::setState(int64_t state) {
    if (state == state_) return;
    // state_ is left as it is until the move ends; the flag makes animationDidStop drop the action
    // for that one move. Any state other than 1 aims at the off position.
    blockAction_ = true;
    if (buttonType_ == 0) animateToPosition(QPointF(state == 1 ? maximumKnobX_ : 0, 0));
    else if (buttonType_ == 1)
        animateToPosition(QPointF(state == 1 ? 0 : images_[0].width() - images_[1].width(), 0));
}

void ZUVSwipeButton::animationDidStart(const zuv::gui::BasicAnimation &) { animating_ = true; }

void ZUVSwipeButton::animationDidStop(const zuv::gui::BasicAnimation &animation, bool) {
    animating_ = false;
    if (layers_[1]) layers_[1]->removeAnimation("position");
    // The new state is read from the target of the move. Comparing doubles exactly works for the
    // knob because its targets are 0 or maximumKnobX_ itself. A knob move that ends where state_
    // already is returns early and sends nothing.
    const double x = animation.toValue.toPointF().x();
    if (buttonType_ == 1) {
        state_ = x == 0 ? 1 : 0;
    } else if (x == 0 && state_ == 1) {
        state_ = 0;
        layers_[0]->setContents(images_[0]);
    } else if (x == maximumKnobX_ && state_ == 0) {
        state_ = 1;
        layers_[0]->setContents(images_[1]);
    } else {
        return;
    }
    if (blockAction_) {
        blockAction_ = false;
        return;
    }
    // targetAction_ is sent only when sendAction reports false, so one move does not fire both.
    if (targetAction_.target && !sendAction()) targetAction_.send(this);
}

// ---- mouse -------------------------------------------------------------------------------

void ZUVSwipeButton::mousePressEvent(QMouseEvent *event) {
    // The strip has no drag; it answers to the release alone.
    if (!isEnabled() || buttonType_ != 0) return;
    const QPointF point = event->position();
    // The view's layer fills the view, bottom-up.
    zuv::gui::Layer *hit = viewLayer()->hitTest(zuv::gui::flipped(point, height()));
    // The null test matters when no layers were built: a missed hit and a missing knob are both
    // null and would compare equal, and the next line would use the missing layer.
    draggingKnob_ = hit && hit == layers_[1].get();
    if (draggingKnob_) offsetX_ = point.x() - layers_[1]->position().x();
    lastX_ = point.x();
}

void ZUVSwipeButton::mouseMoveEvent(QMouseEvent *event) {
    // Moves are ignored while an animation runs, so the pointer cannot pull the knob out of it.
    if (!isEnabled() || !draggingKnob_ || animating_) return;
    const double location = event->position().x();
    const double delta = location - lastX_;
    lastX_ = location;
    // Keeps the knob under the point where it was grabbed. With a travel of 50 and the switch on,
    // a press at 62 on a knob at 50 gives an offset of 12; dragging left to 40 gives x = 28, below
    // 0.75 * 50 = 37.5, so the knob runs to 0 by itself.
    const double x = location - offsetX_;
    if (x <= 0) placeKnob(0);
    else if (x >= maximumKnobX_) placeKnob(maximumKnobX_);
    else if (delta > 0 && state_ == 0 && x >= 0.25 * maximumKnobX_) animateToPosition(QPointF(maximumKnobX_, 0));
    else if (delta < 0 && state_ == 1 && x <= 0.75 * maximumKnobX_) animateToPosition(QPointF(0, 0));
    else placeKnob(x);
}

void ZUVSwipeButton::mouseReleaseEvent(QMouseEvent *) {
    if (!isEnabled()) return;
    draggingKnob_ = false;
    // Each click heads for the opposite end. A click during a running move is dropped by
    // animateToPosition.
    if (buttonType_ == 1) animateToPosition(QPointF(state_ == 1 ? images_[0].width() - images_[1].width() : 0, 0));
}
