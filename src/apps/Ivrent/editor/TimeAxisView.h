// The ruler above the timeline's components: whole seconds with labels and a
// line per tick of the composition, its stop frames as red diamonds along the
// top, and the poster-frame and editor-time markers as triangles touching the
// bottom edge. Dragging scrubs the editor time (snapped to the ticks);
// dragging a stop frame moves it, showing its time in the shared tooltip.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/editor/KeyPathObserver.h"

#include <QWidget>

#include <memory>

class Composition;
class CompositionDocument;
class StopFrame;
class TimelineView;

class ZUV_EXPORT TimeAxisView : public QWidget {
    Q_OBJECT
  public:
    explicit TimeAxisView(CompositionDocument &document, TimelineView *timelineView = nullptr, QWidget *parent = nullptr);
    ~TimeAxisView() override;

    Composition *composition() const;
    void cleanUp();
    void updateMarkerPosition() { update(); }
    void updateBackground() { update(); }
    bool markerSelected() const { return markerSelected_; }
    void setMarkerSelected(bool selected);
    StopFrame *draggedStopFrame() const { return stopFrame_; }
    // 60 % and 20 % of the height.
    double unitHeight() const { return height() * 0.6; }
    double tickHeight() const { return height() * 0.2; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

  private:
    void updateWithEvent(const QMouseEvent &event, bool waitForSecond);

    CompositionDocument &document_;
    TimelineView *timelineView_;
    std::unique_ptr<KeyPathObserver> observer_;
    bool markerSelected_ = false;
    bool pressed_ = false;
    StopFrame *stopFrame_ = nullptr;
    bool cleanedUp_ = false;
};
