/*
 * Builds a settings sheet in code, fills its controls from the user defaults and writes them back.
 * The constructor makes the controls without real positions, and layOutSheet then places them,
 * together with the base class's, in rows whose widths come from the measured captions.
 * awakeFromNib loads the stored values and the list of serial ports; saveToDefaults later looks
 * the chosen port name up in that same list, so loading has to come before saving. The click
 * handlers keep dependent controls enabled or disabled to match their check boxes, and loading
 * ends each group by calling them or their shared update.
 */
#include "apps/Astrel/ManagerPreferencesController.h"

#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "model/ZUVProjectPlay.h"
#include "platform/devices/ZUVSerialPort.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVTimecodeField.h"
#include "guikit/ZUVWindow.h"

#include <QDialog>

#include <algorithm>
#include <cmath>

namespace {

// The sheet's grid: margins, the indent of a group's controls under its
// check box, the gap between a caption and its control, between two columns,
// and the steps from row to row and from group to group.
constexpr int kMargin = 20, kIndent = 24, kGap = 8, kColumnGap = 28, kRowHeight = 24, kRowStep = 30,
              kGroupStep = 38, kCheckboxSize = 18, kCaptionHeight = 20, kCaptionDrop = 6;

// The width a caption's text takes on one line, rounded up.
int textWidth(const ZUVTextLabel &label) {
    // The huge bounds keep the text from wrapping, so the result is the width of a single line. A
    // label without text measures as an empty string.
    const QSizeF size = zuv::gui::boundingSizeOfText(label.label().value_or(QString()), QSizeF(1e6, 1e6),
                                                     label.textAttributes().attributes());
    // Rounding up and two spare units keep the last glyph from being cut: a measured 80.3 gives
    // 83.
    return int(std::ceil(size.width())) + 2;
}

// The next actions a graphic cannot take: "Cue Next" and every "Hold" action.
constexpr long long kGraphicDisabledActions[] = {2, 3, 5, 6, 7, 8};

// The strings go into the list as they are, without tr, and keep their order, which matters where
// a menu's index is what gets stored.
QStringList titles(std::initializer_list<const char *> items) {
    QStringList list;
    for (const char *item : items) list << item;
    return list;
}

} // namespace

// An empty lister is replaced by the machine's real ports, so lister_ can be called without a
// check later. The ports are not read here but in awakeFromNib.
ManagerPreferencesController::ManagerPreferencesController(QWidget *parentWindow, SerialPortLister lister)
    : CommonPreferencesController(parentWindow), lister_(std::move(lister)) {
    if (!lister_) lister_ = [] { return zuv::ZUVSerialPort::availablePorts(); };
    // the kit's light captions read only on the skin's panel
    zuv::guikit::paintSheetPanel(*sheet_);
    // Made where the makers put them, then placed together by layOutSheet.
    workbenchDoubleClickAction = addPopUp(tr("Workbench double click:"), 0, 0, 300);
    liveLeftCheckbox = addCheckbox(tr("Live preview on the left"), 0, 0);
    // The string equals the name of the Q_INVOKABLE handler in the header, so renaming one means
    // renaming the other.
    enableVDCP = addCheckbox(tr("VDCP control"), 0, 0, "enableVDCPClicked");
    vdcpSerialPort = addPopUp(tr("Serial port:"), 0, 0, 160);
    vdcpBaudRate = addPopUp(tr("Baud rate:"), 0, 0, 160);
    vdcpDataBits = addPopUp(tr("Data bits:"), 0, 0, 70);
    vdcpParity = addPopUp(tr("Parity:"), 0, 0, 70);
    vdcpStopBits = addPopUp(tr("Stop bits:"), 0, 0, 70);
    enableGPIIn = addCheckbox(tr("GPI input, play on input:"), 0, 0, "enableGPIInClicked");
    // addTextField makes no caption. captionOf would hand this field the label made before it, so
    // layOutSheet positions it with place and not with captioned.
    gpiInPlay = addTextField(0, 0, 60);
    gpiInUsbGpio = addCheckbox(tr("USB GPI box"), 0, 0, "gpiInUsbGpioClicked");
    gpiInEBox = addCheckbox(tr("eBox at"), 0, 0, "gpiInEBoxClicked");
    gpiInEBoxIPAddress = addTextField(0, 0, 140);
    gpiInEBoxPort = addTextField(0, 0, 70);
    defaultMovieNextAction = addPopUp(tr("Movie next action:"), 0, 0, 180);
    defaultGraphicNextAction = addPopUp(tr("Graphic next action:"), 0, 0, 180);
    holdCueTimecode = addTimecodeField(tr("Hold when cueing:"), 0, 0);
    holdPlayTimecode = addTimecodeField(tr("Hold when playing:"), 0, 0);
    videoOnlyKeyboardMapping = addCheckbox(tr("Keyboard mapping for video only"), 0, 0);
    layOutSheet();
}

