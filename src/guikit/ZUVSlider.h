// ZUVSlider: the kit's horizontal slider, a knob on a sunken track, drawn
// from the skin. Its value may follow a scale of sections: section values
// spread evenly over the track, the value between two of them linear.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/gui/ZUVSectionScale.h"
#include "platform/base/zuv_export.h"

#include <optional>

class ZUVSlider;

class ZUV_EXPORT ZUVSliderDelegate {
  public:
    virtual ~ZUVSliderDelegate();
    virtual void sliderStarting(ZUVSlider *slider) = 0;
    virtual void sliderFinished(ZUVSlider *slider) = 0;
};

class ZUV_EXPORT ZUVSlider : public ZUVBaseControl {
    Q_OBJECT
  public:
    explicit ZUVSlider(QWidget *parent = nullptr);
    // "minValue", "maxValue", then "doubleValue" (through setDoubleValue), then "sections".
    explicit ZUVSlider(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVSlider() override;
    void encodeWithCoder(zuv::Value &archive) const override;

    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    // Plain: no new clamping, no redisplay.
    void setMinValue(double value) { minValue_ = value; }
    void setMaxValue(double value) { maxValue_ = value; }

    // Clamped to the range; a changed value is stored, sent as the action and shown.
    void setDoubleValue(double value);
    // The stored value, or with sections the value on the section scale.
    double doubleValue() const;
    double absoluteValue() const { return value_; }
    void setAbsoluteValue(double value) { setDoubleValue(value); }
    long long integerValue() const { return static_cast<long long>(doubleValue()); }
    void setIntegerValue(long long value) { setDoubleValue(double(value)); }

    // The section values joined by ","; empty without sections.
    std::string sectionsString() const;
    // New sections from a comma-separated text: the range becomes 0 to 1 and
    // the value 0. An empty text leaves the slider without sections and
    // changes nothing else.
    void setSectionsString(const std::string &text);
    // Puts the knob where the section scale has the value.
    void setSectionsValue(double value);
    const std::optional<zuv::gui::SectionScale> &sections() const { return sections_; }

    ZUVSliderDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVSliderDelegate *delegate) { delegate_ = delegate; }

    // Where the knob was last placed: the knob bitmap's width, the view's height.
    const QRectF &knobRect() const { return knobRect_; }
    bool isDraggingKnob() const { return draggingKnob_; }
    // The knob's left edge for the stored value; at the left when the range
    // is empty or the track is no wider than the knob.
    double knobX() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void setKnobRectWithFrame(const QRectF &frame);
    // Value per point of the track; none when the range or the track is empty.
    std::optional<double> valuePerPoint() const;

    double minValue_ = 0, maxValue_ = 0, value_ = 0;
    std::optional<zuv::gui::SectionScale> sections_;
    QRectF knobRect_;
    bool draggingKnob_ = false;
    double lastDragX_ = 0;
    ZUVSliderDelegate *delegate_ = nullptr;
};
