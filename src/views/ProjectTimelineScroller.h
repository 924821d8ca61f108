// ProjectTimelineScroller: the overview scroller under the timeline's track
// area. Its knob slot shows one day; the knob stands at the schedule time's
// place in the day and is as wide as the slot divided by the zoom. Clicking
// beside the knob pages the schedule time, dragging the knob sideways scrolls
// it, and dragging it up or down zooms (through the zoom slider).
//
// At a zoom of 1 or below the knob fills the slot and the scroller changes
// nothing on clicks and drags.
#pragma once

#include "views/ProjectTimelineHorizontalView.h"

#include <QWidget>

#include <memory>

class ZUV_EXPORT ProjectTimelineScroller : public QWidget {
  public:
    static constexpr double kSecondsPerDay = 86399;
    static constexpr double kMinimumKnobWidth = 15;
    enum : int { DraggingUndecided = 0, DraggingScrolling = 1, DraggingZooming = 2 };

    // The timeline gives the project and the skin; the slider is the zoom slider (optional).
    explicit ProjectTimelineScroller(ProjectTimelineHorizontalView *timeline, ZUVSlider *slider = nullptr);
    ~ProjectTimelineScroller() override;

    // Registers for schedule-time events and applies the timeline's zoom.
    void awakeFromNib();

    // Places the scroller in its parent and divides it into arrows and knob slot.
    void setFrame(const QRect &frame);
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    void setTimecode(const ZUVProjectTimecode &time);
    double secondsPerPixel() const { return secondsPerPixel_; }
    const QRectF &decrementLineRect() const { return decrementLineRect_; }
    const QRectF &incrementLineRect() const { return incrementLineRect_; }
    const QRectF &knobSlotRect() const { return knobSlotRect_; }
    const QRectF &knobRect() const { return knobRect_; }
    bool draggingKnob() const { return draggingKnob_; }
    int draggingMode() const { return draggingMode_; }

    // The mouse as the platform reports it (points in this view's coordinates).
    void mouseDown(const QPointF &point);
    void mouseDragged(double deltaX, double deltaY);

    void zuvProjectEventOccured(const ZUVProjectEvent &event);

  protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    class EventForwarder;
    // Whether the zoom leaves room to move the knob.
    bool movable() const { return zoom_ > 1 && secondsPerPixel_ > 0; }
    void setScheduleSeconds(double seconds, bool relative);

    ProjectTimelineHorizontalView *timeline_;
    QPointer<ZUVSlider> slider_;
    std::shared_ptr<ZUVStretchedBitmap> incrementLineBitmap_, decrementLineBitmap_, knobSlotBitmap_, knobBitmap_;
    QRectF decrementLineRect_, incrementLineRect_, knobSlotRect_, knobRect_;
    double secondsPerPixel_ = 0, zoom_ = 1;
    bool draggingKnob_ = false;
    int draggingMode_ = DraggingUndecided;
    QPointF lastMouse_;
    std::shared_ptr<EventForwarder> forwarder_;
};
