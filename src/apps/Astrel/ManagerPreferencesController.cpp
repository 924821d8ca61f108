#include "ManagerPreferencesController.h"

#include "ZUVCheckbox.h"
#include "ZUVGUIKitPopUpButton.h"
#include "ZUVProjectPlay.h"
#include "ZUVSerialPort.h"
#include "ZUVTextField.h"
#include "ZUVTextLabel.h"
#include "ZUVTimecodeField.h"

namespace {

// The next actions a graphic cannot take: "Cue Next" and every "Hold" action.
constexpr long long kGraphicDisabledActions[] = {2, 3, 5, 6, 7, 8};

QStringList titles(std::initializer_list<const char *> items) {
    QStringList list;
    for (const char *item : items) list << item;
    return list;
}

} // namespace

ManagerPreferencesController::ManagerPreferencesController(QWidget *parentWindow, SerialPortLister lister)
    : CommonPreferencesController(parentWindow), lister_(std::move(lister)) {
    if (!lister_) lister_ = [] { return zuv::ZUVSerialPort::availablePorts(); };
    workbenchDoubleClickAction = addPopUp(tr("Workbench double click:"), 20, 200, 300);
    liveLeftCheckbox = addCheckbox(tr("Live preview on the left"), 20, 232);
    enableVDCP = addCheckbox(tr("VDCP control"), 20, 260, "enableVDCPClicked");
    vdcpSerialPort = addPopUp(tr("Serial port:"), 40, 284, 140);
    vdcpBaudRate = addPopUp(tr("Baud rate:"), 40, 312, 100);
    vdcpDataBits = addPopUp(tr("Data bits:"), 300, 284, 60);
    vdcpParity = addPopUp(tr("Parity:"), 300, 312, 60);
    vdcpStopBits = addPopUp(tr("Stop bits:"), 40, 340, 60);
    enableGPIIn = addCheckbox(tr("GPI input, play on input:"), 20, 372, "enableGPIInClicked");
    gpiInPlay = addTextField(260, 370, 50);
    gpiInUsbGpio = addCheckbox(tr("USB GPI box"), 40, 396, "gpiInUsbGpioClicked");
    gpiInEBox = addCheckbox(tr("eBox at"), 200, 396, "gpiInEBoxClicked");
    gpiInEBoxIPAddress = addTextField(290, 394, 140);
    gpiInEBoxPort = addTextField(440, 394, 60);
    defaultMovieNextAction = addPopUp(tr("Movie next action:"), 20, 426, 180);
    defaultGraphicNextAction = addPopUp(tr("Graphic next action:"), 20, 454, 180);
    holdCueTimecode = addTimecodeField(tr("Hold when cueing:"), 380 - 170, 426 + 0);
    holdCueTimecode->move(440, 426);
    holdPlayTimecode = addTimecodeField(tr("Hold when playing:"), 380 - 170, 454);
    holdPlayTimecode->move(440, 454);
    videoOnlyKeyboardMapping = addCheckbox(tr("Keyboard mapping for video only"), 20, 486);
}

ZUVTextField *ManagerPreferencesController::addTextField(int x, int y, int width) {
    auto *field = new ZUVTextField(sheet_);
    field->setGeometry(x, y, width, 22);
    return field;
}

std::vector<ZUVPopUpButton *> ManagerPreferencesController::vdcpGroup() const {
    return {vdcpSerialPort, vdcpBaudRate, vdcpDataBits, vdcpParity, vdcpStopBits};
}

