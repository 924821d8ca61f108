// ZUVLevelIndicator: a horizontal bar meter that fills the given fraction of
// its width. Style 0 shows a continuous gradient (each point the colour of its
// place on the whole scale) with thin separator lines; style 1 the skin's bar
// bitmaps in a slot, the whole bar green, yellow or red by two thresholds.
// It only shows the level its owner sets.
#pragma once

#include "guikit/ZUVBaseView.h"

#include <QLinearGradient>

#include <optional>

class ZUV_EXPORT ZUVLevelIndicator : public ZUVBaseView {
    Q_OBJECT
  public:
    enum Style : uint64_t { GradientStyle = 0, BitmapStyle = 1 };

    explicit ZUVLevelIndicator(QWidget *parent = nullptr);
    // From an interface file; a threshold that reads 0 takes the skin's default.
    explicit ZUVLevelIndicator(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    void encodeWithCoder(zuv::Value &archive) const override;
    // A new indicator without a frame, the thresholds taken as single-precision numbers.
    static ZUVLevelIndicator *levelIndicatorWithStyle(uint64_t style, float position1, float position2,
                                                      bool inverted);

    // The filled fraction, 0 to 1 (drawn clamped to that range).
    double level() const { return level_; }
    void setLevel(float level);
    double doubleValue() const { return level_; }
    void setDoubleValue(double level);
    float floatValue() const { return float(level_); }
    void setFloatValue(float level) { setDoubleValue(level); }
    // The end of green and start of yellow; raises position2 to it when that is lower.
    double position1() const { return position1_; }
    void setPosition1(float position);
    // The end of yellow and start of red.
    double position2() const { return position2_; }
    void setPosition2(float position);
    // Points between the separator lines of style 0; 0 draws none.
    uint64_t pixelSeparator() const { return pixelSeparator_; }
    void setPixelSeparator(uint64_t distance);
    // 0 gradient, 1 bitmaps; any other style draws nothing.
    uint64_t style() const { return style_; }
    void setStyle(uint64_t style);
    // Red at the low end, green at the high end.
    bool inverted() const { return inverted_; }
    void setInverted(bool inverted);
    // Used instead of the computed gradient while set.
    const std::optional<QGradientStops> &customGradient() const { return customGradient_; }
    void setCustomGradient(std::optional<QGradientStops> gradient);

    // The style 0 gradient's colour stops.
    const QGradientStops &gradient() const { return gradient_; }
    void updateGradient();

    // The name of the bar bitmap style 1 draws at the current level.
    const char *barBitmapName() const;
    // The x of the separator lines of style 0 across a width.
    std::vector<double> separatorPositions(double width) const;

    void drawInContext(QPainter &painter, const QRectF &rect) const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    double level_ = 0, position1_ = 0, position2_ = 0;
    uint64_t style_ = 0, pixelSeparator_ = 0;
    bool inverted_ = false;
    QGradientStops gradient_;
    std::optional<QGradientStops> customGradient_;
};
