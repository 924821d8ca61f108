// ZUVGK2Slider and ZUVGK2SliderCell: the kit's slider. It keeps its value as
// a double (Qt's integer position follows it); optional section values turn
// the knob position (0 to 1) into a value interpolated between them; a delegate hears
// when the user starts and finishes dragging. Unless its family is native
// the cell draws the knob and the bar from the theme's images.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVSectionScale.h"

#include <QSlider>

#include <memory>
#include <optional>
#include <string>

class ZUVGK2Slider;

class ZUV_EXPORT ZUVGK2SliderDelegate {
  public:
    virtual ~ZUVGK2SliderDelegate();
    // The user pressed the knob or bar and the slider took the press.
    virtual void sliderStarting(ZUVGK2Slider *slider) = 0;
    // Tracking ended, wherever the mouse went up.
    virtual void sliderFinished(ZUVGK2Slider *slider) = 0;
};

class ZUV_EXPORT ZUVGK2SliderCell : public zuv::gui::Cell, public ZUVGK2CellSet {
  public:
    ZUVGK2SliderCell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }
    // The knob: the rounded grey button image (the platform's when native: false).
    bool drawKnob(QPainter &painter, const QRectF &knob) const;
    // The bar: the vertical or horizontal slot at the cell's background alpha (the platform's when native: false).
    bool drawBarInside(QPainter &painter, const QRectF &bar, bool vertical) const;
};

class ZUV_EXPORT ZUVGK2Slider : public ZUVGK2ViewSet<QSlider>, public zuv::gui::ActionSender {
    Q_OBJECT
  public:
    // Qt's integer positions across the range.
    static constexpr int Resolution = 10000;

    explicit ZUVGK2Slider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);
    // From an interface file: the view's keys, "minValue", "maxValue", "doubleValue", "sectionsString".
    explicit ZUVGK2Slider(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    // The cell class in force: the kit's unless the family is native.
    static std::unique_ptr<zuv::gui::Cell> newCellOfCellClass();
    ZUVGK2SliderCell *kitCell() const { return dynamic_cast<ZUVGK2SliderCell *>(cell_.get()); }

    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    void setMinValue(double value);
    void setMaxValue(double value);

    // Without sections the knob position; with them the mapped value.
    double doubleValue() const;
    // Moves the knob to the position (clamped to the range) like a user
    // change: unless it is where the knob already is, the action is sent.
    void setDoubleValue(double position);
    // The knob position, never mapped; setting it sends nothing.
    double absoluteValue() const { return position_; }
    void setAbsoluteValue(double position);

    // Sections make the range 0 to 1; none (or an empty text) removes them and leaves the range.
    void setSectionsString(const std::optional<std::string> &text);
    std::optional<std::string> sectionsString() const;

    ZUVGK2SliderDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVGK2SliderDelegate *delegate) { delegate_ = delegate; }
    void setTargetAction(zuv::gui::TargetAction targetAction) override { targetAction_ = std::move(targetAction); }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void showPosition();
    void userMoved(int qtPosition);

    std::unique_ptr<zuv::gui::Cell> cell_;
    double minValue_ = 0, maxValue_ = 1, position_ = 0;
    std::optional<zuv::gui::SectionScale> sections_;
    ZUVGK2SliderDelegate *delegate_ = nullptr;
    zuv::gui::TargetAction targetAction_;
    bool showing_ = false;
};