void ManagerPreferencesController::awakeFromNib() {
    CommonPreferencesController::awakeFromNib();
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    workbenchDoubleClickAction->removeAllItems();
    workbenchDoubleClickAction->addItemsWithTitles(
        titles({"Do nothing", "Load item", "Load and cue item", "Load and play item"}));
    workbenchDoubleClickAction->selectItemAtIndex(defaults.integer("workbenchDoubleClickAction"));
    liveLeftCheckbox->setBoolValue(defaults.boolean("livePreviewLeft"));
    enableVDCP->setBoolValue(defaults.boolean("enableVDCP"));

    serialPorts_.clear();
    QStringList ports;
    for (const auto &[name, path] : lister_()) {
        if (!serialPorts_.count(name)) ports << QString::fromStdString(name);
        serialPorts_[name] = path; // a later port of the same name replaces the path
    }
    for (ZUVPopUpButton *popUp : vdcpGroup()) popUp->removeAllItems();
    if (!ports.isEmpty()) vdcpSerialPort->addItemsWithTitles(ports);
    vdcpBaudRate->addItemsWithTitles(titles(
        {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "76800", "115200", "230400"}));
    vdcpDataBits->addItemsWithTitles(titles({"7", "8"}));
    vdcpParity->addItemsWithTitles(titles({"Odd", "Even", "None"}));
    vdcpStopBits->addItemsWithTitles(titles({"0", "1", "2"}));
    if (enableVDCP->boolValue()) {
        vdcpSerialPort->selectItemWithTitle(QString::fromStdString(defaults.string("vdcpSerialPort")));
        vdcpBaudRate->selectItemWithTitle(QString::asprintf("%i", int(defaults.integer("vdcpBaudRate"))));
        vdcpDataBits->selectItemWithTitle(QString::asprintf("%i", int(defaults.integer("vdcpDataBits"))));
        // a stored index outside the items keeps the first
        const auto selectIndex = [](ZUVPopUpButton *popUp, int64_t index) {
            if (index >= 0 && index < int64_t(popUp->items()->size())) popUp->selectItemAtIndex(index);
        };
        selectIndex(vdcpParity, defaults.integer("vdcpParity"));
        selectIndex(vdcpStopBits, defaults.integer("vdcpStopBits"));
    }
    enableVDCPClicked(enableVDCP);

    const std::optional<zuv::Value> keymap = defaults.object("gpiInKeymap");
    enableGPIIn->setBoolValue(keymap && keymap->dictionary());
    if (enableGPIIn->boolValue()) {
        const zuv::Value *input = keymap->find("2"), *device = keymap->find("device");
        gpiInPlay->setText(QString::number(input ? input->toInteger() : 0));
        const bool eBox = device && device->toInteger() == 1;
        gpiInEBox->setBoolValue(eBox);
        gpiInUsbGpio->setBoolValue(!eBox);
        if (eBox) {
            const zuv::Value *address = keymap->find("deviceIP"), *port = keymap->find("devicePort");
            gpiInEBoxIPAddress->setText(address && address->string() ? QString::fromStdString(*address->string())
                                                                      : QString());
            gpiInEBoxPort->setText(port ? QString::number(port->toInteger()) : QString());
        }
        gpiInPlay->setEnabled(true);
    } else {
        gpiInUsbGpio->setBoolValue(true);
        gpiInEBox->setBoolValue(false);
        gpiInPlay->setEnabled(false);
    }
    updateGPIInterface();

    QStringList actions;
    for (const std::string &name : ZUVProjectPlay::nextActionNames()) actions << QString::fromStdString(name);
    for (ZUVPopUpButton *popUp : {defaultMovieNextAction, defaultGraphicNextAction}) {
        popUp->removeAllItems();
        popUp->addItemsWithTitles(actions);
    }
    for (long long index : kGraphicDisabledActions) defaultGraphicNextAction->setEnabledForItemAtIndex(false, index);
    defaultMovieNextAction->selectItemAtIndex(defaults.integer("defaultMovieNextAction"));
    // a stored action a graphic cannot take falls back to "None"
    const int64_t graphic = defaults.integer("defaultGraphicNextAction");
    const bool allowed = graphic >= 0 && graphic < int64_t(actions.size()) && (*defaultGraphicNextAction->items())[size_t(graphic)]->enabled();
    defaultGraphicNextAction->selectItemAtIndex(allowed ? graphic : 0);

    showTimecode(*holdCueTimecode, defaults.string("holdCueTime"));
    showTimecode(*holdPlayTimecode, defaults.string("holdPlayTime"));
    videoOnlyKeyboardMapping->setBoolValue(defaults.boolean("videoOnlyKeyboardMapping"));
}

