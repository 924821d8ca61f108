// PlayoutPreviewOverlay and PlayoutPreviewBackground: the two drawing passes
// of the local playout preview around its picture. The background fills the
// preview with a two-grey chessboard or draws the item's thumbnail. The overlay
// is the transport strip near the bottom: a timeline bar with the current-time
// indicator, the marked range between in and out point with its two handles,
// the stop-frame marks of graphics and a pop-up above the indicator with the
// timecode. It turns mouse actions on the strip into times the preview jumps
// to and into in and out marks.
//
// Geometry is in the preview's coordinates (origin top left). Main thread only.
#pragma once

#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectTimecode.h"

#include "platform/base/zuv_export.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <limits>
#include <string_view>
#include <vector>

class QPainter;

class ZUV_EXPORT PlayoutPreviewBackground {
  public:
    static constexpr int kSquare = 9;

    // Chessboard greys and the grey behind an unscaled thumbnail.
    static QColor fill1();
    static QColor fill2();
    static QColor fill3();

    void setThumbnail(QImage thumbnail, bool scale);
    const QImage &thumbnail() const { return thumbnail_; }
    bool scale() const { return scale_; }

    void draw(QPainter &painter, const QRect &bounds) const;
    // Squares of 9 × 9: for rows every 18 from the rect's top, and x every 18
    // from its left plus the offset, (x, y) and (x + 9, y + 9).
    static void drawChessboard(QPainter &painter, const QRect &rect, int offset, const QColor &colour);

  private:
    QImage thumbnail_;
    bool scale_ = false;
};

class PlayoutPreviewOverlay;

// What the overlay calls on its preview when a handle drag ends.
class ZUV_EXPORT PlayoutPreviewOverlayOwner {
  public:
    virtual ~PlayoutPreviewOverlayOwner();
    virtual void markInPoint() = 0;
    virtual void markOutPoint() = 0;
};

class ZUV_EXPORT PlayoutPreviewOverlay {
  public:
    static constexpr int kBarHeight = 32;
    static constexpr int kHandleWidth = 11;
    static constexpr int kSelectionOverhang = 12;
    static constexpr int kContextWidth = 216, kContextHeight = 49;
    static constexpr int kIndicatorWidth = 9;

    enum class Layer { None, Selection, Context };

    void setPreview(PlayoutPreviewOverlayOwner *preview) { preview_ = preview; }
    PlayoutPreviewOverlayOwner *preview() const { return preview_; }

    // What the strip shows of the node (none clears it); the marked range only with displaysNode.
    void setNode(const ZUVProjectNode::Ptr &node, bool displaysNode);
    // Which of the points may change: none with a negative tense; otherwise
    // an attribute marked read only or locked, or a missing one unless the
    // node's start (end) still lies ahead of the channel's state time.
    void updateInOutPointForNode(const ZUVProjectNode::Ptr &node, int tense);
    // The channel's state time (the project client's), read by updateInOutPointForNode.
    void setStateTime(ZUVProjectTimecode::Ptr stateTime) { stateTime_ = std::move(stateTime); }
    void updateAttribute(std::string_view key, const ZUVProjectNode::Ptr &node);
    // Moves the indicator to the time (given) and returns it.
    ZUVProjectTimecode::Ptr updateCTIPositionFromElapsed(const ZUVProjectTimecode::Ptr &elapsed);
    // Places the bar in the preview's bounds: 75 in from left and right, 34 up from the bottom.
    void centerInBounds(const QRect &previewBounds);

    void showContext(bool show);
    void toggleContext() { showContext(!contextOn_); }
    bool contextOn() const { return contextOn_; }
    void setOnStopframe(bool on) { onStopframe_ = on; }
    bool onStopframe() const { return onStopframe_; }
    bool isDragging() const { return dragging_ != nullptr; }
    bool inPointReadOnly() const { return inPointReadOnly_; }
    bool outPointReadOnly() const { return outPointReadOnly_; }
    bool showingQuartz() const { return showingQuartz_; }
    int tense() const { return tense_; }

    const ZUVProjectTimecode::Ptr &duration() const { return duration_; }
    const ZUVProjectTimecode::Ptr &inPoint() const { return inPoint_; }
    const ZUVProjectTimecode::Ptr &outPoint() const { return outPoint_; }
    const ZUVProjectTimecode &cti() const { return cti_; }
    const std::vector<double> &stopFrames() const { return stopFrames_; }
    float ctiPoint() const { return ctiPoint_; }
    QString timecodeText() const { return timecodeText_; }

    // ---- geometry (preview coordinates) ----
    QRect barRect() const { return bar_; }
    QRect selectionRect() const;
    QRect contextRect() const;
    // The marked range in the preview's coordinates; empty when none is drawn.
    QRectF rangeRect() const;
    QRectF inPointRect() const;
    QRectF outPointRect() const;
    QRectF indicatorRect() const;
    Layer layerAt(const QPointF &point) const;

    // ---- mouse (preview coordinates): the time to jump to, or none ----
    ZUVProjectTimecode::Ptr mouseDown(const QPointF &point);
    ZUVProjectTimecode::Ptr mouseDragged(const QPointF &point);
    void mouseUp();
    void mouseExitedContainingView() { mouseUp(); }

    void draw(QPainter &painter) const;

  private:
    double durationSeconds() const;

    PlayoutPreviewOverlayOwner *preview_ = nullptr;
    ZUVProjectAttribute::Ptr inPointAttribute_, outPointAttribute_;
    ZUVProjectTimecode::Ptr inPoint_, outPoint_, duration_, stateTime_;
    ZUVProjectTimecode cti_;
    ZUVProjectTimecode *dragging_ = nullptr;
    ZUVProjectTimecode draggingAnchor_;
    std::vector<double> stopFrames_;
    QRect bar_;
    double anchorX_ = 0;
    float ctiPoint_ = std::numeric_limits<float>::max();
    int contextX_ = 0, contextOffset_ = 0;
    int tense_ = 0;
    bool contextOn_ = false, contextOnBeforeDragging_ = false;
    bool showingQuartz_ = false, onStopframe_ = false, displaysNode_ = false;
    bool inPointReadOnly_ = false, outPointReadOnly_ = false;
    QString timecodeText_;
};
