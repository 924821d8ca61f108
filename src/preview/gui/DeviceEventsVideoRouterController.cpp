/*
 * Makes a router event from an input, an output and a transition flag. The protocol of the setting
 * decides how the controls look, and applySetting adapts them once the view is loaded and again
 * when the setting changes.
 */
#include "preview/gui/DeviceEventsVideoRouterController.h"

#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2TextField.h"

DeviceEventsVideoRouterController::DeviceEventsVideoRouterController() : DeviceEventsViewController(QSize(440, 68)) {}

void DeviceEventsVideoRouterController::buildControls(QWidget &view) {
    constexpr int y = 38;
    label(view, "Input", 8, y, 44);
    inputField_ = new ZUVGK2TextField(&view);
    place(*inputField_, 54, y, 50, 22);
    label(view, "Output", 114, y, 54);
    outputField_ = new ZUVGK2TextField(&view);
    place(*outputField_, 170, y, 70, 22);
    autoTransitionCheckbox_ = new ZUVGK2Button(&view);
    autoTransitionCheckbox_->setButtonType(ZUVGK2SwitchButton);
    autoTransitionCheckbox_->setText("Transition");
    place(*autoTransitionCheckbox_, 250, y, 110, 22);
}

void DeviceEventsVideoRouterController::viewDidLoad() { applySetting(); }

void DeviceEventsVideoRouterController::setSetting(ZUVEventDeviceSetting::Ptr setting) {
    DeviceEventsViewController::setSetting(std::move(setting));
    // Before loading, the controls don't exist yet; viewDidLoad then applies the setting stored
    // here.
    if (isViewLoaded()) applySetting();
}

void DeviceEventsVideoRouterController::applySetting() {
    // Without a setting the editor behaves as for a router.
    const bool switcher = setting() && setting()->protocol() == ZUVEventDeviceSetting::kProtocolATEM;
    if (switcher) {
        outputField_->setEnabled(false);
        outputField_->setText("Program");
    }
    // Routers cut; only the switcher offers a transition.
    autoTransitionCheckbox_->setHidden(!switcher);
}

ZUVEventDevice::Ptr DeviceEventsVideoRouterController::makeEvent() {
    // The fields' integer values, as a text field reads them.
    const auto integer = [](const ZUVGK2TextField &field) { return uint32_t(field.text().trimmed().toInt()); };
    // For a switcher the output field holds "Program", which isn't a number, so the output is
    // passed as 0.
    return ZUVVideoRouterEvent::videoRouterEventForSetting(
        setting(), integer(*inputField_), integer(*outputField_),
        autoTransitionCheckbox_->state() == zuv::gui::CellState::On);
}
