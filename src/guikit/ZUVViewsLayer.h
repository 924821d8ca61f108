// ZUVViewsLayer: a layer that hosts kit views outside any widget tree. It
// draws them at their frames (in its own bottom-up space) when it redraws,
// and hands them the mouse events and mouse-over changes its host view passes
// on. The host view (a LayerHostWidget of a program) hit-tests its layers on
// mouse down and up (zuv::gui::hitTestForEvent) and passes the event on with
// event(event, view, QEvent::MouseButtonPress or ...Release) when it hit a
// views layer; mouse moves go to mouseMoved, and mouseEntered and mouseExited
// when the layer under the mouse changes.
#pragma once

#include "platform/gui/ZUVLayer.h"
#include "platform/base/zuv_export.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class ZUVBaseView;

class ZUV_EXPORT ZUVViewsLayer : public zuv::gui::Layer {
  public:
    // A new layer, anchored at its origin, hosting nothing.
    static std::shared_ptr<ZUVViewsLayer> zuvViewsLayer();
    // Deletes the hosted views.
    ~ZUVViewsLayer() override;

    // A new view of the class, awoken, at the frame (layer space), hosted.
    template <class View> View *addViewOfClass(const QRectF &frame) {
        auto *view = new View();
        adoptNewView(view, frame);
        return view;
    }
    // Takes every kit base view out of the container, in subview order; other subviews stay.
    void addViewsFromView(QWidget &container);
    // Lays the hosted views out as one block, centred across the rect, at y.
    void centerHorizontallyInRect(const QRectF &rect, double y);

    // The event's point in this layer's space; records the view as the hosted views' containing view.
    QPointF pointForEvent(const QSinglePointEvent &event, QWidget &view);
    // Sends an event of the type (a press, release or move) to every hosted
    // view whose frame holds the point, in hosting order, at the point in the view's own space.
    void event(const QSinglePointEvent &event, const QPointF &pointInLayer, QEvent::Type type);
    void event(const QSinglePointEvent &event, QWidget &view, QEvent::Type type);

    // Mouse-over: the first hosted view under the point gets entered, the one before exited.
    void updateMouseOverForEvent(const QSinglePointEvent &event, QWidget &view);
    void setMouseOverView(QWidget *view, const QSinglePointEvent *event);
    void mouseMoved(const QSinglePointEvent &event, QWidget &view) { updateMouseOverForEvent(event, view); }
    void mouseEntered(const QSinglePointEvent &event, QWidget &view) { updateMouseOverForEvent(event, view); }
    void mouseExited(const QSinglePointEvent &event, QWidget &view);

    const std::vector<QWidget *> &views() const { return views_; }
    QWidget *mouseOverView() const { return mouseOverView_; }

    void drawInContext(QPainter &painter) override;

  protected:
    ZUVViewsLayer();

  private:
    void adoptNewView(QWidget *view, const QRectF &frame);
    void host(QWidget *view);
    // A frame (bottom-up, layer space) as a rect of the painter (top-down from the bounds' top-left).
    QRectF topDown(const QRect &frame) const;
    std::vector<QWidget *> views_;
    QPointer<QWidget> mouseOverView_;
};
