// ZUVGK2Stepper and ZUVGK2StepperCell: the stepper in the theme. Unless its
// family is native the cell draws one rounded grey button (pressed while the
// mouse holds it) with the theme's drop-down arrow centred on it; the
// stepping itself stays the stepper's.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVStepper.h"

#include <memory>

class ZUV_EXPORT ZUVGK2StepperCell : public zuv::gui::Cell, public ZUVGK2CellSet {
  public:
    ZUVGK2StepperCell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }
    // Button and arrow at the cell's background alpha; false when native (the platform draws).
    bool drawInteriorWithFrame(QPainter &painter, const QRectF &frame) const;
};

class ZUV_EXPORT ZUVGK2Stepper : public ZUVGK2ViewSet<zuv::gui::Stepper> {
    Q_OBJECT
  public:
    explicit ZUVGK2Stepper(QWidget *parent = nullptr);
    // From an interface file: the view's keys, "minValue", "maxValue", "increment",
    // "doubleValue", "autorepeat", "valueWraps".
    explicit ZUVGK2Stepper(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    static std::unique_ptr<zuv::gui::Cell> newCellOfCellClass();
    ZUVGK2StepperCell *kitCell() const { return dynamic_cast<ZUVGK2StepperCell *>(cell_.get()); }

  protected:
    void drawInterior(QPainter &painter, const QRect &frame) override;

  private:
    std::unique_ptr<zuv::gui::Cell> cell_;
};
