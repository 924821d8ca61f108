// What a channel drives or reports besides its video: the event devices of
// its engines, the as-run log, the emergency alert input and the newsroom
// gateway.
#include "apps/Dravik/AutomatorChannelWindowEvents.h"

#include "model/ZUVAsRunLog.h"
#include "server/ZUVAutomatorMOS.h"
#include "server/ZUVAutomatorTrack.h"
#include "server/ZUVEASServer.h"
#include "preview/deviceevents/ZUVEventDeviceSetting.h"
#include "platform/base/ZUVFolders.h"
#include "platform/devices/ZUVSerialPort.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Builds the settings pages for a channel's event devices, as-run log, emergency alerts and
// newsroom gateway, and moves values between their widgets and the selected channel. The build
// methods create the widgets and must run before the update methods, which use them without
// checking. updateEventSettings then shows the selected channel's state, and user input comes back
// through handlers that change the channel and save its configuration. Handlers hang on signals
// sent by user action where Qt has one; the as-run hour and field list need signal blocking while
// they are filled.
AutomatorChannelWindowEvents::AutomatorChannelWindowEvents(AutomatorChannelWindowController &window)
    : window_(window) {}

namespace {

using Setting = ZUVEventDeviceSetting;

// The protocol numbers are ordered: from kProtocolVideohub upward a device has no serial form. A
// new protocol's place in that order therefore decides which transports it gets.
bool serialAllowed(int protocol) {
    return protocol != Setting::kProtocolUsbGpioOut && protocol < Setting::kProtocolVideohub;
}
// kProtocolUsbGpioOut is refused here and in serialAllowed, so it has neither transport and needs
// no connection fields.
bool networkAllowed(int protocol) {
    return protocol != Setting::kProtocolUsbGpioOut;
}
// The upper bound is inclusive: kProtocolLast is itself a valid protocol, as the loop filling the
// protocol pop-up also assumes.
bool networkOnly(int protocol) {
    return protocol >= Setting::kProtocolVideohub && protocol <= Setting::kProtocolLast;
}

// A pop-up whose items carry their tags.
QComboBox *taggedPopup(const char *name, const std::vector<std::pair<QString, int>> &items, int selectedTag) {
    auto *popup = new QComboBox;
    popup->setObjectName(name);
    for (const auto &[title, tag] : items)
        popup->addItem(title, tag);
    // A tag that no item carries makes findData return -1, which leaves the pop-up with no
    // selection.
    popup->setCurrentIndex(popup->findData(selectedTag));
    return popup;
}

int selectedTag(const QComboBox &popup) {
    // With no selection the data is an invalid QVariant and the result is 0, the same as for an
    // item tagged 0.
    return popup.currentData().toInt();
}

} // namespace

// Lists the machine's ports first and then sixteen fixed device paths, which are added without
// checking that they exist. The order matters to callers, because the port pop-up is filled from
// this list and its index is used to look up the path again.
std::vector<std::pair<QString, std::string>> AutomatorChannelWindowEvents::eventSerialPortList(
    const std::vector<std::pair<std::string, std::string>> &machinePorts) {
    std::vector<std::pair<QString, std::string>> ports;
    const auto add = [&ports](const QString &title, const std::string &path) {
        // Titles are the keys: a later entry replaces the path of an earlier one of the same title.
        for (auto &entry : ports)
            if (entry.first == title) return void(entry.second = path);
        ports.emplace_back(title, path);
    };
    for (const auto &[name, path] : machinePorts)
        add(QString::fromStdString(name), path);
    // The ports of serial device servers.
    for (int i = 0; i < 16; ++i) {
        // The path counts in hexadecimal from 0 and the title in decimal from 1: i = 10 gives
        // /dev/ttypa with number 11 in its title.
        const std::string path = QString::asprintf("/dev/ttyp%x", i).toStdString();
        add(QString::asprintf("%s (Moxa %i)", path.c_str(), i + 1), path);
    }
    return ports;
}

