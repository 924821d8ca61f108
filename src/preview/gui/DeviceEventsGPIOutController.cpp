/*
 * Offers an output number and a trigger type and makes a GPI-out event from them; the type travels
 * as its index, so the pop-up must keep the order of triggerTypeNames.
 */
#include "preview/gui/DeviceEventsGPIOutController.h"

#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/ZUVGK2TextField.h"

DeviceEventsGPIOutController::DeviceEventsGPIOutController() : DeviceEventsViewController(QSize(440, 68)) {}

void DeviceEventsGPIOutController::buildControls(QWidget &view) {
    constexpr int y = 38;
    label(view, "GPI Out", 8, y, 60);
    indexField_ = new ZUVGK2TextField(&view);
    place(*indexField_, 70, y, 50, 22);
    typePopup_ = new ZUVGK2PopUpButton(&view);
    place(*typePopup_, 130, y, 170, 22);
}

void DeviceEventsGPIOutController::viewDidLoad() {
    QStringList titles;
    for (const std::string &name : ZUVGPIOutEvent::triggerTypeNames()) titles << QString::fromStdString(name);
    typePopup_->addItemsWithTitles(titles);
}

ZUVEventDevice::Ptr DeviceEventsGPIOutController::makeEvent() {
    // Spaces around the number are ignored, and text that isn't a number gives 0.
    return ZUVGPIOutEvent::gpiOutEventForSetting(setting(), uint32_t(indexField_->text().trimmed().toInt()),
                                                 typePopup_->indexOfSelectedItem());
}
