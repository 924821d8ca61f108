// Layers: a tree of rectangles with a background, a border, an image or their
// own drawing, drawn by a LayerHostWidget. Geometry is in the layer
// convention, bottom-up (y grows upward): a layer's frame in its superlayer is
// position − anchorPoint × bounds size; the host flips once onto Qt's top-down
// widget. Changes show at once: there are no implicit animations; explicit
// BasicAnimations change what is shown (the presentation), not the model values.
#pragma once

#include "platform/base/zuv_export.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSinglePointEvent>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace zuv::gui {

class LayerHostWidget;

// Groups layer changes. No change animates implicitly, so a transaction only nests.
class ZUV_EXPORT Transaction {
  public:
    static void begin();
    static void beginWithoutActions();
    static void commit();
    static int depth();
};

// An explicit animation of one key path ("opacity", "position", "bounds",
// "backgroundColor") from one value to another over a duration (seconds),
// linearly or easing in and out; removed when done unless removedOnCompletion
// is false. didStart runs when the animation is added to a layer, didStop once
// when it ends (finished true) or is removed before its end (false), on the
// thread that runs the layer's run loop, with the animation as added.
struct ZUV_EXPORT BasicAnimation {
    enum class Timing { Linear, EaseInEaseOut };
    std::string keyPath;
    QVariant fromValue, toValue;
    double duration = 0.25;
    double repeatCount = 1;
    bool removedOnCompletion = true;
    Timing timingFunction = Timing::Linear;
    std::function<void(const BasicAnimation &)> didStart{};
    std::function<void(const BasicAnimation &, bool finished)> didStop{};
    // The value at progress 0...1: numbers, points, rects and colours interpolate.
    QVariant valueAt(double progress) const;
    // The share of the change shown at time progress 0...1 (the timing curve).
    double timedProgress(double progress) const;
};

class ZUV_EXPORT Layer : public std::enable_shared_from_this<Layer> {
  public:
    static std::shared_ptr<Layer> create() { return std::shared_ptr<Layer>(new Layer); }
    virtual ~Layer();

    // Geometry (bottom-up).
    QRectF bounds() const { return bounds_; }
    void setBounds(const QRectF &bounds);
    QPointF position() const { return position_; }
    void setPosition(const QPointF &position);
    QPointF anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(const QPointF &anchor);
    // position − anchorPoint × size, with the bounds' size.
    QRectF frame() const;
    void setFrame(const QRectF &frame);

    // Appearance.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor &color);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor &color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    // A layer whose contents' alpha, at its frame in this layer's bounds,
    // masks this layer and its sublayers; nullptr: none.
    const std::shared_ptr<Layer> &mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask);
    // Drawn upright, stretched over the bounds.
    const QImage &contents() const { return contents_; }
    void setContents(const QImage &image);
    std::string name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Tree.
    Layer *superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<Layer>> &sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void removeFromSuperlayer();

    // A point of the superlayer's space: the deepest visible layer whose bounds hold it, or nullptr.
    Layer *hitTest(const QPointF &pointInSuperlayer);
    bool containsPoint(const QPointF &point) const { return bounds_.contains(point); }
    // Points between this layer's space and another layer's of the same tree (nullptr: the root's superlayer space).
    QPointF convertPointFrom(const QPointF &point, const Layer *layer) const;
    QPointF convertPointTo(const QPointF &point, const Layer *layer) const;

    // Redraws the layer's host.
    void setNeedsDisplay();
    // The layer's own drawing, over its background and contents: the painter's
    // origin is the top-left of the bounds, y downward.
    virtual void drawInContext(QPainter &) {}

    // Animations.
    void addAnimation(const BasicAnimation &animation, const std::string &key);
    void removeAnimation(const std::string &key);
    void removeAllAnimations();
    bool hasAnimations() const { return !animations_.empty(); }
    // The value shown now for the key path: the running animation's value, else the model value.
    QVariant presentationValue(const std::string &keyPath) const;
    // Ends the animations whose time is up (their didStop runs, the removed
    // ones go), in this layer and its sublayers; true while some still run.
    bool advanceAnimations();

    LayerHostWidget *host() const;

  protected:
    Layer() = default;

  private:
    friend class LayerHostWidget;
    QVariant modelValue(const std::string &keyPath) const;
    QPointF toSuperlayer(const QPointF &point) const;
    QPointF fromSuperlayer(const QPointF &point) const;

    QRectF bounds_;
    QPointF position_, anchorPoint_{0.5, 0.5};
    QColor backgroundColor_ = Qt::transparent, borderColor_ = Qt::black;
    double borderWidth_ = 0, cornerRadius_ = 0, opacity_ = 1;
    bool hidden_ = false, masksToBounds_ = false;
    QImage contents_;
    std::shared_ptr<Layer> mask_;
    std::string name_;
    Layer *superlayer_ = nullptr;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    QPointer<LayerHostWidget> host_; // set on the root layer
    struct Running {
        BasicAnimation animation;
        QElapsedTimer clock;
        bool stopped = false;
    };
    // Marks the ended ones stopped, drops the removed ones and runs their didStop.
    void stopEndedAnimations();
    std::map<std::string, Running> animations_;
};

