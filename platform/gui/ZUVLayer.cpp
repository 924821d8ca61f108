#include "platform/gui/ZUVLayer.h"

#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVGUIBundles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zuv::gui {

// ---- Transaction -------------------------------------------------------------------

namespace {
thread_local int transactionDepth = 0;
}

void Transaction::begin() { ++transactionDepth; }
void Transaction::beginWithoutActions() { ++transactionDepth; }
void Transaction::commit() {
    if (transactionDepth > 0) --transactionDepth;
}
int Transaction::depth() { return transactionDepth; }

// ---- BasicAnimation ----------------------------------------------------------------

namespace {
double mix(double a, double b, double t) { return a + (b - a) * t; }
} // namespace

QVariant BasicAnimation::valueAt(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    if (fromValue.typeId() == QMetaType::QPointF) {
        const QPointF a = fromValue.toPointF(), b = toValue.toPointF();
        return QPointF(mix(a.x(), b.x(), t), mix(a.y(), b.y(), t));
    }
    if (fromValue.typeId() == QMetaType::QRectF) {
        const QRectF a = fromValue.toRectF(), b = toValue.toRectF();
        return QRectF(mix(a.x(), b.x(), t), mix(a.y(), b.y(), t), mix(a.width(), b.width(), t),
                      mix(a.height(), b.height(), t));
    }
    if (fromValue.typeId() == QMetaType::QColor) {
        const QColor a = fromValue.value<QColor>(), b = toValue.value<QColor>();
        return QColor::fromRgbF(float(mix(a.redF(), b.redF(), t)), float(mix(a.greenF(), b.greenF(), t)),
                                float(mix(a.blueF(), b.blueF(), t)), float(mix(a.alphaF(), b.alphaF(), t)));
    }
    return mix(fromValue.toDouble(), toValue.toDouble(), t);
}

double BasicAnimation::timedProgress(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    if (timingFunction == Timing::Linear || t == 0 || t == 1) return t;
    // The cubic Bézier curve through (0, 0), (0.42, 0), (0.58, 1), (1, 1): x
    // is the time, y the share; x(s) rises monotonically, so bisection finds s.
    auto bezier = [](double p1, double p2, double s) {
        const double r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (bezier(0.42, 0.58, mid) < t ? low : high) = mid;
    }
    return bezier(0.0, 1.0, (low + high) / 2);
}

// ---- Layer ---------------------------------------------------------------------------

Layer::~Layer() {
    for (auto &sub : sublayers_) sub->superlayer_ = nullptr;
}

void Layer::setBounds(const QRectF &bounds) {
    bounds_ = bounds;
    setNeedsDisplay();
}
void Layer::setPosition(const QPointF &position) {
    position_ = position;
    setNeedsDisplay();
}
void Layer::setAnchorPoint(const QPointF &anchor) {
    anchorPoint_ = anchor;
    setNeedsDisplay();
}

QRectF Layer::frame() const {
    return QRectF(position_.x() - anchorPoint_.x() * bounds_.width(),
                  position_.y() - anchorPoint_.y() * bounds_.height(), bounds_.width(), bounds_.height());
}

void Layer::setFrame(const QRectF &frame) {
    bounds_.setSize(frame.size());
    position_ = QPointF(frame.x() + anchorPoint_.x() * frame.width(), frame.y() + anchorPoint_.y() * frame.height());
    setNeedsDisplay();
}

void Layer::setBackgroundColor(const QColor &color) {
    backgroundColor_ = color;
    setNeedsDisplay();
}
void Layer::setBorderColor(const QColor &color) {
    borderColor_ = color;
    setNeedsDisplay();
}
void Layer::setBorderWidth(double width) {
    borderWidth_ = width;
    setNeedsDisplay();
}
void Layer::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    setNeedsDisplay();
}
void Layer::setOpacity(double opacity) {
    opacity_ = opacity;
    setNeedsDisplay();
}
void Layer::setHidden(bool hidden) {
    hidden_ = hidden;
    setNeedsDisplay();
}
void Layer::setMasksToBounds(bool masks) {
    masksToBounds_ = masks;
    setNeedsDisplay();
}
void Layer::setMask(std::shared_ptr<Layer> mask) {
    mask_ = std::move(mask);
    setNeedsDisplay();
}

