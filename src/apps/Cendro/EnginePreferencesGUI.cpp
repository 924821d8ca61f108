/*
 * Shows the engine's stored preferences in a form, locks the controls behind an authorization and
 * writes them back. commonInitialize fills the controls from the defaults and starts a thread that
 * asks for MIDI devices; showMIDIDevices receives the answer on the main thread. updatingControl_
 * is true while code fills the controls, so that their change signals do not count as edits and
 * raise the restart warning. On closing, willClose has to run before synchronize: it waits for the
 * device list, and without a selected device synchronize would remove the stored one.
 */
#include "apps/Cendro/EnginePreferencesGUI.h"

#include "platform/media/ZUVAudioDevice.h"
#include "platform/base/ZUVAuthorization.h"
#include "platform/base/ZUVFolders.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "platform/base/ZUVUserDefaults.h"
#include "engine/ZUVVideoOutputComponent.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

const char *const kLockedText = "Click the lock to make changes.";
const char *const kUnlockedText = "Click the lock to prevent further changes.";

// The 'gdvc' and 'gdvn' block: the count or index in the word after the
// header, the device name (made by the plug-in with malloc) after it.
#pragma pack(push, 1)
struct MIDIDeviceBlock {
    uint32_t stamp = 0;
    void *caller = nullptr;
    uint32_t value = 0;
    char *name = nullptr;
};
#pragma pack(pop)
// With 8-byte pointers the packed block is 4 + 8 + 4 + 8 = 24 bytes, so the header must be the 12
// bytes of stamp and caller. Padding or a new member would move value and name away from where the
// plug-in reads and writes them.
static_assert(sizeof(MIDIDeviceBlock) == ZUVPLUGIN_PARAMS_HEADER_SIZE + 12);

std::string homeDocuments() {
    // Without HOME the result is "/Documents"; building a string from the null pointer would be
    // undefined.
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/Documents";
}

} // namespace

// Asks the plug-in for the number of devices, then for each name by index. Any failure shortens
// the list and is not reported: no instance or no count gives an empty one, a failed name just
// skips its index. commonInitialize runs this on its query thread.
std::vector<std::string> EnginePreferencesGUI::midiDevicesOfPlugIn() {
    std::vector<std::string> devices;
    ZUVPlugInEntry *instance = nullptr;
    if (ZUV_FAILED(ZUVPlugInEngine_createPlugInInstanceByName(&g_plugin_engine, "MIDI", &instance)) || !instance)
        return devices;
    MIDIDeviceBlock count;
    if (!ZUV_FAILED(ZUVPlugInEngine_callPlugInSelector(&g_plugin_engine, instance, ZUV_FOURCC('g', 'd', 'v', 'c'),
                                                       reinterpret_cast<ZUVPlugInParams *>(&count)))) {
        for (uint32_t index = 0; index < count.value; ++index) {
            // A new block for each index, so name is null again before the plug-in fills it and no
            // earlier pointer is freed twice.
            MIDIDeviceBlock name;
            name.value = index;
            if (ZUV_FAILED(ZUVPlugInEngine_callPlugInSelector(&g_plugin_engine, instance, ZUV_FOURCC('g', 'd', 'v', 'n'),
                                                              reinterpret_cast<ZUVPlugInParams *>(&name))))
                continue;
            if (name.name) devices.emplace_back(name.name);
            // The string has been copied into devices by now. free accepts null, so a call that
            // succeeded without a name needs no case of its own.
            std::free(name.name);
        }
    }
    ZUVPlugInEngine_freePlugInInstance(&g_plugin_engine, instance);
    return devices;
}