// Creates the widgets that the event, as-run and alert methods reach through events_, and the
// alert sheet with them. The returned page has no parent yet; the caller places it.
QWidget *AutomatorChannelWindowEvents::buildEventSettings() {
    EventSettings &e = events_;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *devices = new QGroupBox("Event devices");
    auto *deviceLayout = new QFormLayout(devices);
    e.table = new AutomatorTable(window_);
    e.table->setObjectName("eventTable");
    e.table->addColumn("protocol", "Protocol", 200);
    e.table->addColumn("description", "Device", 200);
    e.table->setMaximumHeight(110);
    deviceLayout->addRow(e.table);
    std::vector<std::pair<QString, int>> protocols;
    // Each item's tag is the protocol number itself, so eventAdd can switch on the selected tag
    // directly.
    for (int protocol = 0; protocol <= Setting::kProtocolLast; ++protocol)
        protocols.emplace_back(QString::fromStdString(Setting::protocolString(protocol)), protocol);
    e.protocol = taggedPopup("eventProtocolButton", protocols, 0);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so selecting
    // an item in code does not reset the port and address.
    connect(e.protocol, &QComboBox::activated, this, [this] { eventProtocolChanged(); });
    deviceLayout->addRow("Protocol", e.protocol);
    e.transport = new QButtonGroup(&window_);
    auto *transports = new QHBoxLayout;
    for (const auto &[title, tag] : {std::pair{"Serial", 0}, std::pair{"Network", 1}}) {
        auto *button = new QRadioButton(title);
        button->setObjectName(tag == 0 ? "eventSerialButton" : "eventNetworkButton");
        // The button ids 0 and 1 are the values kept in eventCommunicationType_, so a clicked id
        // can be stored as it is.
        e.transport->addButton(button, tag);
        transports->addWidget(button);
    }
    connect(e.transport, &QButtonGroup::idClicked, this, [this](int tag) { eventCommunicationTypePressed(tag); });
    deviceLayout->addRow("Transport", transports);
    e.serialPort = new QComboBox;
    e.serialPort->setObjectName("eventSerialPortButton");
    // The ports are read once, when the page is built. serialPorts_ and the pop-up must stay in
    // step, since eventAdd uses the pop-up's index in serialPorts_.
    serialPorts_ = eventSerialPortList(zuv::ZUVSerialPort::availablePorts());
    for (const auto &port : serialPorts_)
        e.serialPort->addItem(port.first);
    deviceLayout->addRow("Port", e.serialPort);
    // For speed, data bits and stop bits the tag is the plain number shown, while parity uses 0, 1
    // and 2. eventAdd hands these tags to the device setting unchanged.
    e.baudRate = taggedPopup("eventBaudRateButton",
                             {{"9600", 9600}, {"19200", 19200}, {"38400", 38400}, {"57600", 57600}, {"115200", 115200}},
                             38400);
    e.dataBits = taggedPopup("eventDataBitsButton", {{"7", 7}, {"8", 8}}, 8);
    e.parity = taggedPopup("eventParityButton", {{"None", 0}, {"Odd", 1}, {"Even", 2}}, 2);
    e.stopBits = taggedPopup("eventStopBitsButton", {{"1", 1}, {"2", 2}}, 1);
    deviceLayout->addRow("Baud rate", e.baudRate);
    deviceLayout->addRow("Data bits", e.dataBits);
    deviceLayout->addRow("Parity", e.parity);
    deviceLayout->addRow("Stop bits", e.stopBits);
    e.address = new QLineEdit;
    e.address->setObjectName("eventIPAddress");
    e.port = new QLineEdit;
    e.port->setObjectName("eventIPPort");
    deviceLayout->addRow("Address", e.address);
    deviceLayout->addRow("Port", e.port);
    e.add = new QPushButton("Add");
    e.add->setObjectName("eventAddButton");
    connect(e.add, &QPushButton::clicked, this, [this] { eventAdd(); });
    deviceLayout->addRow(e.add);
    layout->addWidget(devices);

    auto *asRun = new QGroupBox("As-run log");
    auto *asRunLayout = new QFormLayout(asRun);
    e.asRunFormat = taggedPopup("asRunLogFormat", {{"Plain text", 0}, {"CSV", 1}}, 1);
    // The widget is passed as the sender because asRunLogButtonPressed compares pointers to find
    // which setting changed.
    connect(e.asRunFormat, &QComboBox::activated, this, [this] { asRunLogButtonPressed(events_.asRunFormat); });
    asRunLayout->addRow("Format", e.asRunFormat);
    auto *hour = new QHBoxLayout;
    e.asRunNewFileHour = new QSpinBox;
    e.asRunNewFileHour->setObjectName("asRunLogNewFileHourStepper");
    e.asRunNewFileHour->setRange(0, 23);
    // valueChanged also fires when code sets the value, so updateChannelAsRunLogStatus blocks this
    // spin box while it shows a channel's hour.
    connect(e.asRunNewFileHour, &QSpinBox::valueChanged, this, [this] { asRunLogNewFileHourStepperChangedValue(); });
    e.asRunNewFileHourLabel = new QLabel;
    e.asRunNewFileHourLabel->setObjectName("asRunLogNewFileHourLabel");
    hour->addWidget(e.asRunNewFileHour);
    hour->addWidget(e.asRunNewFileHourLabel);
    asRunLayout->addRow("New file at", hour);
    e.asRunFileOnStart = new QCheckBox("New file on start");
    e.asRunFileOnStart->setObjectName("asRunLogFileOnStart");
    connect(e.asRunFileOnStart, &QCheckBox::clicked, this, [this] { asRunLogButtonPressed(events_.asRunFileOnStart); });
    asRunLayout->addRow(e.asRunFileOnStart);
    e.asRunFields = new QListWidget;
    e.asRunFields->setObjectName("asRunLogFieldsTable");
    e.asRunFields->setMaximumHeight(70);
    // itemChanged fires for changes made in code as well, such as setting a check state while the
    // list is being filled.
    connect(e.asRunFields, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { asRunLogFieldChanged(item); });
    asRunLayout->addRow(e.asRunFields);
    layout->addWidget(asRun);

    auto *eas = new QGroupBox("Emergency alerts");
    auto *easLayout = new QHBoxLayout(eas);
    e.easEnable = new QCheckBox("EAS");
    e.easEnable->setObjectName("easEnableButton");
    connect(e.easEnable, &QCheckBox::clicked, this, [this] { enableEAS(); });
    e.easConfigure = new QPushButton("Configure...");
    e.easConfigure->setObjectName("easConfigureButton");
    connect(e.easConfigure, &QPushButton::clicked, this, [this] { configureEAS(); });
    e.easSimulate = new QPushButton("Simulate...");
    e.easSimulate->setObjectName("easSimulateButton");
    connect(e.easSimulate, &QPushButton::clicked, this, [this] { simulateEAS(); });
    // The element type is spelled out because a check box and push buttons give no common type to
    // deduce.
    for (QWidget *w : std::initializer_list<QWidget *>{e.easEnable, e.easConfigure, e.easSimulate})
        easLayout->addWidget(w);
    layout->addWidget(eas);
    layout->addStretch();
    // The sheet is a dialog owned by the window and not part of this page, but it is made here so
    // that it exists before configureEAS can be reached from the button.
    buildEASPanel();
    return page;
}

