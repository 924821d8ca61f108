// ZUVGK2LevelIndicator and its cell: a level shown as a bar filled with a
// gradient from green through yellow to red, the colours changing at the
// warning and critical values, with thin segment lines every 16 points. The
// kit draws the discrete-capacity style (unless native), Qt the others.
// ZUVGK2ProgressIndicator: Qt's progress bar in the dark skin; its spinning
// style is the busy bar, and spinning tint 2 draws in the control text colour.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"

#include <QBrush>
#include <QProgressBar>

#include <memory>
#include <optional>
#include <vector>

// Level indicator styles.
enum ZUVGK2LevelIndicatorStyle {
    ZUVGK2RelevancyLevelIndicator = 0,
    ZUVGK2ContinuousCapacityLevelIndicator = 1,
    ZUVGK2DiscreteCapacityLevelIndicator = 2,
    ZUVGK2RatingLevelIndicator = 3
};

// What a level indicator shows: its limits, thresholds and value.
struct ZUV_EXPORT ZUVGK2Level {
    double minValue = 0, maxValue = 0, warningValue = 0, criticalValue = 0, value = 0;
};

class ZUV_EXPORT ZUVGK2LevelIndicatorCell : public zuv::gui::Cell, public ZUVGK2CellSet {
  public:
    ZUVGK2LevelIndicatorCell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }

    // The fill's gradient; none makes the next drawing build the default one.
    const std::optional<QGradientStops> &gradient() const { return gradient_; }
    void setGradient(std::optional<QGradientStops> gradient) { gradient_ = std::move(gradient); }
    // Green, yellow-green at the warning, yellow at the critical value and red
    // (reversed where lower is worse); none for a zero range.
    static std::optional<QGradientStops> defaultGradient(const ZUVGK2Level &level);
    // The filled width of the frame, to whole points; 0 for a zero range.
    static double fillWidth(const ZUVGK2Level &level, const QRectF &frame);
    // The segment lines' x (every 16 points from the view's origin, at .5) over the filled part.
    static std::vector<double> segmentLines(const QRectF &frame, double fill);

    // The kit's discrete-capacity drawing: the gradient across the whole
    // frame, outline and segment lines, all clipped to the filled part.
    // False when native (the platform draws).
    bool drawDiscreteCapacityWithFrame(QPainter &painter, const QRectF &frame, const ZUVGK2Level &level);

  private:
    std::optional<QGradientStops> gradient_;
};

class ZUV_EXPORT ZUVGK2LevelIndicator : public ZUVGK2ViewSet<QProgressBar> {
    Q_OBJECT
  public:
    // Qt's integer positions across the range.
    static constexpr int Resolution = 10000;

    explicit ZUVGK2LevelIndicator(QWidget *parent = nullptr);
    // From an interface file: the view's keys, "minValue", "maxValue",
    // "warningValue", "criticalValue", "doubleValue", "levelIndicatorStyle".
    explicit ZUVGK2LevelIndicator(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    static std::unique_ptr<zuv::gui::Cell> newCellOfCellClass();
    ZUVGK2LevelIndicatorCell *kitCell() const { return dynamic_cast<ZUVGK2LevelIndicatorCell *>(cell_.get()); }

    const ZUVGK2Level &level() const { return level_; }
    void setMinValue(double value);
    void setMaxValue(double value);
    void setWarningValue(double value);
    void setCriticalValue(double value);
    void setDoubleValue(double value);
    double doubleValue() const { return level_.value; }
    int levelIndicatorStyle() const { return style_; }
    void setLevelIndicatorStyle(int style);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void showLevel();

    std::unique_ptr<zuv::gui::Cell> cell_;
    ZUVGK2Level level_{0, 1, 0, 0, 0};
    int style_ = ZUVGK2DiscreteCapacityLevelIndicator;
};

// Progress indicator styles.
enum ZUVGK2ProgressIndicatorStyle { ZUVGK2ProgressIndicatorBarStyle = 0, ZUVGK2ProgressIndicatorSpinningStyle = 1 };

class ZUV_EXPORT ZUVGK2ProgressIndicator : public ZUVGK2ViewSet<QProgressBar> {
    Q_OBJECT
  public:
    explicit ZUVGK2ProgressIndicator(int style = ZUVGK2ProgressIndicatorBarStyle, QWidget *parent = nullptr);
    // From an interface file: the view's keys, "style", "minValue", "maxValue", "doubleValue".
    explicit ZUVGK2ProgressIndicator(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    int indicatorStyle() const { return style_; }
    int spinningTint() const { return spinningTint_; }
    // Tint 2 shows the busy bar in the control text colour.
    void setSpinningTint(int tint);

  private:
    void zuvgk2Setup(bool native);

    int style_;
    int spinningTint_ = 0;
};