EnginePreferencesGUI::EnginePreferencesGUI(zuv::UserDefaults &defaults, QWidget *parent)
    : QWidget(parent), userDefaults_(defaults) {
    // The lookups are held in members and called later, on a click or in commonInitialize, so a
    // replacement assigned before then takes effect.
    authorize = [] { return ZUVAuthorization::obtainAdministratorRight(); };
    outputCards = [] {
        std::vector<std::string> names;
        zuv::devices::ComponentDescription match;
        match.componentType = zuv::devices::kOutputDeviceType;
        match.componentFlagsMask = 1;
        for (const auto &device : zuv::devices::OutputDevice::find(match)) {
            // Tested twice: the device before a component is built from it, and the built
            // component before its name is used.
            if (!ZUVVideoOutputComponent::isValidComponent(*device)) continue;
            auto component = ZUVVideoOutputComponent::initWithComponent(device);
            if (component->valid()) names.push_back(component->name());
        }
        return names;
    };
    audioInputs = [] {
        std::vector<std::string> names;
        // Devices without input channels cannot deliver a timecode signal. The order of this list
        // decides the index each input gets in commonInitialize.
        for (const auto &device : ZUVAudioDevice::audioDevices())
            if (device->inputChannels() > 0) names.push_back(device->name());
        return names;
    };
    midiDevices = midiDevicesOfPlugIn;

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    tcpPort_ = new QLineEdit;
    tcpPort_->setValidator(new QIntValidator(1, 65535, tcpPort_));
    form->addRow(QStringLiteral("Control port:"), tcpPort_);
    referenceTimecodeButton_ = new QComboBox;
    form->addRow(QStringLiteral("Reference timecode:"), referenceTimecodeButton_);
    broadcastMIDIButton_ = new QComboBox;
    broadcastMIDIButton_->addItems({QStringLiteral("Off"), QStringLiteral("MIDI Timecode")});
    form->addRow(QStringLiteral("MIDI timecode output:"), broadcastMIDIButton_);
    broadcastMIDIDevice_ = new QComboBox;
    form->addRow(QStringLiteral("MIDI device:"), broadcastMIDIDevice_);
    runLogPathControl_ = new ZUVPathControl;
    form->addRow(QStringLiteral("As-run log folder:"), runLogPathControl_);
    auto *warning = new QHBoxLayout;
    restartWarningImage_ = new QLabel;
    restartWarningImage_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    // commonInitialize puts appName_ in place of %APP%, so the name has to be set before that
    // call.
    restartWarningLabel_ = new QLabel(QStringLiteral("%APP% must be restarted for the changes to take effect."));
    warning->addWidget(restartWarningImage_);
    warning->addWidget(restartWarningLabel_, 1);
    layout->addLayout(warning);
    restartWarningImage_->hide();
    restartWarningLabel_->hide();
    lockButton_ = new QPushButton(QString::fromUtf8(kLockedText));
    layout->addWidget(lockButton_);
    // While authorized, a click locks again without asking. Otherwise authorize() has to agree,
    // and with no function set the controls stay locked.
    connect(lockButton_, &QPushButton::clicked, this, [this] {
        if (authorized_) authorizationViewDidDeauthorize();
        else if (authorize && authorize()) authorizationViewDidAuthorize();
    });
    connect(broadcastMIDIButton_, &QComboBox::currentIndexChanged, this, [this] {
        if (!updatingControl_) broadcastMIDIModeChanged();
    });
    auto changed = [this] {
        if (!updatingControl_) showRestartWarning();
    };
    // textEdited fires for typing only, not for setText, while currentIndexChanged also fires when
    // code changes the selection. The combo boxes therefore depend on the updatingControl_ test.
    connect(tcpPort_, &QLineEdit::textEdited, this, changed);
    connect(referenceTimecodeButton_, &QComboBox::currentIndexChanged, this, changed);
    connect(broadcastMIDIDevice_, &QComboBox::currentIndexChanged, this, changed);
    runLogPathControl_->pathCell().setAction([changed](const std::optional<std::string> &) { changed(); });
}

EnginePreferencesGUI::~EnginePreferencesGUI() {
    // The thread uses this object, and destroying a std::thread that is still joinable ends the
    // program.
    if (midiQuery_.joinable()) midiQuery_.join();
}