void Layer::setContents(const QImage &image) {
    contents_ = image;
    setNeedsDisplay();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    if (!layer || layer.get() == this) return;
    for (const Layer *up = this; up; up = up->superlayer_)
        if (up == layer.get()) return; // a layer cannot hold its own ancestor
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    sublayers_.insert(sublayers_.begin() + std::min(index, sublayers_.size()), std::move(layer));
    setNeedsDisplay();
}

void Layer::removeFromSuperlayer() {
    Layer *parent = superlayer_;
    if (!parent) return;
    auto self = shared_from_this(); // keeps this alive until it is out of the list
    auto &list = parent->sublayers_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superlayer_ = nullptr;
    parent->setNeedsDisplay();
}

QPointF Layer::toSuperlayer(const QPointF &p) const { return p - bounds_.topLeft() + frame().topLeft(); }
QPointF Layer::fromSuperlayer(const QPointF &p) const { return p - frame().topLeft() + bounds_.topLeft(); }

Layer *Layer::hitTest(const QPointF &pointInSuperlayer) {
    if (hidden_) return nullptr;
    const QPointF local = fromSuperlayer(pointInSuperlayer);
    const bool inside = containsPoint(local);
    if (masksToBounds_ && !inside) return nullptr;
    for (auto it = sublayers_.rbegin(); it != sublayers_.rend(); ++it)
        if (Layer *hit = (*it)->hitTest(local)) return hit;
    return inside ? this : nullptr;
}

QPointF Layer::convertPointFrom(const QPointF &point, const Layer *layer) const {
    QPointF p = point;
    for (const Layer *l = layer; l; l = l->superlayer_) p = l->toSuperlayer(p);
    std::vector<const Layer *> chain;
    for (const Layer *l = this; l; l = l->superlayer_) chain.push_back(l);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperlayer(p);
    return p;
}

QPointF Layer::convertPointTo(const QPointF &point, const Layer *layer) const {
    QPointF p = point;
    for (const Layer *l = this; l; l = l->superlayer_) p = l->toSuperlayer(p);
    std::vector<const Layer *> chain;
    for (const Layer *l = layer; l; l = l->superlayer_) chain.push_back(l);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperlayer(p);
    return p;
}

LayerHostWidget *Layer::host() const {
    const Layer *root = this;
    while (root->superlayer_) root = root->superlayer_;
    return root->host_;
}

void Layer::setNeedsDisplay() {
    if (LayerHostWidget *h = host()) h->update();
}

void Layer::addAnimation(const BasicAnimation &animation, const std::string &key) {
    removeAnimation(key); // a new animation under a key replaces the old one
    Running running{animation, {}};
    running.clock.start();
    animations_[key] = std::move(running);
    setNeedsDisplay();
    // The end comes on time even where nothing is drawn.
    const double total = animation.duration * std::max(animation.repeatCount, 1.0);
    if (QCoreApplication *app = QCoreApplication::instance(); app && !weak_from_this().expired())
        QTimer::singleShot(int(std::ceil(std::max(total, 0.0) * 1000)), app, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->stopEndedAnimations();
        });
    if (animation.didStart) animation.didStart(animation);
}

void Layer::removeAnimation(const std::string &key) {
    const auto it = animations_.find(key);
    if (it == animations_.end()) return;
    Running removed = std::move(it->second);
    animations_.erase(it);
    setNeedsDisplay();
    if (!removed.stopped && removed.animation.didStop) removed.animation.didStop(removed.animation, false);
}

void Layer::removeAllAnimations() {
    while (!animations_.empty()) removeAnimation(animations_.begin()->first);
}

void Layer::stopEndedAnimations() {
    auto keepAlive = weak_from_this().lock();
    std::vector<BasicAnimation> ended;
    for (auto it = animations_.begin(); it != animations_.end();) {
        Running &r = it->second;
        const double total = r.animation.duration * std::max(r.animation.repeatCount, 1.0);
        if (r.stopped || double(r.clock.nsecsElapsed()) / 1e9 < total) {
            ++it;
            continue;
        }
        r.stopped = true;
        ended.push_back(r.animation);
        it = r.animation.removedOnCompletion ? animations_.erase(it) : std::next(it);
    }
    if (!ended.empty()) setNeedsDisplay();
    for (const BasicAnimation &animation : ended)
        if (animation.didStop) animation.didStop(animation, true);
}

QVariant Layer::modelValue(const std::string &keyPath) const {
    if (keyPath == "opacity") return opacity_;
    if (keyPath == "position") return position_;
    if (keyPath == "bounds") return bounds_;
    if (keyPath == "backgroundColor") return backgroundColor_;
    return {};
}

