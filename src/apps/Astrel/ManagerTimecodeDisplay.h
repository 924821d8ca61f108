// ManagerTimecodeDisplay: the timecode display in its own panel. The digits,
// hours to frames, fill the panel within a margin all round and grow and
// shrink with it, keeping their proportions, on the skin's window background.
// They are drawn from the larger digit set once they stand taller than the
// smaller set's own height (by a twentieth), so that no digit is drawn up
// from a much smaller picture than it shows at. Everything else (value, colour, modes, clicks)
// is the timecode view's.
#pragma once

#include "guikit/ZUVTimecodeView.h"

#include <QRectF>
#include <QSize>

class ManagerTimecodeDisplay : public ZUVTimecodeView {
    Q_OBJECT
  public:
    // The margin round the digits, in parts of their shown height.
    static constexpr double kMargin = 0.2;
    // The larger digits are drawn once the smaller would be scaled up this much.
    static constexpr double kLargeDigitsFrom = 1.05;

    explicit ManagerTimecodeDisplay(QWidget *parent = nullptr);

    // The panel's first size: the small digits at their own size within the margin.
    static QSize defaultSize();
    // How much the digits of the current set are scaled, and where they stand.
    double digitScale() const;
    QRectF digitsRect() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