void EnginePreferencesGUI::commonInitialize() {
    updatingControl_ = true;
    restartWarningLabel_->setText(restartWarningLabel_->text().replace(QStringLiteral("%APP%"), QString::fromStdString(appName_)));
    timecodeDevices_.clear();
    referenceTimecodeButton_->clear();
    // Entry 0 has to stay first, because type 0 selects it by index. The combo box items are added
    // in the same order, so an item's index is also its index in timecodeDevices_.
    timecodeDevices_.push_back({0, 0, "None (Computer Clock)"});
    for (const std::string &card : outputCards())
        if (card.find("AJA") != std::string::npos) timecodeDevices_.push_back({2, 0, "LTC @ " + card});
    // Numbers the audio inputs apart from the cards: one AJA card and two inputs give the clock at
    // 0, the card at 1, and the inputs at 2 and 3 with indices 0 and 1.
    int32_t index = 0;
    for (const std::string &input : audioInputs()) timecodeDevices_.push_back({1, index++, "LTC Audio @ " + input});
    for (const auto &device : timecodeDevices_) referenceTimecodeButton_->addItem(QString::fromStdString(device.title));

    const int64_t type = userDefaults_.integer("referenceTimecodeType");
    // -1 leaves the box without a selection. That is the result for an unknown type and for a
    // stored device that is not connected now.
    int selected = type == 0 ? 0 : -1;
    if (type == 1 || type == 2) {
        // Devices are matched by the full title, prefix included, as synchronize stores it.
        // Changing "LTC @ " or "LTC Audio @ " would lose the choices already saved.
        const std::string title = userDefaults_.string(type == 2 ? "referenceLTCAJADevice" : "referenceLTCAudioDevice");
        for (size_t i = 0; i < timecodeDevices_.size(); ++i)
            if (timecodeDevices_[i].title == title) selected = int(i);
    }
    referenceTimecodeButton_->setCurrentIndex(selected);

    const int64_t port = userDefaults_.integer("tcpPort");
    // A stored 0 stands for no choice and shows kDefaultPort.
    tcpPort_->setText(QString::number(port ? port : kDefaultPort));
    const std::string folder = userDefaults_.string("arlFolderPath");
    runLogPathControl_->setPath(std::filesystem::path(folder.empty() ? homeDocuments() : folder));
    // The action is taken off while the URL is set and put back after it, so loading the folder
    // cannot pass for an edit.
    runLogPathControl_->pathCell().setAction(nullptr);
    runLogPathControl_->setURL(folder.empty() ? homeDocuments() : folder);
    runLogPathControl_->pathCell().setAction([this](const std::optional<std::string> &) {
        if (!updatingControl_) showRestartWarning();
    });
    // Limits the stored mode to the items there are: with two items, 5 selects 1 and -3 selects 0.
    broadcastMIDIButton_->setCurrentIndex(int(std::clamp<int64_t>(userDefaults_.integer("broadcastMIDITimecode"), 0,
                                                                  broadcastMIDIButton_->count() - 1)));
    broadcastMIDIDevice_->clear();
    updatingControl_ = false;

    // The devices are asked on a thread of their own; the main thread shows them.
    checkingMidi_ = true;
    // The query is copied into the thread, so a later change of midiDevices does not touch it. An
    // earlier thread must have been joined by now, since assigning over a joinable std::thread
    // ends the program. The result goes back as a queued call because widgets belong to the main
    // thread.
    midiQuery_ = std::thread([this, query = midiDevices] {
        std::vector<std::string> devices = query ? query() : std::vector<std::string>();
        QMetaObject::invokeMethod(this, [this, devices] { showMIDIDevices(devices); }, Qt::QueuedConnection);
    });
}

void EnginePreferencesGUI::showMIDIDevices(const std::vector<std::string> &devices) {
    updatingControl_ = true;
    broadcastMIDIDevice_->clear();
    for (const std::string &device : devices) broadcastMIDIDevice_->addItem(QString::fromStdString(device));
    // The stored device, else the first one: with none selected the mode
    // could never be chosen, and with the mode off no device could be.
    const int stored = broadcastMIDIDevice_->findText(QString::fromStdString(userDefaults_.string("broadcastMIDIDevice")));
    // A stored device that is gone gives -1 and is replaced by item 0; with an empty list the -1
    // stays, and setAuthorized then keeps the mode disabled.
    broadcastMIDIDevice_->setCurrentIndex(stored >= 0 || devices.empty() ? stored : 0);
    updatingControl_ = false;
    // Run again with the same value because the mode control depends on a device being selected,
    // which has only now been decided.
    setAuthorized(authorized_);
    checkingMidi_ = false;
}

