// ZUVGK2PathControl: the path control in the kit's look. Its cell
// (ZUVGK2PathCell) gives the components the kit's control text colours, and
// in the pop-up style the pop-up button gets the kit's pop-up cell, made from
// the one the control prepared. A native family is the platform's control.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVPathControl.h"

#include <memory>

class ZUV_EXPORT ZUVGK2PathCell : public zuv::gui::Cell, public ZUVGK2CellSet {
  public:
    ZUVGK2PathCell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }
};

class ZUV_EXPORT ZUVGK2PathControl : public ZUVGK2ViewSet<zuv::gui::PathControl> {
    Q_OBJECT
  public:
    explicit ZUVGK2PathControl(QWidget *parent = nullptr);

    // The cell class in force: the kit's path cell unless the family is native.
    static std::unique_ptr<zuv::gui::Cell> newCellOfCellClass();
    const zuv::gui::Cell &cell() const { return *cell_; }

  protected:
    // Native: the prepared cell. Otherwise a ZUVGK2PopUpButtonCell with the
    // prepared cell's title, pull-down setting and attributes, its arrow
    // position, item settings and bezel style, but not its menu.
    void setPopUpButtonCell(std::unique_ptr<zuv::gui::PopUpButtonCell> cell) override;
    zuv::gui::TextAttributes componentTextAttributes() const override;

  private:
    std::unique_ptr<zuv::gui::Cell> cell_;
};