// Finds a caption by the order of the sheet's children, which is the order they were made in. A
// label made between a pop-up and its caption would be taken instead, and raising or lowering a
// child before the layout changes that order in Qt.
ZUVTextLabel *ManagerPreferencesController::captionOf(const QWidget *control) const {
    // A check box's caption is the label that answers to it; a pop-up's or a
    // field's is the label made just before it.
    const auto *box = qobject_cast<const ZUVCheckbox *>(control);
    ZUVTextLabel *previous = nullptr;
    for (QObject *child : sheet_->children()) {
        auto *label = qobject_cast<ZUVTextLabel *>(child);
        // A check box is matched by the label's delegate, so the order of the children does not
        // matter for it.
        if (box && label && label->delegate() == box) return label;
        // This is null when no label comes before the control.
        if (!box && child == control) return previous;
        if (label) previous = label;
    }
    return nullptr;
}

// The lambdas share y, the top of the current row, and right, the furthest edge used so far. Each
// call places something in the row at y, and the steps between them move y down. Every control has
// to exist already, as most are used without a null check.
void ManagerPreferencesController::layOutSheet() {
    int y = kMargin, right = 0;
    auto place = [&](QWidget *widget, int x, int width, int height) {
        // Centres the widget in the 24 high row: a check box 18 high starts 3 below the row's top.
        widget->setGeometry(x, y + (kRowHeight - height) / 2, width, height);
        right = std::max(right, x + width);
        return x + width;
    };
    // A caption draws its text from its top: set a little below the row's
    // middle, its line stands level with the control beside it.
    auto placeCaption = [&](ZUVTextLabel *caption, int x, int width) {
        caption->setGeometry(x, y + kCaptionDrop, width, kCaptionHeight);
        right = std::max(right, x + width);
        return x + width;
    };
    // A caption of the width and its control; where the next column may start.
    auto captioned = [&](QWidget *control, int x, int captionWidth, int width) {
        if (ZUVTextLabel *caption = captionOf(control)) placeCaption(caption, x, captionWidth);
        // With x 20, a caption 100 wide and a control 160 wide, the control starts at 128 and ends
        // at 288, and the next column may start at 316. A control without a caption still keeps
        // the caption's space, so columns stay aligned.
        return place(control, x + captionWidth + kGap, width, control->height()) + kColumnGap;
    };
    // A check box and its caption, as wide as its text; where a control beside it may start.
    auto checkbox = [&](ZUVCheckbox *box, int x) {
        place(box, x, kCheckboxSize, kCheckboxSize);
        ZUVTextLabel *caption = captionOf(box);
        // The caption starts 22 right of the box's left edge. For a box at 20 with text 100 wide
        // it runs from 42 to 142, and a control beside it may start at 150.
        return caption ? placeCaption(caption, x + kCheckboxSize + 4, textWidth(*caption)) + kGap : x;
    };
    // Gives the controls of one column a common caption width, so that their left edges line up.
    // Controls without a caption do not count.
    auto widest = [&](std::initializer_list<const QWidget *> controls) {
        int width = 0;
        for (const QWidget *control : controls)
            if (const ZUVTextLabel *caption = captionOf(control))
                width = std::max(width, textWidth(*caption));
        return width;
    };
    // These four rows stand in different groups but share one caption width, so their pop-ups
    // start at the same x down the whole sheet.
    const int captions = widest(
        {livePreviewDevice, workbenchDoubleClickAction, defaultMovieNextAction, defaultGraphicNextAction});
    const int group = kMargin + kIndent;

    captioned(livePreviewDevice, kMargin, captions, 300);
    y += kGroupStep;
    checkbox(thumbnailsFolderCheckbox, kMargin);
    y += kRowStep;
    // the folder and its Browse button span the sheet: placed once its width is known
    const int folderRow = y;
    y += kGroupStep;
    place(defaultInPointField, checkbox(defaultInPointCheckbox, kMargin), 120, defaultInPointField->height());
    y += kGroupStep;
    checkbox(libraryTooltips, kMargin);
    y += kRowStep;
    checkbox(allNamesInTimeline, kMargin);
    y += kGroupStep;

    captioned(workbenchDoubleClickAction, kMargin, captions, 300);
    y += kGroupStep;
    checkbox(liveLeftCheckbox, kMargin);
    y += kGroupStep;
    checkbox(enableVDCP, kMargin);
    y += kRowStep;
    const int vdcpLeft = widest({vdcpSerialPort, vdcpBaudRate, vdcpStopBits});
    const int vdcpRight = widest({vdcpDataBits, vdcpParity});
    // The second column's start is taken from this row and reused in the next. That works because
    // the baud rate pop-up has the same caption width and the same 160 as the serial port pop-up.
    const int secondColumn = captioned(vdcpSerialPort, group, vdcpLeft, 160);
    captioned(vdcpDataBits, secondColumn, vdcpRight, 70);
    y += kRowStep;
    captioned(vdcpBaudRate, group, vdcpLeft, 160);
    captioned(vdcpParity, secondColumn, vdcpRight, 70);
    y += kRowStep;
    captioned(vdcpStopBits, group, vdcpLeft, 70);
    y += kGroupStep;
    place(gpiInPlay, checkbox(enableGPIIn, kMargin), 60, gpiInPlay->height());
    y += kRowStep;
    // checkbox already adds the small gap to its result, so it is taken off again to leave exactly
    // the column gap: a caption ending at 150 returns 158, and the eBox starts at 178.
    const int eBox = checkbox(gpiInEBox, checkbox(gpiInUsbGpio, group) + kColumnGap - kGap);
    const int port = place(gpiInEBoxIPAddress, eBox, 140, gpiInEBoxIPAddress->height()) + kGap;
    place(gpiInEBoxPort, port, 70, gpiInEBoxPort->height());
    y += kGroupStep;
    // Both next action pop-ups are 180 wide behind the same caption width, so this start also
    // serves the hold time in the following row.
    const int holdColumn = captioned(defaultMovieNextAction, kMargin, captions, 180);
    const int holds = widest({holdCueTimecode, holdPlayTimecode});
    captioned(holdCueTimecode, holdColumn, holds, 120);
    y += kRowStep;
    captioned(defaultGraphicNextAction, kMargin, captions, 180);
    captioned(holdPlayTimecode, holdColumn, holds, 120);
    y += kGroupStep;
    checkbox(videoOnlyKeyboardMapping, kMargin);
    y += kGroupStep + 8;

    // The final width is known only after the rows above have pushed right outwards. The sheet
    // grows when they need it but never becomes narrower than it already was.
    const int width = std::max(sheet_->width(), right + kMargin);
    const int bottomRow = y;
    // place reads y, so y goes back to the folder row for two widgets and is restored to bottomRow
    // before the buttons are placed.
    y = folderRow;
    thumbnailsFolderBrowseButton->sizeToFit();
    const int browseWidth = std::max(100, thumbnailsFolderBrowseButton->width());
    // a long path stays on one line, shortened in its middle
    thumbnailsFolderLabel->setAlignment(0);
    thumbnailsFolderLabel->setLineBreak(5);
    // The label takes what the button leaves. In a sheet 600 wide with a button of 100, it runs
    // from 44 for 428 units to 472, and the button starts at 480 and ends at the right margin.
    place(thumbnailsFolderLabel, group, width - kMargin - browseWidth - kGap - group, kCaptionHeight);
    place(thumbnailsFolderBrowseButton, width - kMargin - browseWidth, browseWidth, kRowHeight);
    y = bottomRow;

    // The sheet's own buttons along the bottom: Reset on the left, OK in the
    // bottom right corner and Cancel before it.
    auto button = [&](const char *action) -> ZUVButton * {
        // Buttons are recognised by their action and not by their title, so translated titles do
        // not matter. Only direct children of the sheet are searched, and a button that is not
        // found is simply left out of the row.
        for (ZUVButton *each : sheet_->findChildren<ZUVButton *>(Qt::FindDirectChildrenOnly))
            if (each->action() == action) {
                each->sizeToFit();
                each->resize(std::max(90, each->width()), kRowHeight);
                return each;
            }
        return nullptr;
    };
    if (ZUVButton *reset = button("resetDialogWarnings")) place(reset, kMargin, reset->width(), kRowHeight);
    // Works from right to left, with x as the right edge still free. In a sheet 600 wide with
    // buttons of 90, "confirm" starts at 490 and "cancel" at 388, 12 apart.
    int x = width - kMargin;
    for (const char *action : {"confirm", "cancel"})
        if (ZUVButton *each = button(action)) {
            x -= each->width();
            place(each, x, each->width(), kRowHeight);
            x -= 12;
        }
    sheet_->resize(width, y + kRowHeight + kMargin);
}