void EnginePreferencesGUI::willClose() {
    if (midiQuery_.joinable()) midiQuery_.join();
    // The thread has finished, but its queued call may still be waiting for the event loop.
    // Delivering it here runs showMIDIDevices at once, so the controls hold their final selection
    // when this returns.
    if (checkingMidi_) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void EnginePreferencesGUI::setAuthorized(bool authorized) {
    authorized_ = authorized;
    lockButton_->setText(QString::fromUtf8(authorized ? kUnlockedText : kLockedText));
    tcpPort_->setEnabled(authorized);
    runLogPathControl_->setEnabled(authorized);
    referenceTimecodeButton_->setEnabled(authorized);
    // The two MIDI controls depend on each other: the mode needs a selected device, and the device
    // needs a mode other than "Off" at index 0. Until the query has answered there is no device,
    // so the mode stays disabled even when authorized.
    broadcastMIDIButton_->setEnabled(authorized && broadcastMIDIDevice_->currentIndex() >= 0);
    broadcastMIDIDevice_->setEnabled(authorized && broadcastMIDIButton_->currentIndex() != 0);
}

void EnginePreferencesGUI::broadcastMIDIModeChanged() {
    broadcastMIDIDevice_->setEnabled(authorized_ && broadcastMIDIButton_->currentIndex() != 0);
    showRestartWarning();
}

void EnginePreferencesGUI::showRestartWarning() {
    // Without requiresRestart_ an edit neither shows the warning nor sets needsRestart_.
    if (!requiresRestart_) return;
    restartWarningImage_->show();
    restartWarningLabel_->show();
    needsRestart_ = true;
}

void EnginePreferencesGUI::synchronize() {
    userDefaults_.set("arlFolderPath", runLogPathControl_->url().value_or(""));
    // An empty field converts to 0, which commonInitialize turns back into kDefaultPort.
    userDefaults_.set("tcpPort", int64_t(tcpPort_->text().toInt()));
    const int mode = broadcastMIDIButton_->currentIndex();
    const int device = broadcastMIDIDevice_->currentIndex();
    // Mode and device are stored together or not at all: "Off" or a missing device removes the
    // name and stores mode 0.
    if (mode < 1 || device < 0) {
        userDefaults_.remove("broadcastMIDIDevice");
        userDefaults_.set("broadcastMIDITimecode", int64_t(0));
    } else {
        userDefaults_.set("broadcastMIDIDevice", broadcastMIDIDevice_->itemText(device).toStdString());
        userDefaults_.set("broadcastMIDITimecode", int64_t(mode));
    }
    const int reference = referenceTimecodeButton_->currentIndex();
    // With no selection the index is -1, so the bounds test falls back to a default entry and does
    // not read outside the list.
    const EnginePreferencesGUITimecodeDevice entry =
        reference >= 0 && size_t(reference) < timecodeDevices_.size() ? timecodeDevices_[size_t(reference)]
                                                                      : EnginePreferencesGUITimecodeDevice{};
    userDefaults_.set("referenceTimecodeType", int64_t(entry.timecodeType));
    // Removes the key of the type not in use, so at most one device title stays stored, the one
    // that belongs to referenceTimecodeType.
    if (entry.timecodeType == 2) {
        userDefaults_.remove("referenceLTCAudioDevice");
        userDefaults_.set("referenceLTCAJADevice", entry.title);
    } else if (entry.timecodeType == 1) {
        userDefaults_.set("referenceLTCAudioDevice", entry.title);
        userDefaults_.remove("referenceLTCAJADevice");
    } else {
        userDefaults_.remove("referenceLTCAudioDevice");
        userDefaults_.remove("referenceLTCAJADevice");
    }
    userDefaults_.synchronize();
}
