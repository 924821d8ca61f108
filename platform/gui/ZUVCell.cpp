#include "platform/gui/ZUVCell.h"

namespace zuv::gui {

Cell::~Cell() = default;

void Cell::copyAttributesFromCell(const Cell &cell) {
    if (&cell == this) return;
    static_cast<CellAttributes &>(*this) = cell;
}

void ButtonCell::copyAttributesFromCell(const Cell &cell) {
    Cell::copyAttributesFromCell(cell);
    // Only a button cell has button settings to give.
    if (const auto *button = dynamic_cast<const ButtonCell *>(&cell); button && button != this)
        static_cast<ButtonCellAttributes &>(*this) = *button;
}

} // namespace zuv::gui