QVariant Layer::presentationValue(const std::string &keyPath) const {
    for (const auto &[key, running] : animations_) {
        const BasicAnimation &a = running.animation;
        if (a.keyPath != keyPath || a.duration <= 0) continue;
        const double elapsed = double(running.clock.nsecsElapsed()) / 1e9;
        const double total = a.duration * std::max(a.repeatCount, 1.0);
        if (elapsed >= total) {
            if (!a.removedOnCompletion) return a.valueAt(1.0);
            continue;
        }
        return a.valueAt(a.timedProgress(std::fmod(elapsed, a.duration) / a.duration));
    }
    return modelValue(keyPath);
}

bool Layer::advanceAnimations() {
    stopEndedAnimations();
    bool running = false;
    for (const auto &[key, r] : animations_) running = running || !r.stopped;
    const auto sublayers = sublayers_; // a didStop may change the tree
    for (auto &sub : sublayers) running = sub->advanceAnimations() || running;
    return running;
}

// ---- LayerHostWidget ------------------------------------------------------------------

LayerHostWidget::LayerHostWidget(QWidget *parent) : QWidget(parent), animationTimer_(new QTimer(this)) {
    animationTimer_->setSingleShot(true);
    animationTimer_->setInterval(16);
    connect(animationTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

LayerHostWidget::~LayerHostWidget() {
    if (root_) root_->host_ = nullptr;
}

void LayerHostWidget::setLayer(std::shared_ptr<Layer> root) {
    if (root_) root_->host_ = nullptr;
    root_ = std::move(root);
    if (root_) {
        root_->removeFromSuperlayer();
        root_->host_ = this;
        root_->setFrame(QRectF(0, 0, width(), height()));
    }
    update();
}

void LayerHostWidget::resizeEvent(QResizeEvent *) {
    if (root_) root_->setFrame(QRectF(0, 0, width(), height()));
}

Layer *LayerHostWidget::layerAt(const QPointF &widgetPoint) const {
    return root_ ? root_->hitTest(QPointF(widgetPoint.x(), height() - widgetPoint.y())) : nullptr;
}

void LayerHostWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    render(painter);
    if (root_ && root_->advanceAnimations()) animationTimer_->start();
}

void LayerHostWidget::render(QPainter &painter) {
    if (!root_) return;
    painter.save();
    // The root's superlayer space is the widget's, bottom-up.
    painter.setTransform(QTransform(1, 0, 0, -1, 0, height()), true);
    drawLayer(painter, *root_, 1.0);
    painter.restore();
}

void LayerHostWidget::drawLayer(QPainter &painter, Layer &layer, double opacity) {
    if (layer.hidden_) return;
    opacity *= layer.presentationValue("opacity").toDouble();
    if (opacity <= 0) return;
    const QRectF bounds = layer.presentationValue("bounds").toRectF();
    const QPointF position = layer.presentationValue("position").toPointF();
    const QPointF origin(position.x() - layer.anchorPoint_.x() * bounds.width(),
                         position.y() - layer.anchorPoint_.y() * bounds.height());

    painter.save();
    painter.translate(origin - bounds.topLeft()); // now in the layer's bounds space
    if (!layer.mask_) {
        drawLayerBody(painter, layer, bounds, opacity);
        painter.restore();
        return;
    }
    // Masked: the layer and its sublayers are drawn apart, kept where the
    // mask's contents are opaque, and then laid over what is below.
    const QRectF onWidget = painter.transform().mapRect(bounds);
    const QRect area = onWidget.toAlignedRect();
    if (!area.isEmpty()) {
        QImage buffer(area.size(), QImage::Format_ARGB32_Premultiplied);
        buffer.fill(Qt::transparent);
        QPainter offscreen(&buffer);
        const QTransform toBuffer = painter.transform() * QTransform::fromTranslate(-area.x(), -area.y());
        offscreen.setTransform(toBuffer);
        drawLayerBody(offscreen, layer, bounds, 1.0);
        const Layer &mask = *layer.mask_;
        offscreen.setTransform(QTransform());
        offscreen.setOpacity(1.0);
        offscreen.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QImage coverage = mask.contents_;
        if (coverage.isNull()) { // a mask without contents covers nothing
            coverage = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            coverage.fill(Qt::transparent);
        }
        const QRectF maskRect = toBuffer.mapRect(mask.frame());
        QImage masked(buffer.size(), QImage::Format_ARGB32_Premultiplied);
        masked.fill(Qt::transparent);
        {
            QPainter m(&masked);
            m.drawImage(maskRect, coverage);
        }
        offscreen.drawImage(0, 0, masked);
        offscreen.end();
        painter.setTransform(QTransform());
        painter.setOpacity(opacity);
        painter.drawImage(area.topLeft(), buffer);
    }
    painter.restore();
}

void LayerHostWidget::drawLayerBody(QPainter &painter, Layer &layer, const QRectF &bounds, double opacity) {
    const QTransform toWidget = painter.transform();
    const QRectF onWidget = toWidget.mapRect(bounds);
    painter.save();
    painter.setTransform(QTransform()); // draw upright in widget coordinates
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::Antialiasing, layer.cornerRadius_ > 0);
    QPainterPath shape;
    shape.addRoundedRect(onWidget, layer.cornerRadius_, layer.cornerRadius_);
    const QColor background = layer.presentationValue("backgroundColor").value<QColor>();
    if (background.alpha() > 0) painter.fillPath(shape, background);
    if (!layer.contents_.isNull()) painter.drawImage(onWidget, layer.contents_);
    painter.save();
    painter.translate(onWidget.topLeft());
    layer.drawInContext(painter);
    painter.restore();
    if (layer.borderWidth_ > 0) {
        const double inset = layer.borderWidth_ / 2;
        QPainterPath border;
        border.addRoundedRect(onWidget.adjusted(inset, inset, -inset, -inset), layer.cornerRadius_, layer.cornerRadius_);
        painter.strokePath(border, QPen(layer.borderColor_, layer.borderWidth_));
    }
    if (layer.masksToBounds_) painter.setClipPath(shape, Qt::IntersectClip);
    painter.setTransform(toWidget);
    for (auto &sub : layer.sublayers_) drawLayer(painter, *sub, opacity);
    painter.restore();
}

} // namespace zuv::gui

