// The right pane of the component timeline: each component and filter as a
// span on the time scale, each key frame of an animated attribute as a
// diamond, row for row with the timeline tree, and the poster-frame and
// editor-time markers. The mouse moves and trims spans and drags key frames
// (times pass through timecodes, so they fall on whole frames), Delete
// removes the selected key frames (or, with none, the selected components)
// and Space starts or stops playing. A click without a drag changes no time.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/editor/DragUndoGroup.h"
#include "apps/Ivrent/editor/TimelineGeometry.h"
#include "apps/Ivrent/editor/KeyPathObserver.h"
#include "model/ZUVProjectTimecode.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class Composition;
class CompositionDocument;
class QuartzComponent;
class TimelineView;
class ZUVManagedObject;

class ZUV_EXPORT TimelineComponentsView : public QWidget {
    Q_OBJECT
  public:
    explicit TimelineComponentsView(CompositionDocument &document, TimelineView *timelineView = nullptr,
                                    QWidget *parent = nullptr);
    ~TimelineComponentsView() override;

    Composition *composition() const;
    TimelineView *timelineView() const { return timelineView_; }
    // Ends the observations; the document window sends it when it closes.
    void cleanUp();
    void updateMarkerPosition() { update(); }
    void updateBackground() { update(); }

    // What Delete does when no key frame is selected (by default the selected components are removed).
    void setDeleteForwardHandler(std::function<void()> handler) { deleteForwardHandler_ = std::move(handler); }
    void deleteForward();

    static QColor keyframeColor() { return QColor::fromRgbF(244 / 255.f, 226 / 255.f, 55 / 255.f, 1.f); }
    // The shape last set (the cursor is set only when it changes).
    Qt::CursorShape currentCursorShape() const { return cursorShape_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

  private:
    struct Drag;
    void registerObserversForComponents(const std::vector<QuartzComponent *> &components);
    void modelChanged(const std::string &key);
    void setCursorShape(Qt::CursorShape shape);
    void dragPass(const QMouseEvent &event);
    void showSpanTimes();

    CompositionDocument &document_;
    TimelineView *timelineView_;
    std::unique_ptr<KeyPathObserver> observer_;
    // The components observed, held weakly: one may go while the view lives.
    std::vector<std::weak_ptr<ZUVManagedObject>> lastComponents_;
    std::unique_ptr<Drag> drag_;
    DragUndoGroup dragUndo_;
    std::function<void()> deleteForwardHandler_;
    Qt::CursorShape cursorShape_ = Qt::ArrowCursor;
    bool cleanedUp_ = false;
};