bool ManagerPreferencesController::saveToDefaults(zuv::UserDefaults &defaults) {
    defaults.set("workbenchDoubleClickAction", int64_t(workbenchDoubleClickAction->indexOfSelectedItem()));
    defaults.set("livePreviewLeft", liveLeftCheckbox->boolValue());
    defaults.set("enableVDCP", enableVDCP->boolValue());
    defaults.set("videoOnlyKeyboardMapping", videoOnlyKeyboardMapping->boolValue());

    if (enableVDCP->boolValue()) {
        const std::optional<QString> port = vdcpSerialPort->titleOfSelectedItem();
        const auto path = port ? serialPorts_.find(port->toStdString()) : serialPorts_.end();
        // without a port both keys go, as a nil value removes a key
        if (port && path != serialPorts_.end()) {
            defaults.set("vdcpSerialPort", port->toStdString());
            defaults.set("vdcpSerialPath", path->second);
        } else {
            defaults.remove("vdcpSerialPort");
            defaults.remove("vdcpSerialPath");
        }
        defaults.set("vdcpBaudRate", vdcpBaudRate->titleOfSelectedItem().value_or(QString()).toStdString());
        defaults.set("vdcpDataBits", vdcpDataBits->titleOfSelectedItem().value_or(QString()).toStdString());
        defaults.set("vdcpParity", int64_t(vdcpParity->indexOfSelectedItem()));
        defaults.set("vdcpStopBits", int64_t(vdcpStopBits->indexOfSelectedItem()));
    } else {
        for (const char *key :
             {"vdcpSerialPort", "vdcpSerialPath", "vdcpBaudRate", "vdcpDataBits", "vdcpParity", "vdcpStopBits"})
            defaults.remove(key);
    }

    if (enableGPIIn->boolValue()) {
        zuv::Value::Dictionary keymap{{"2", int64_t(gpiInPlay->text().toLongLong())},
                                      {"device", int64_t(gpiInEBox->boolValue() ? 1 : 0)}};
        if (gpiInEBox->boolValue()) {
            keymap["deviceIP"] = gpiInEBoxIPAddress->text().toStdString();
            keymap["devicePort"] = int64_t(gpiInEBoxPort->text().toLongLong());
        }
        defaults.set("gpiInKeymap", zuv::Value(std::move(keymap)));
    } else {
        defaults.remove("gpiInKeymap");
    }

    defaults.set("defaultMovieNextAction", int64_t(defaultMovieNextAction->indexOfSelectedItem()));
    defaults.set("defaultGraphicNextAction", int64_t(defaultGraphicNextAction->indexOfSelectedItem()));
    writeTimecode(defaults, "holdCueTime", *holdCueTimecode);
    writeTimecode(defaults, "holdPlayTime", *holdPlayTimecode);
    return CommonPreferencesController::saveToDefaults(defaults);
}

void ManagerPreferencesController::enableGPIInClicked(QObject *sender) {
    const auto *box = qobject_cast<ZUVCheckbox *>(sender);
    const bool on = box && box->boolValue();
    gpiInPlay->setEnabled(on);
    if (on) gpiInPlay->setFocus();
    updateGPIInterface();
}

void ManagerPreferencesController::gpiInUsbGpioClicked(QObject *) {
    gpiInEBox->setBoolValue(!gpiInUsbGpio->boolValue());
    updateGPIInterface();
}

void ManagerPreferencesController::gpiInEBoxClicked(QObject *) {
    gpiInUsbGpio->setBoolValue(!gpiInEBox->boolValue());
    updateGPIInterface();
}

void ManagerPreferencesController::enableVDCPClicked(QObject *) {
    for (ZUVPopUpButton *popUp : vdcpGroup()) popUp->setEnabled(enableVDCP->boolValue());
}

void ManagerPreferencesController::updateGPIInterface() {
    const bool on = enableGPIIn->boolValue();
    gpiInUsbGpio->setEnabled(on);
    gpiInEBox->setEnabled(on);
    gpiInEBoxIPAddress->setEnabled(on && gpiInEBox->boolValue());
    gpiInEBoxPort->setEnabled(on && gpiInEBox->boolValue());
}
