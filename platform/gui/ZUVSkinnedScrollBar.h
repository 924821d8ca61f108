// The mouse side of a scroller that both widget kits draw themselves: the
// arrows and page areas step while pressed, the knob follows the mouse, and
// with inverse dragging on the first movement of a drag decides whether the
// knob is tracked or the drag goes to the view the scroller serves. The kits
// supply the arrow length, the drawing and where inverse drags go. The
// orientation follows the shape: horizontal when wider than high.
#pragma once

#include "platform/gui/ZUVScrollerParts.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

class QPainter;

namespace zuv::gui {

class ZUV_EXPORT SkinnedScrollBar : public QScrollBar {
    Q_OBJECT
  public:
    explicit SkinnedScrollBar(QWidget *parent = nullptr);
    SkinnedScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    bool enableInverseDragging() const { return enableInverseDragging_; }
    void setEnableInverseDragging(bool enable) { enableInverseDragging_ = enable; }
    ScrollerDragMode draggingMode() const { return draggingMode_; }

    bool isHorizontalShape() const { return width() > height(); }
    // Where the parts are now (arrows together when the platform setting says so).
    ScrollerParts parts() const;

  protected:
    // How long an arrow is along the scroller (the kit's arrow image).
    virtual double arrowLength() const = 0;
    // An arrow image's length along the scroller (0 without an image).
    double arrowLengthOf(const QImage &arrow) const;
    // The track and the two arrows from the kit's images; false when no part
    // is usable, and only the empty track was drawn (no slot, no knob).
    struct TrackImages {
        const QImage &backgroundEmpty, &background, &decrementLine, &incrementLine, &incrementLineTogether;
    };
    bool drawTrackAndArrows(QPainter &painter, const TrackImages &images, const ScrollerParts &parts) const;
    // Whether the kit handles the mouse (else Qt's scroll bar does).
    virtual bool isSkinned() const { return true; }
    // One drag event of an inverse drag, with its movement since the last one.
    virtual void inverseDrag(const QMouseEvent &event, const QPointF &delta) = 0;
    // The view the scroller serves: its superview, or the scroll area whose
    // scroll-bar container the scroller sits in.
    QWidget *servedView() const;

    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void plainDrag(QMouseEvent *event);
    void trackKnob(const QPointF &position);

    bool enableInverseDragging_ = false;
    ScrollerDragMode draggingMode_ = ScrollerDragMode::Undecided;
    QPointF lastPosition_;
    bool knobPressed_ = false;
    bool tracking_ = false;
    double grabOffset_ = 0;
};

} // namespace zuv::gui