// The sheet is the field's Qt parent and deletes it. The constructor passes zero for x and y,
// since layOutSheet sets the final place.
ZUVTextField *ManagerPreferencesController::addTextField(int x, int y, int width) {
    auto *field = new ZUVTextField(sheet_);
    field->setGeometry(x, y, width, 22);
    return field;
}

// Reads the member pointers at each call, so it is usable only once the constructor has made the
// five pop-ups.
std::vector<ZUVPopUpButton *> ManagerPreferencesController::vdcpGroup() const {
    return {vdcpSerialPort, vdcpBaudRate, vdcpDataBits, vdcpParity, vdcpStopBits};
}

// Loads the sheet from the standard defaults after the base class has had its turn. Menus are
// emptied before they are filled, so a second call does not double their items.
void ManagerPreferencesController::awakeFromNib() {
    CommonPreferencesController::awakeFromNib();
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    workbenchDoubleClickAction->removeAllItems();
    workbenchDoubleClickAction->addItemsWithTitles(
        titles({"Do nothing", "Load item", "Load and cue item", "Load and play item"}));
    // The stored value is the menu index, so the order of the titles above is part of the saved
    // format: inserting one in the middle would change what older settings mean.
    workbenchDoubleClickAction->selectItemAtIndex(defaults.integer("workbenchDoubleClickAction"));
    liveLeftCheckbox->setBoolValue(defaults.boolean("livePreviewLeft"));
    enableVDCP->setBoolValue(defaults.boolean("enableVDCP"));

    // The ports are asked for anew on each call. The map must hold the same names as the menu,
    // because saveToDefaults finds the device path by the selected title.
    serialPorts_.clear();
    QStringList ports;
    for (const auto &[name, path] : lister_()) {
        // The check has to come before the assignment below, which creates the key. Two ports
        // named "A" give one menu title, and the second one's path.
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
    // The stored link settings are read only while VDCP is on, matching saveToDefaults, which
    // removes them when it is off.
    if (enableVDCP->boolValue()) {
        vdcpSerialPort->selectItemWithTitle(QString::fromStdString(defaults.string("vdcpSerialPort")));
        // The rate is saved as the title's text, read back as a number and formatted into a title
        // again, so 9600 looks for the item "9600".
        vdcpBaudRate->selectItemWithTitle(QString::asprintf("%i", int(defaults.integer("vdcpBaudRate"))));
        vdcpDataBits->selectItemWithTitle(QString::asprintf("%i", int(defaults.integer("vdcpDataBits"))));
        // a stored index outside the items keeps the first
        const auto selectIndex = [](ZUVPopUpButton *popUp, int64_t index) {
            if (index >= 0 && index < int64_t(popUp->items()->size())) popUp->selectItemAtIndex(index);
        };
        selectIndex(vdcpParity, defaults.integer("vdcpParity"));
        selectIndex(vdcpStopBits, defaults.integer("vdcpStopBits"));
    }
    // Called directly so that the pop-ups' enabled state follows the value just loaded.
    enableVDCPClicked(enableVDCP);

    // No separate flag is stored for GPI input: the presence of a dictionary under this key is
    // what turns it on.
    const std::optional<zuv::Value> keymap = defaults.object("gpiInKeymap");
    enableGPIIn->setBoolValue(keymap && keymap->dictionary());
    if (enableGPIIn->boolValue()) {
        const zuv::Value *input = keymap->find("2"), *device = keymap->find("device");
        gpiInPlay->setText(QString::number(input ? input->toInteger() : 0));
        // Only a device of 1 means the eBox. Any other value, or none, selects the USB box, so
        // exactly one of the two check boxes is on.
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
        // With GPI input off the USB box is preselected, which gives the pair a valid state for
        // when the input is switched on.
        gpiInUsbGpio->setBoolValue(true);
        gpiInEBox->setBoolValue(false);
        gpiInPlay->setEnabled(false);
    }
    // Has to follow both branches, since it derives the enabled states from the check boxes they
    // set.
    updateGPIInterface();

    QStringList actions;
    // The position of a name in this list is the action's stored number, for both pop-ups and for
    // the defaults written on saving.
    for (const std::string &name : ZUVProjectPlay::nextActionNames()) actions << QString::fromStdString(name);
    for (ZUVPopUpButton *popUp : {defaultMovieNextAction, defaultGraphicNextAction}) {
        popUp->removeAllItems();
        popUp->addItemsWithTitles(actions);
    }
    // The items must exist before they can be disabled, and the check of the stored graphic action
    // below reads this same enabled state.
    for (long long index : kGraphicDisabledActions) defaultGraphicNextAction->setEnabledForItemAtIndex(false, index);
    defaultMovieNextAction->selectItemAtIndex(defaults.integer("defaultMovieNextAction"));
    // a stored action a graphic cannot take falls back to "None"
    const int64_t graphic = defaults.integer("defaultGraphicNextAction");
    // The range is tested before the item is read, so a stored index outside the menu cannot index
    // the items. A stored 3 is in the disabled list and becomes 0.
    const bool allowed = graphic >= 0 && graphic < int64_t(actions.size()) && (*defaultGraphicNextAction->items())[size_t(graphic)]->enabled();
    defaultGraphicNextAction->selectItemAtIndex(allowed ? graphic : 0);

    showTimecode(*holdCueTimecode, defaults.string("holdCueTime"));
    showTimecode(*holdPlayTimecode, defaults.string("holdPlayTime"));
    videoOnlyKeyboardMapping->setBoolValue(defaults.boolean("videoOnlyKeyboardMapping"));
}

// Writes this class's settings first and then the base class's, whose result is returned. The
// settings written here stay in the defaults object whatever that result is.
bool ManagerPreferencesController::saveToDefaults(zuv::UserDefaults &defaults) {
    defaults.set("workbenchDoubleClickAction", int64_t(workbenchDoubleClickAction->indexOfSelectedItem()));
    defaults.set("livePreviewLeft", liveLeftCheckbox->boolValue());
    defaults.set("enableVDCP", enableVDCP->boolValue());
    defaults.set("videoOnlyKeyboardMapping", videoOnlyKeyboardMapping->boolValue());

    if (enableVDCP->boolValue()) {
        const std::optional<QString> port = vdcpSerialPort->titleOfSelectedItem();
        // The name is looked up in the ports gathered when the sheet was loaded, not in a fresh
        // list. No selection and an unknown name both lead to the removal below.
        const auto path = port ? serialPorts_.find(port->toStdString()) : serialPorts_.end();
        // without a port both keys go, as a nil value removes a key
        if (port && path != serialPorts_.end()) {
            // The name is what awakeFromNib selects again in the menu; the path is the device that
            // belonged to it at the time of saving.
            defaults.set("vdcpSerialPort", port->toStdString());
            defaults.set("vdcpSerialPath", path->second);
        } else {
            defaults.remove("vdcpSerialPort");
            defaults.remove("vdcpSerialPath");
        }
        // Rate and data bits are saved as the title's text, parity and stop bits as menu indexes:
        // "Even" is saved as 1. awakeFromNib reads each in the matching way, so the two have to
        // change together.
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
        // Text that is not a whole number, an empty field included, is saved as 0.
        zuv::Value::Dictionary keymap{{"2", int64_t(gpiInPlay->text().toLongLong())},
                                      {"device", int64_t(gpiInEBox->boolValue() ? 1 : 0)}};
        // Address and port are stored only for the eBox, so saving with the USB box selected drops
        // any earlier ones.
        if (gpiInEBox->boolValue()) {
            keymap["deviceIP"] = gpiInEBoxIPAddress->text().toStdString();
            keymap["devicePort"] = int64_t(gpiInEBoxPort->text().toLongLong());
        }
        defaults.set("gpiInKeymap", zuv::Value(std::move(keymap)));
    } else {
        // Removing the key is how "off" is stored, as loading tests only for its presence.
        defaults.remove("gpiInKeymap");
    }

    defaults.set("defaultMovieNextAction", int64_t(defaultMovieNextAction->indexOfSelectedItem()));
    defaults.set("defaultGraphicNextAction", int64_t(defaultGraphicNextAction->indexOfSelectedItem()));
    writeTimecode(defaults, "holdCueTime", *holdCueTimecode);
    writeTimecode(defaults, "holdPlayTime", *holdPlayTimecode);
    return CommonPreferencesController::saveToDefaults(defaults);
}

// The text field follows the sender, and a sender that is not a check box counts as off. The
// remaining GPI controls follow enableGPIIn itself through updateGPIInterface.
void ManagerPreferencesController::enableGPIInClicked(QObject *sender) {
    const auto *box = qobject_cast<ZUVCheckbox *>(sender);
    const bool on = box && box->boolValue();
    gpiInPlay->setEnabled(on);
    // The focus comes after enabling, because Qt gives no focus to a disabled widget.
    if (on) gpiInPlay->setFocus();
    updateGPIInterface();
}

// Together with gpiInEBoxClicked this makes the two check boxes act as a pair of radio buttons:
// unticking one ticks the other, so one is always on after a click.
void ManagerPreferencesController::gpiInUsbGpioClicked(QObject *) {
    gpiInEBox->setBoolValue(!gpiInUsbGpio->boolValue());
    updateGPIInterface();
}

void ManagerPreferencesController::gpiInEBoxClicked(QObject *) {
    gpiInUsbGpio->setBoolValue(!gpiInEBox->boolValue());
    updateGPIInterface();
}

// The sender is not used, so awakeFromNib can call this as well as a click can.
void ManagerPreferencesController::enableVDCPClicked(QObject *) {
    for (ZUVPopUpButton *popUp : vdcpGroup()) popUp->setEnabled(enableVDCP->boolValue());
}

// Address and port need both GPI input and the eBox to be on. gpiInPlay is left out here:
// awakeFromNib and enableGPIInClicked set it themselves.
void ManagerPreferencesController::updateGPIInterface() {
    const bool on = enableGPIIn->boolValue();
    gpiInUsbGpio->setEnabled(on);
    gpiInEBox->setEnabled(on);
    gpiInEBoxIPAddress->setEnabled(on && gpiInEBox->boolValue());
    gpiInEBoxPort->setEnabled(on && gpiInEBox->boolValue());
}