void AutomatorChannelWindowEvents::buildEASPanel() {
    EASPanel &p = eas_;
    p.panel = new QDialog(&window_);
    p.panel->setObjectName("easPanel");
    auto *layout = new QVBoxLayout(p.panel);
    auto *form = new QFormLayout;
    p.fxLayer = new QComboBox;
    p.fxLayer->setObjectName("easFXLayer");
    p.audioLayer = new QComboBox;
    p.audioLayer->setObjectName("easAudioLayer");
    p.messagePort = new QSpinBox;
    p.dataPort = new QSpinBox;
    // The range must be set before any value: a QSpinBox stops at 99 by default, so a message port
    // of 4099 would be cut to 99.
    for (QSpinBox *port : {p.messagePort, p.dataPort})
        port->setRange(0, 65535);
    p.verboseLogging = new QCheckBox("Verbose logging");
    p.saveAlerts = new QCheckBox("Save alerts");
    p.dataPath = new QLineEdit;
    p.templateName = new QLineEdit;
    p.masterVolume = new QDoubleSpinBox;
    // A QDoubleSpinBox starts at 0 by default and would turn a negative volume into 0, so the
    // range has to be widened first.
    p.masterVolume->setRange(-96, 24);
    form->addRow("FX layer", p.fxLayer);
    form->addRow("Audio layer", p.audioLayer);
    form->addRow("Message port", p.messagePort);
    form->addRow("Data port", p.dataPort);
    form->addRow(p.verboseLogging);
    form->addRow(p.saveAlerts);
    form->addRow("Data folder", p.dataPath);
    form->addRow("Template", p.templateName);
    form->addRow("Master volume", p.masterVolume);
    layout->addLayout(form);
    window_.addSheetButtons(
        *p.panel, *layout,
        [this](QObject *button) {
            // The dialog's result is set to 1 whichever button called this. What decides is the
            // button's own tag, which goes to easSheetDidEnd; a button without that property would
            // count as 0.
            eas_.panel->setResult(1);
            eas_.panel->hide();
            easSheetDidEnd(button->property("tag").toInt());
        },
        [] {});
}

