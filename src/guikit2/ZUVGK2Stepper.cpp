#include "ZUVGK2Stepper.h"

#include "ZUVGK2Additions.h"
#include "ZUVGK2ImageAdditions.h"

#include <algorithm>

ZUVGK2StepperCell::ZUVGK2StepperCell() : ZUVGK2CellSet(zuvGK2NativeStepper) {}

QSize ZUVGK2StepperCell::arrowSize(const QSizeF &frame) {
    // As wide as the button allows with 3 points each side (an odd width, so
    // the tip is one pixel), no taller than a half less 4 points.
    int width = std::clamp(int(frame.width()) - 6, 5, 15);
    if (width % 2 == 0) --width;
    const int room = std::max(3, int(frame.height() / 2) - 4);
    if ((width + 1) / 2 > room) width = 2 * room - 1;
    return QSize(width, (width + 1) / 2);
}

bool ZUVGK2StepperCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame) const {
    if (isNative()) return false;
    const double alpha = zuv::gk2::zuvgk2BackgroundAlpha(*this);
    const ZUVGK2NinePartImage &button = highlighted ? zuvGK2Image_roundedGrayButtonPressed : zuvGK2Image_roundedGrayButton;
    button.draw(painter, frame, QPainter::CompositionMode_SourceOver, alpha, true);
    // Up on the upper half, down on the lower, in the colour of the theme's
    // drop-down arrow; drawn row by row so that every edge stays sharp.
    const QImage &icon = zuvGK2Image_dropDownIcon;
    QColor color = icon.isNull() ? QColor(210, 210, 210) : icon.pixelColor(icon.width() / 2, 1);
    color.setAlphaF(color.alphaF() * alpha);
    const QSize arrow = arrowSize(frame.size());
    const int left = int(frame.x()) + (int(frame.width()) - arrow.width()) / 2;
    const int half = int(frame.height()) / 2;
    // Each arrow sits a point towards the middle, so the two read as one pair.
    const int upperTop = int(frame.y()) + (half - arrow.height()) / 2 + 1;
    const int lowerTop = int(frame.y()) + half + (int(frame.height()) - half - arrow.height()) / 2 - 1;
    for (int row = 0; row < arrow.height(); ++row) {
        const int inset = arrow.height() - 1 - row; // the up arrow's tip is its first row
        painter.fillRect(left + inset, upperTop + row, arrow.width() - 2 * inset, 1, color);
        painter.fillRect(left + row, lowerTop + row, arrow.width() - 2 * row, 1, color);
    }
    return true;
}

ZUVGK2Stepper::ZUVGK2Stepper(QWidget *parent) : ZUVGK2ViewSet<zuv::gui::Stepper>(parent), cell_(newCellOfCellClass()) {
    cell_->controlView = this;
    zuvgk2Setup(zuvGK2NativeStepper);
}

ZUVGK2Stepper::ZUVGK2Stepper(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2Stepper(parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
    if (coder.containsValue("minValue")) setMinValue(coder.decodeDouble("minValue"));
    if (coder.containsValue("maxValue")) setMaxValue(coder.decodeDouble("maxValue"));
    if (coder.containsValue("increment")) setIncrement(coder.decodeDouble("increment"));
    if (coder.containsValue("autorepeat")) setAutorepeat(coder.decodeBool("autorepeat"));
    if (coder.containsValue("valueWraps")) setValueWraps(coder.decodeBool("valueWraps"));
    setDoubleValue(coder.decodeDouble("doubleValue"));
}

std::unique_ptr<zuv::gui::Cell> ZUVGK2Stepper::newCellOfCellClass() {
    ZUVGUIKit2::enterGUIKit2();
    if (zuvGK2NativeStepper) return std::make_unique<zuv::gui::Cell>();
    return std::make_unique<ZUVGK2StepperCell>();
}

void ZUVGK2Stepper::drawInterior(QPainter &painter, const QRect &frame) {
    if (ZUVGK2StepperCell *kit = kitCell()) {
        kit->enabled = isEnabled();
        kit->highlighted = isHighlighted();
        if (kit->drawInteriorWithFrame(painter, QRectF(frame))) return;
    }
    zuv::gui::Stepper::drawInterior(painter, frame);
}
