/*
 * Puts the theme's look on a stepper and leaves its values and stepping to the base class. Each
 * time the interior is drawn, the widget copies its enabled and pressed state into the cell, which
 * then picks and draws the images. A native family gets a plain cell instead, so kitCell gives
 * null and the base class draws.
 */
#include "guikit2/ZUVGK2Stepper.h"

#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2ImageAdditions.h"

ZUVGK2StepperCell::ZUVGK2StepperCell() : ZUVGK2CellSet(zuvGK2NativeStepper) {}

bool ZUVGK2StepperCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame) const {
    if (isNative()) return false;
    const double alpha = zuv::gk2::zuvgk2BackgroundAlpha(*this);
    const ZUVGK2NinePartImage &button = highlighted ? zuvGK2Image_roundedGrayButtonPressed : zuvGK2Image_roundedGrayButton;
    button.draw(painter, frame, QPainter::CompositionMode_SourceOver, alpha, true);
    // Drawn after the button, so the arrow lies on top, and at the same alpha, so both fade
    // together.
    zuv::gk2::drawCenteredInRect(painter, zuvGK2Image_dropDownIcon, frame, QPainter::CompositionMode_SourceOver, alpha);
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
    // Set last, with the decoded limits, increment and wrapping already in force. Keys absent
    // above keep the stepper's own settings, while this one is read without a check.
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