namespace zuv::gui {

void TextLayer::setString(const QString &string) {
    string_ = string;
    setNeedsDisplay();
}

void TextLayer::setFontSize(double size) {
    fontSize_ = size;
    setNeedsDisplay();
}

void TextLayer::setForegroundColor(const QColor &color) {
    foregroundColor_ = color;
    setNeedsDisplay();
}

void TextLayer::setAlignmentMode(Qt::Alignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextLayer::setTruncationMode(Qt::TextElideMode truncation) {
    truncation_ = truncation;
    setNeedsDisplay();
}

void TextLayer::drawInContext(QPainter &painter) {
    QFont font(Application::UIFontFamily);
    font.setPixelSize(std::max(1, int(std::lround(fontSize_))));
    const QRectF area(0, 0, bounds().width(), bounds().height());
    const QString shown =
        truncation_ == Qt::ElideNone ? string_ : QFontMetricsF(font).elidedText(string_, truncation_, area.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(foregroundColor_);
    painter.drawText(area, int(alignment_ | Qt::AlignTop), shown);
    painter.restore();
}

} // namespace zuv::gui

namespace zuv::gui {

std::shared_ptr<Layer> layerWithContentsFromBitmapNamed(const std::string &name) {
    // The program's own image only: no kit's bundle is searched.
    auto layer = Layer::create();
    const QImage image = namedImage(name + ".png");
    if (image.isNull()) return layer;
    layer->setContents(image);
    layer->setBounds(QRectF(0, 0, image.width(), image.height()));
    return layer;
}

void setPositionWithoutAnimating(Layer &layer, const QPointF &position) {
    Transaction::beginWithoutActions();
    layer.setPosition(position);
    Transaction::commit();
}

void centerInSuperLayer(Layer &layer) {
    const Layer *super = layer.superlayer();
    setPositionWithoutAnimating(layer, super ? super->bounds().center() : QPointF(0, 0));
}

QPointF layerPointForEvent(const QSinglePointEvent &event, const QWidget &view) {
    const QPointF inView = view.mapFrom(view.window(), event.scenePosition());
    return QPointF(inView.x(), view.height() - inView.y()); // layers are bottom-up
}

Layer *hitTestForEvent(Layer &layer, const QSinglePointEvent &event, const QWidget &view, QPointF *pointInLayer) {
    QPointF p = layerPointForEvent(event, view);
    Layer *hit = layer.hitTest(p);
    if (hit && pointInLayer) {
        if (hit != &layer) p = hit->convertPointFrom(p, &layer);
        *pointInLayer = p;
    }
    return hit;
}

} // namespace zuv::gui