// Creates the gateway's widgets in mos_. It must run before showMOSSettings or updateMOSStatus,
// and it leaves the start button and status label blank until updateMOSStatus fills them.
QWidget *AutomatorChannelWindowEvents::buildMOSSettings() {
    MOSSettings &m = mos_;
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // The line edit is taken as a reference to the pointer, so the new widget lands in the member
    // of mos_ that was passed.
    const auto field = [&form](QLineEdit *&edit, const char *name, const QString &title) {
        edit = new QLineEdit;
        edit->setObjectName(name);
        form->addRow(title, edit);
    };
    field(m.mosID, "mosID", "MOS ID");
    field(m.mosIP, "mosIP", "MOS address");
    field(m.mosUpperPort, "mosUpperPort", "MOS upper port");
    field(m.mosLowerPort, "mosLowerPort", "MOS lower port");
    field(m.mosPort, "mosPort", "MOS port");
    field(m.ncsID, "ncsID", "NCS ID");
    field(m.ncsHost, "ncsHost", "NCS host");
    field(m.ncsBuddyServerHost, "ncsBuddyServerHost", "NCS buddy host");
    field(m.ncsUpperPort, "ncsUpperPort", "NCS upper port");
    field(m.ncsLowerPort, "ncsLowerPort", "NCS lower port");
    field(m.videoNameTemplate, "mosVideoNameTemplate", "Video name template");
    field(m.cgNameTemplate, "mosCGNameTemplate", "CG name template");
    // The fields must all exist by now, as textFields copies the pointers. editingFinished is not
    // emitted by setText, so showing a channel's values does not save them back.
    for (QLineEdit *edit : m.textFields())
        connect(edit, &QLineEdit::editingFinished, this, [this] { saveMOSSettings(); });
    // The tuples hold addresses of the member pointers, which lets one loop both create the boxes
    // and store them.
    for (auto [box, name, title] : {std::tuple{&m.autoStart, "mosAutoStart", "Start automatically"},
                                    std::tuple{&m.verboseLogging, "mosVerboseLogging", "Verbose logging"},
                                    std::tuple{&m.internalServer, "mosInternalServer", "Internal server"}}) {
        *box = new QCheckBox(title);
        (*box)->setObjectName(name);
        connect(*box, &QCheckBox::clicked, this, [this] { saveMOSSettings(); });
        form->addRow(*box);
    }
    m.reset = new QPushButton("Reset");
    m.reset->setObjectName("mosResetServer");
    connect(m.reset, &QPushButton::clicked, this, [this] {
        // The button only raises a flag on the gateway, and does so only when a channel is
        // selected and has one.
        if (window_.selectedChannel() && window_.selectedChannel()->scripts().mos())
            window_.selectedChannel()->scripts().mos()->setResetServer(true);
    });
    m.startStop = new QPushButton;
    m.startStop->setObjectName("mosStartStop");
    connect(m.startStop, &QPushButton::clicked, this, [this] { mosStartStop(); });
    m.status = new QLabel;
    m.status->setObjectName("mosStatus");
    auto *row = new QHBoxLayout;
    row->addWidget(m.startStop);
    row->addWidget(m.status, 1);
    row->addWidget(m.reset);
    form->addRow(row);
    return page;
}

std::vector<QLineEdit *> AutomatorChannelWindowEvents::MOSSettings::textFields() const {
    // This list drives both the connection to saveMOSSettings and the locking in updateMOSStatus.
    // A line edit left out of it would neither save when edited nor be disabled while the service
    // runs.
    return {mosID, mosIP, mosUpperPort, mosLowerPort, mosPort, ncsID, ncsHost, ncsBuddyServerHost,
            ncsUpperPort, ncsLowerPort, videoNameTemplate, cgNameTemplate};
}

// ---- event devices ----

void AutomatorChannelWindowEvents::eventCommunicationTypePressed(int tag) {
    // The choice is stored first because updateEventPanelWithProtocol reads it to decide which
    // fields to enable.
    eventCommunicationType_ = tag;
    updateEventPanelWithProtocol(selectedTag(*events_.protocol));
}

void AutomatorChannelWindowEvents::eventProtocolChanged() {
    const int protocol = selectedTag(*events_.protocol);
    // These two get a preset port that the panel does not let the user edit, and the transport is
    // switched to network.
    if (protocol == Setting::kProtocolVideohub || protocol == Setting::kProtocolATEM) {
        eventCommunicationType_ = 1;
        events_.port->setText("9990");
    } else if (protocol == Setting::kProtocolAspen) {
        events_.port->setText("10001");
    } else {
        events_.port->clear();
    }
    // The address belonged to the device of the previous protocol, so it is not carried over.
    events_.address->clear();
    // This comes last because it works from the transport chosen above.
    updateEventPanelWithProtocol(protocol);
}

// Brings transport and fields into line with the protocol. A field is enabled only if a channel is
// selected, the user is authorized, the protocol allows the transport and that transport is
// chosen. For kProtocolUsbGpioOut both transports are refused, so the serial and network fields
// are all disabled while Add stays available.
void AutomatorChannelWindowEvents::updateEventPanelWithProtocol(int protocol) {
    EventSettings &e = events_;
    const bool serial = serialAllowed(protocol), network = networkAllowed(protocol);
    // Serial cannot serve a network-only protocol. The switch is kept: going back to a protocol
    // that allows both transports leaves network selected.
    if (networkOnly(protocol) && eventCommunicationType_ == 0) eventCommunicationType_ = 1;
    // Checking the button in code does not emit idClicked, so this does not call back into
    // eventCommunicationTypePressed.
    if (QAbstractButton *button = e.transport->button(eventCommunicationType_)) button->setChecked(true);
    const bool editable = window_.selectedChannel() && window_.authorized();
    e.transport->button(0)->setEnabled(editable && serial);
    e.transport->button(1)->setEnabled(editable && network);
    const bool serialFields = editable && serial && eventCommunicationType_ == 0;
    for (QWidget *w : std::initializer_list<QWidget *>{e.serialPort, e.baudRate, e.dataBits, e.parity, e.stopBits})
        w->setEnabled(serialFields);
    const bool networkFields = editable && network && eventCommunicationType_ == 1;
    e.address->setEnabled(networkFields);
    // The port stays locked for the protocols that eventProtocolChanged gives a preset number,
    // even though their address can be edited.
    e.port->setEnabled(networkFields && protocol != Setting::kProtocolVideohub && protocol != Setting::kProtocolATEM &&
                       protocol != Setting::kProtocolAspen);
    e.protocol->setEnabled(editable);
    e.add->setEnabled(editable);
}

