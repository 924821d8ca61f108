// zuv::gui::Stepper: two arrows that step a value. A press in the upper half
// steps up by the increment, in the lower half down; held, the step repeats
// when auto-repeat is on. Past a limit the value wraps to the other limit
// when wrapping is on, else it stays at the limit. Every step sends the action.
#pragma once

#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/base/zuv_export.h"

#include <QTimer>
#include <QWidget>

namespace zuv::gui {

class ZUV_EXPORT Stepper : public QWidget, public ActionSender {
    Q_OBJECT
  public:
    explicit Stepper(QWidget *parent = nullptr);

    double doubleValue() const { return value_; }
    // Clamped to the limits.
    void setDoubleValue(double value);
    double minValue() const { return minValue_; }
    void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    double increment() const { return increment_; }
    void setIncrement(double increment) { increment_ = increment; }
    bool autorepeat() const { return autorepeat_; }
    void setAutorepeat(bool repeats) { autorepeat_ = repeats; }
    bool valueWraps() const { return valueWraps_; }
    void setValueWraps(bool wraps) { valueWraps_ = wraps; }

    // One step up (+1) or down (-1), as a press in that half does.
    void step(int direction);
    // Whether the mouse holds the stepper down, and in which half (+1 upper, -1 lower, 0 none).
    bool isHighlighted() const { return pressedDirection_ != 0; }
    int pressedDirection() const { return pressedDirection_; }

    void setTargetAction(TargetAction targetAction) override { targetAction_ = std::move(targetAction); }
    QSize sizeHint() const override { return QSize(15, 22); }

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Qt's style draws the two arrows, each in its half.
    virtual void drawInterior(QPainter &painter, const QRect &frame);

  private:
    double value_ = 0, minValue_ = 0, maxValue_ = 59, increment_ = 1;
    bool autorepeat_ = true, valueWraps_ = false;
    int pressedDirection_ = 0;
    QTimer repeat_;
    TargetAction targetAction_;
};

} // namespace zuv::gui
