/*
 * A modal dialog that loads one setting into its check box when built and stores it again at each
 * click, with no separate step to confirm or cancel.
 */
#include "apps/Dravik/AutomatorPreferencesController.h"

#include <QVBoxLayout>

AutomatorPreferencesController::AutomatorPreferencesController(zuv::UserDefaults &defaults, QWidget *parent)
    : QDialog(parent), defaults_(defaults) {
    setObjectName("AutomatorPreferences");
    setWindowTitle("Preferences");
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    useBonjour_ = new QCheckBox("Announce channels with Bonjour", this);
    useBonjour_->setObjectName("useBonjour");
    // An absent setting reads as NO; it is written only when the box is clicked.
    useBonjour_->setChecked(defaults_.boolean(UseBonjourKey, false));
    layout->addWidget(useBonjour_);
    // Qt emits clicked for the user's action but not for setChecked, so loading the value above
    // never writes it back.
    connect(useBonjour_, &QCheckBox::clicked, this, [this] { useBonjourChanged(); });
}

void AutomatorPreferencesController::useBonjourChanged() {
    defaults_.set(UseBonjourKey, zuv::Value(useBonjour_->isChecked()));
    defaults_.synchronize();
}

// exec blocks in its own event loop, so the dialog can live on the stack.
void AutomatorPreferencesController::run() {
    AutomatorPreferencesController controller;
    controller.exec();
}