// A layer that draws a line of text in its bounds: font size, foreground
// colour, horizontal alignment and truncation (Qt::ElideNone: cut at the edge).
class ZUV_EXPORT TextLayer : public Layer {
  public:
    static std::shared_ptr<TextLayer> create() { return std::shared_ptr<TextLayer>(new TextLayer); }

    QString string() const { return string_; }
    void setString(const QString &string);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    QColor foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(const QColor &color);
    Qt::Alignment alignmentMode() const { return alignment_; }
    void setAlignmentMode(Qt::Alignment alignment);
    Qt::TextElideMode truncationMode() const { return truncation_; }
    void setTruncationMode(Qt::TextElideMode truncation);

    void drawInContext(QPainter &painter) override;

  protected:
    TextLayer() = default;

  private:
    QString string_;
    double fontSize_ = 36;
    QColor foregroundColor_ = Qt::white;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    Qt::TextElideMode truncation_ = Qt::ElideNone;
};

// A widget that shows a layer tree: the root layer fills the widget.
class ZUV_EXPORT LayerHostWidget : public QWidget {
    Q_OBJECT
  public:
    explicit LayerHostWidget(QWidget *parent = nullptr);
    ~LayerHostWidget() override;

    const std::shared_ptr<Layer> &layer() const { return root_; }
    void setLayer(std::shared_ptr<Layer> root);
    // The deepest layer at a widget point (top-down), or nullptr.
    Layer *layerAt(const QPointF &widgetPoint) const;
    // Draws the tree with its presentation values.
    void render(QPainter &painter);

  protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

  private:
    void drawLayer(QPainter &painter, Layer &layer, double opacity);
    // The layer and its sublayers with the painter in the layer's bounds space.
    void drawLayerBody(QPainter &painter, Layer &layer, const QRectF &bounds, double opacity);
    std::shared_ptr<Layer> root_;
    QTimer *animationTimer_;
};

// Layer conveniences both widget kits use.
// A layer showing the program's "<name>.png" at its pixel size (no contents and no size when missing).
ZUV_EXPORT std::shared_ptr<Layer> layerWithContentsFromBitmapNamed(const std::string &name);
ZUV_EXPORT void setPositionWithoutAnimating(Layer &layer, const QPointF &position);
// To the centre of the superlayer's bounds, or the origin without a superlayer; not animated.
ZUV_EXPORT void centerInSuperLayer(Layer &layer);
// The layer under the event, seen from the layer tree that fills the view
// (the layer's hit test at the event's point in the view, bottom-up); the
// point in the hit layer's space goes to pointInLayer.
ZUV_EXPORT Layer *hitTestForEvent(Layer &layer, const QSinglePointEvent &event, const QWidget &view,
                                  QPointF *pointInLayer = nullptr);
// The event's point in the view, bottom-up: the space of the root layer's superlayer.
ZUV_EXPORT QPointF layerPointForEvent(const QSinglePointEvent &event, const QWidget &view);

} // namespace zuv::gui
