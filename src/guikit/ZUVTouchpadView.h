// ZUVTouchpadView: a sunken pad that reports where it is pressed or dragged
// as x and y from 0 to 1 (x from the left, y from the top) and sends its action.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/base/zuv_export.h"

class ZUV_EXPORT ZUVTouchpadView : public ZUVBaseView {
    Q_OBJECT
  public:
    explicit ZUVTouchpadView(QWidget *parent = nullptr);
    ~ZUVTouchpadView() override;

    // Plain stores, no redisplay; enabled is kept for the owner, the pad does not consult it.
    QObject *target() const { return targetAction_.target; }
    void setTarget(QObject *target) { targetAction_.target = target; }
    const QByteArray &action() const { return targetAction_.action; }
    void setAction(QByteArray action) { targetAction_.action = std::move(action); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    double x() const { return x_; }
    void setX(double x) { x_ = x; }
    double y() const { return y_; }
    void setY(double y) { y_ = y; }

    // A point of the view (top-down): inside, x and y become its position and
    // the action goes to the target; outside nothing happens. A pad one point
    // wide (or high) reports 0 on that axis.
    void updateWithLocation(const QPointF &location);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

  private:
    zuv::gui::TargetAction targetAction_;
    bool enabled_ = false;
    double x_ = 0, y_ = 0;
};
