/*
 * Gives the path control the kit's cell, pop-up cell and text colours unless its family is native.
 * The cell made at construction also steers later calls: componentTextAttributes takes kit colours
 * only if that cell is a ZUVGK2PathCell.
 */
#include "guikit2/ZUVGK2PathControl.h"

#include "guikit2/ZUVGK2PopUpButton.h"

ZUVGK2PathCell::ZUVGK2PathCell() : ZUVGK2CellSet(zuvGK2NativePathControl) {}

ZUVGK2PathControl::ZUVGK2PathControl(QWidget *parent)
    : ZUVGK2ViewSet<zuv::gui::PathControl>(parent), cell_(newCellOfCellClass()) {
    zuvgk2Setup(zuvGK2NativePathControl);
}

std::unique_ptr<zuv::gui::Cell> ZUVGK2PathControl::newCellOfCellClass() {
    ZUVGUIKit2::enterGUIKit2();
    if (!zuvGK2NativePathControl) return std::make_unique<ZUVGK2PathCell>();
    return std::make_unique<zuv::gui::Cell>();
}

void ZUVGK2PathControl::setPopUpButtonCell(std::unique_ptr<zuv::gui::PopUpButtonCell> prepared) {
    if (zuvGK2NativePathControl || !prepared) return zuv::gui::PathControl::setPopUpButtonCell(std::move(prepared));
    // Rebuilds the prepared cell as the kit's type; the prepared one is destroyed when this method
    // returns, so anything still needed must be copied before then.
    auto replacement = std::make_unique<ZUVGK2PopUpButtonCell>(prepared->title, prepared->pullsDown);
    replacement->copyAttributesFromCell(*prepared);
    // Cleared after the attribute copy, so the replacement starts without a menu whatever the copy
    // brought over.
    replacement->menu = nullptr;
    replacement->arrowPosition = prepared->arrowPosition;
    replacement->autoenablesItems = prepared->autoenablesItems;
    replacement->altersStateOfSelectedItem = prepared->altersStateOfSelectedItem;
    replacement->bezelStyle = prepared->bezelStyle;
    zuv::gui::PathControl::setPopUpButtonCell(std::move(replacement));
}

zuv::gui::TextAttributes ZUVGK2PathControl::componentTextAttributes() const {
    zuv::gui::TextAttributes attributes = zuv::gui::PathControl::componentTextAttributes();
    if (const auto *kit = dynamic_cast<const ZUVGK2PathCell *>(cell_.get())) {
        // The cell follows the control's state.
        cell_->enabled = isEnabled();
        // Must follow the enabled update, because textAttributes picks the normal or disabled
        // colour from it. Only colour and smoothing are taken; font, alignment and line breaking
        // stay the base control's.
        const zuv::gui::TextAttributes kitAttributes = kit->textAttributes();
        attributes.color = kitAttributes.color;
        attributes.fontSmoothing = kitAttributes.fontSmoothing;
    }
    return attributes;
}