// Makes a device setting from the panel and appends it to the channel's list. Protocols with a
// factory of their own ignore the transport choice; the rest go by eventCommunicationType_.
void AutomatorChannelWindowEvents::eventAdd() {
    if (!window_.selectedChannel()) return;
    const EventSettings &e = events_;
    const int protocol = selectedTag(*e.protocol);
    const std::string address = e.address->text().toStdString();
    // Text that is not a number, or an empty field, becomes port 0.
    const uint32_t port = e.port->text().toUInt();
    Setting::Ptr setting;
    switch (protocol) {
    case Setting::kProtocolUsbGpioOut: setting = Setting::usbGpioPlusDeviceSetting(); break;
    case Setting::kProtocolVideohub: setting = Setting::blackmagicVideohubDeviceSettingWithIPAddress(address, port); break;
    case Setting::kProtocolGpioNetOut: setting = Setting::jlCooperEBoxDeviceSettingWithIPAddress(address, port); break;
    case Setting::kProtocolEvertzQuartz: setting = Setting::evertzRouterDeviceSettingWithIPAddress(address, port); break;
    case Setting::kProtocolKUMO: setting = Setting::ajaKUMODeviceSettingWithIPAddress(address); break;
    case Setting::kProtocolATEM: setting = Setting::blackmagicATEMDeviceSettingWithIPAddress(address); break;
    default:
        // A number outside the known range makes no setting, so nothing is added below.
        if (protocol < 0 || protocol > Setting::kProtocolLast) break;
        if (eventCommunicationType_ == 1) {
            setting = Setting::ethernetDeviceSettingWithProtocol(protocol, address, port);
        } else {
            // The index is -1 when no port is selected. It is checked before the cast, because as
            // a size_t a negative index would become a huge number.
            const int index = e.serialPort->currentIndex();
            if (index < 0 || size_t(index) >= serialPorts_.size()) break;
            setting = Setting::serialPortDeviceSettingWithProtocol(
                protocol, serialPorts_[size_t(index)].first.toStdString(), serialPorts_[size_t(index)].second,
                uint32_t(selectedTag(*e.baudRate)), uint32_t(selectedTag(*e.dataBits)),
                uint32_t(selectedTag(*e.parity)), uint32_t(selectedTag(*e.stopBits)));
        }
    }
    // When no setting was made the channel's list stays untouched, though the table is still
    // reloaded and the configuration saved.
    if (setting) {
        // The list is taken as a copy, extended, and handed back whole through setEvents;
        // appending to the copy alone would not change the channel.
        std::vector<Setting::Ptr> settings = window_.selectedChannel()->events();
        settings.push_back(setting);
        window_.selectedChannel()->setEvents(settings);
    }
    reloadEventTable();
    window_.selectedChannel()->saveConfig();
}

void AutomatorChannelWindowEvents::reloadEventTable() {
    events_.table->reloadData();
}

// ---- the as-run log ----

