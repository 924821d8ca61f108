#include "AutomatorPreferencesController.h"

#include "ZUVUserDefaults.h"

#include <QVBoxLayout>

AutomatorPreferencesController::AutomatorPreferencesController(QWidget *parent) : QDialog(parent) {
    setObjectName("AutomatorPreferences");
    setWindowTitle("Preferences");
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    useBonjour_ = new QCheckBox("Announce channels with Bonjour", this);
    useBonjour_->setObjectName("useBonjour");
    // An absent setting reads as NO; it is written only when the box is clicked.
    useBonjour_->setChecked(zuv::UserDefaults::standard().boolean(UseBonjourKey, false));
    layout->addWidget(useBonjour_);
    connect(useBonjour_, &QCheckBox::clicked, this, [this] { useBonjourChanged(); });
}

void AutomatorPreferencesController::useBonjourChanged() {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    defaults.set(UseBonjourKey, zuv::Value(useBonjour_->isChecked()));
    defaults.synchronize();
}

void AutomatorPreferencesController::run() {
    AutomatorPreferencesController controller;
    controller.exec();
}