void AutomatorChannelWindowEvents::updateChannelAsRunLogStatus() {
    EventSettings &e = events_;
    const std::unique_ptr<ZUVAsRunLog> log =
        window_.selectedChannel() ? window_.selectedChannel()->asRunLog() : nullptr;
    // Setting the hour and filling the fields would otherwise run the change handlers, which write
    // to the channel and save it while it is merely being shown.
    const QSignalBlocker quietHour(e.asRunNewFileHour), quietFields(e.asRunFields);
    // Clearing comes before the check for a channel, so that with none selected the previous
    // channel's fields do not remain.
    e.asRunFields->clear();
    for (QWidget *w : std::initializer_list<QWidget *>{e.asRunFormat, e.asRunNewFileHour, e.asRunFileOnStart, e.asRunFields})
        w->setEnabled(window_.selectedChannel() && window_.authorized());
    if (!window_.selectedChannel()) return;
    // A channel without a log is shown the values of a default-constructed one; nothing is stored
    // in the channel by this.
    const ZUVAsRunLog shown = log ? std::move(*log) : ZUVAsRunLog();
    e.asRunNewFileHour->setValue(shown.newFileHour());
    // The hour is padded to two digits: 7 is shown as 07:00.
    e.asRunNewFileHourLabel->setText(QString::asprintf("%02d:00", shown.newFileHour()));
    e.asRunFormat->setCurrentIndex(e.asRunFormat->findData(shown.format()));
    e.asRunFileOnStart->setChecked(shown.includeTimeInFilename());
    // Rows follow the order of the fields. asRunLogFieldChanged uses the row number as an index
    // into allFields(), so the two orders have to agree.
    for (const ZUVAsRunLogField::Ptr &field : shown.fields()) {
        auto *item = new QListWidgetItem(QString::fromStdString(field->title()), e.asRunFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(field->enabled() ? Qt::Checked : Qt::Unchecked);
    }
}

// The channel's as-run log settings changed through their stored form.
void AutomatorChannelWindowEvents::changeAsRunLog(const std::function<void(zuv::XMLNode &)> &change) {
    // Encodes the current log, or a default one if the channel has none, lets the callback alter
    // that element, then builds a new log from it. Settings the callback does not touch are
    // carried through the encoding. A first change therefore also gives the channel its log.
    if (!window_.selectedChannel()) return;
    const std::unique_ptr<ZUVAsRunLog> log = window_.selectedChannel()->asRunLog();
    const zuv::XMLNodePtr element = log ? log->encodeToXML() : ZUVAsRunLog().encodeToXML();
    change(*element);
    window_.selectedChannel()->setAsRunLog(*ZUVAsRunLog::initWithXML(*element));
    window_.selectedChannel()->saveConfig();
}

void AutomatorChannelWindowEvents::asRunLogButtonPressed(QObject *sender) {
    // Each branch reads its widget before the change starts and alters a single attribute. A
    // sender that is neither widget changes nothing.
    if (sender == events_.asRunFormat)
        changeAsRunLog([tag = selectedTag(*events_.asRunFormat)](zuv::XMLNode &element) {
            element.setAttribute("arlFormat", std::to_string(tag));
        });
    else if (sender == events_.asRunFileOnStart)
        changeAsRunLog([on = events_.asRunFileOnStart->isChecked()](zuv::XMLNode &element) {
            element.setAttribute("arlNewFileOnStart", on ? "T" : "F");
        });
}

void AutomatorChannelWindowEvents::asRunLogFieldChanged(QListWidgetItem *item) {
    const int row = events_.asRunFields->row(item);
    const std::vector<ZUVAsRunLogField::Ptr> fields = ZUVAsRunLog::allFields();
    // The row is -1 for an item that is not in the list, and the size check guards the lookup in
    // allFields().
    if (row < 0 || size_t(row) >= fields.size()) return; // a check box in no row
    // Unlike the format and hour, which are attributes, a field's state is a child element named
    // by the field's identifier, holding T or F.
    changeAsRunLog([identifier = fields[size_t(row)]->identifier(), on = item->checkState() == Qt::Checked](
                       zuv::XMLNode &element) { element.replaceSingleChildElementWithName(identifier, on ? "T" : "F"); });
}

void AutomatorChannelWindowEvents::asRunLogNewFileHourStepperChangedValue() {
    changeAsRunLog([hour = events_.asRunNewFileHour->value()](zuv::XMLNode &element) {
        element.setAttribute("arlNewFileHour", std::to_string(hour));
    });
    // The label beside the spin box is separate text and has to be written again. The signal
    // blocking there keeps this from calling itself.
    updateChannelAsRunLogStatus();
}

// ---- emergency alerts ----

void AutomatorChannelWindowEvents::enableEAS() {
    // Ticking the box creates a server with preset values and opens the sheet. The server is not
    // started here: easSheetDidEnd does that once the sheet is confirmed.
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    if (events_.easEnable->isChecked()) {
        // Both kinds of track are required, because the sheet asks for one "g" track and one "a"
        // track to play alerts on.
        if (channel->countOfTracksIfType("a") == 0 || channel->countOfTracksIfType("g") == 0) {
            // setChecked does not emit clicked, so taking the tick back does not run this method
            // again.
            events_.easEnable->setChecked(false);
            window_.showAlertSheet(
                "FX or audio layer missing", "Ok", QString(),
                "To activate EAS the channel requires at least one FX and one audio layer.\n\nPlease "
                "check the channel's layers and re-configure EAS.",
                0, nullptr);
            return;
        }
        // The server is set first, since configureEAS below returns at once without one. Ports
        // 4099 and 4100, the template and the volume are starting values that the sheet can
        // replace.
        channel->eas().setEASServer(
            ZUVEASServer::serverWithMessagePort(4099, 4100, zuv::folders::expandTildeInPath("~/Documents")));
        channel->eas().setEASTemplateName(std::string("EAS.qtz"));
        channel->eas().setEASMasterVolume(0.0);
    } else {
        channel->eas().stopEAS();
    }
    updateEASStatus();
    // Whether to open the sheet is decided by the server's presence and not by the check box.
    if (channel->eas().easServer())
        configureEAS();
    else
        window_.tracksTable().reloadData();
}

void AutomatorChannelWindowEvents::configureEAS() {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    // Loads the sheet from the channel and server each time it opens, so edits from a cancelled
    // sheet do not reappear.
    if (!channel || !channel->eas().easServer()) return;
    EASPanel &p = eas_;
    // The layer lists are rebuilt because the channel's tracks may have changed since the last
    // opening.
    p.fxLayer->clear();
    p.audioLayer->clear();
    for (const ZUVAutomatorTrack::Ptr &track : channel->tracks()) {
        const QString name = QString::fromStdString(track->name());
        // The first letter of the track's identifier decides the list: "g" tracks are offered for
        // effects and "a" tracks for audio.
        if (track->identifier().starts_with("g")) p.fxLayer->addItem(name);
        if (track->identifier().starts_with("a")) p.audioLayer->addItem(name);
    }
    const auto select = [](QComboBox *popup, const ZUVAutomatorTrack::Ptr &track) {
        // With no track assigned, or one whose name is not listed, the first entry is selected.
        // Confirming the sheet then assigns that entry.
        const int index = track ? popup->findText(QString::fromStdString(track->name())) : -1;
        popup->setCurrentIndex(index >= 0 ? index : 0);
    };
    select(p.fxLayer, channel->eas().easFXTrack());
    select(p.audioLayer, channel->eas().easAudioTrack());
    const ZUVEASServer &server = *channel->eas().easServer();
    p.messagePort->setValue(server.messagePort());
    p.dataPort->setValue(server.dataPort());
    p.verboseLogging->setChecked(server.verboseLogging());
    p.saveAlerts->setChecked(server.saveAlerts());
    p.dataPath->setText(QString::fromStdString(server.dataPath()));
    p.templateName->setText(QString::fromStdString(channel->eas().easTemplateName().value_or("")));
    p.masterVolume->setValue(channel->eas().easMasterVolume());
    window_.beginSheet(*p.panel);
}

void AutomatorChannelWindowEvents::easSheetDidEnd(int returnCode) {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    // Any code but 1 discards the edits. The channel and server are looked up afresh because they
    // may have changed while the sheet was open.
    if (returnCode != 1 || !channel || !channel->eas().easServer()) return;
    const EASPanel &p = eas_;
    ZUVEASServer &server = *channel->eas().easServer();
    server.setMessagePort(p.messagePort->value());
    server.setDataPort(p.dataPort->value());
    server.setVerboseLogging(p.verboseLogging->isChecked());
    server.setSaveAlerts(p.saveAlerts->isChecked());
    server.setDataPath(p.dataPath->text().toStdString());
    channel->eas().setEASTemplateName(p.templateName->text().toStdString());
    channel->eas().setEASMasterVolume(p.masterVolume->value());
    // The pop-ups hold names and not tracks, so the chosen names are matched against the channel's
    // tracks again.
    for (const ZUVAutomatorTrack::Ptr &track : channel->tracks()) {
        const QString name = QString::fromStdString(track->name());
        if (name == p.fxLayer->currentText())
            channel->eas().setEASFXTrack(track);
        else if (name == p.audioLayer->currentText())
            channel->eas().setEASAudioTrack(track);
    }
    window_.tracksTable().reloadData();
    updateEASStatus();
    // Starting comes after the ports, folder, template, volume and layers are in place, so that
    // the service begins with the confirmed values.
    channel->eas().startEAS();
}

void AutomatorChannelWindowEvents::simulateEAS() {
    if (!window_.selectedChannel() || !window_.selectedChannel()->eas().easServer()) return;
    QFileDialog panel(&window_);
    // This option is set before the others because Qt asks for it ahead of changes to the dialog's
    // properties.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setWindowTitle("Simulate EAS Alert");
    panel.setLabelText(QFileDialog::Accept, "Simulate");
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter("*.bin");
    // A dialog can be accepted with nothing selected, and front() on an empty list would be
    // undefined, hence the second test.
    if (window_.runPanel(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    window_.selectedChannel()->eas().easServer()->simulateMessageWithFile(
        panel.selectedFiles().front().toStdString());
}

void AutomatorChannelWindowEvents::updateEASStatus() {
    // Authorization counts for enabling the controls but not for the tick, so a user without
    // rights still sees whether a server exists.
    const bool withChannel = window_.authorized() && window_.selectedChannel();
    const bool hasServer = window_.selectedChannel() && window_.selectedChannel()->eas().easServer();
    events_.easEnable->setChecked(hasServer);
    // The box can be used only while there is no server; the other two buttons need one, so they
    // take the opposite condition.
    events_.easEnable->setEnabled(withChannel && !hasServer);
    events_.easConfigure->setEnabled(withChannel && hasServer);
    events_.easSimulate->setEnabled(withChannel && hasServer);
}

// ---- the newsroom gateway ----

void AutomatorChannelWindowEvents::showMOSSettings() {
    // Without a gateway the fields keep their text and just the status is refreshed. Filling them
    // emits neither editingFinished nor clicked, so it does not trigger a save.
    const ZUVAutomatorMOS *mos =
        window_.selectedChannel() ? window_.selectedChannel()->scripts().mos().get() : nullptr;
    const MOSSettings &m = mos_;
    const auto text = [](QLineEdit *edit, const std::string &value) { edit->setText(QString::fromStdString(value)); };
    const auto number = [](QLineEdit *edit, uint32_t value) { edit->setText(QString::number(value)); };
    if (mos) {
        text(m.mosID, mos->mosID());
        text(m.mosIP, mos->mosIP());
        number(m.mosUpperPort, mos->mosUpperPort());
        number(m.mosLowerPort, mos->mosLowerPort());
        number(m.mosPort, mos->mosPort());
        text(m.ncsID, mos->ncsID());
        text(m.ncsHost, mos->ncsHost());
        text(m.ncsBuddyServerHost, mos->ncsBuddyServerHost());
        number(m.ncsUpperPort, mos->ncsUpperPort());
        number(m.ncsLowerPort, mos->ncsLowerPort());
        text(m.videoNameTemplate, mos->videoNameTemplate());
        text(m.cgNameTemplate, mos->cgNameTemplate());
        m.autoStart->setChecked(mos->autoStart());
        m.verboseLogging->setChecked(mos->verboseLogging());
        m.internalServer->setChecked(mos->internalServer());
    }
    updateMOSStatus();
}

void AutomatorChannelWindowEvents::saveMOSSettings() {
    ZUVAutomatorMOS *mos =
        window_.selectedChannel() ? window_.selectedChannel()->scripts().mos().get() : nullptr;
    // With no gateway there is nowhere to store the values, so the edit is dropped.
    if (!mos) return;
    const MOSSettings &m = mos_;
    const auto text = [](const QLineEdit *edit) { return edit->text().toStdString(); };
    // toUInt accepts the text only as a whole: "10541" gives 10541, while "10x" or an empty field
    // gives 0.
    const auto number = [](const QLineEdit *edit) { return edit->text().toUInt(); };
    // Whichever field was edited, all of them are written, so the widgets must already show this
    // channel's values when a save happens.
    mos->setMosID(text(m.mosID));
    mos->setMosIP(text(m.mosIP));
    mos->setMosUpperPort(number(m.mosUpperPort));
    mos->setMosLowerPort(number(m.mosLowerPort));
    mos->setMosPort(number(m.mosPort));
    mos->setNcsID(text(m.ncsID));
    mos->setNcsHost(text(m.ncsHost));
    mos->setNcsBuddyServerHost(text(m.ncsBuddyServerHost));
    mos->setNcsUpperPort(number(m.ncsUpperPort));
    mos->setNcsLowerPort(number(m.ncsLowerPort));
    mos->setVideoNameTemplate(text(m.videoNameTemplate));
    mos->setCgNameTemplate(text(m.cgNameTemplate));
    mos->setAutoStart(m.autoStart->isChecked());
    mos->setVerboseLogging(m.verboseLogging->isChecked());
    mos->setInternalServer(m.internalServer->isChecked());
    window_.selectedChannel()->saveConfig();
}

void AutomatorChannelWindowEvents::mosStartStop() {
    ZUVAutomatorMOS *mos =
        window_.selectedChannel() ? window_.selectedChannel()->scripts().mos().get() : nullptr;
    if (!mos) return;
    // The direction comes from the service's own state and not from the button's caption.
    if (mos->isRunning())
        mos->stop();
    else
        mos->startForChannel(*window_.selectedChannel());
    // The state is read again afterwards, so if starting did not succeed the button still offers
    // Start.
    updateMOSStatus();
}

void AutomatorChannelWindowEvents::updateMOSStatus() {
    const MOSSettings &m = mos_;
    const ZUVAutomatorMOS *mos =
        window_.selectedChannel() ? window_.selectedChannel()->scripts().mos().get() : nullptr;
    const bool running = mos && mos->isRunning();
    // An offline channel locks the controls even for an authorized user.
    const bool editable =
        window_.authorized() && window_.selectedChannel() && !window_.selectedChannel()->isOffline();
    m.status->setText(running ? "The MOS service is running" : "The MOS service is stopped");
    // Connection values cannot be edited while the service runs; it has to be stopped first. The
    // start button and the automatic start option below stay usable in both states.
    for (QLineEdit *edit : m.textFields())
        edit->setEnabled(editable && !running);
    for (QWidget *w : std::initializer_list<QWidget *>{m.verboseLogging, m.reset, m.internalServer})
        w->setEnabled(editable && !running);
    m.startStop->setEnabled(editable);
    m.autoStart->setEnabled(editable);
    const QString image = running ? "StopButton" : "PlayButton";
    m.startStop->setIcon(QIcon(QPixmap::fromImage(AutomatorChannelWindowImages::resourceImage(image))));
    m.startStop->setText(running ? "Stop" : "Start");
    // The icon itself does not tell which picture it was made from, so its name is kept on the
    // button as a property.
    m.startStop->setProperty("imageName", image);
}

void AutomatorChannelWindowEvents::updateEventSettings() {
    // Refreshes both pages for the current selection, and each step copes with there being no
    // channel. The pages from buildEventSettings and buildMOSSettings must both exist, because
    // showMOSSettings uses the gateway's widgets.
    updateEventPanelWithProtocol(selectedTag(*events_.protocol));
    reloadEventTable();
    updateChannelAsRunLogStatus();
    updateEASStatus();
    showMOSSettings();
}
