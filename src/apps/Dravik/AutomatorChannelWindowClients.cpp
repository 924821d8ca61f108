// The channel window's configuration sheets of engines and interfaces: an
// engine's address, output device, audio, video buffer, repositories and live
// streaming; an interface's repositories. Applying a playing engine asks first,
// because the engine restarts to take its new settings. The streaming password
// sits in a secure field, is never logged and leaves the sheet with it.
#include "apps/Dravik/AutomatorChannelWindowStartUp.h"
#include "apps/Dravik/AutomatorChannelWindowRepositories.h"
#include "apps/Dravik/AutomatorChannelWindowEngines.h"
#include "apps/Dravik/AutomatorChannelWindowClients.h"
#include "apps/Dravik/AutomatorChannelWindowPopups.h"

#include "server/ZUVAutomatorEngine.h"
#include "server/ZUVAutomatorRepository.h"
#include "server/ZUVAutomatorTrack.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

// Keeps only the reference, so the window must outlive this object. The two sheets are built by
// the first configureClient, and the widgets of the registered clients by buildRegisteredClients.
AutomatorChannelWindowClients::AutomatorChannelWindowClients(AutomatorChannelWindowController &window)
    : window_(window) {}

namespace {

using namespace dravik::sheets;

// Shows its content whole where the screen has room for it: its size hint is the content's.
class SheetScrollArea : public QScrollArea {
  public:
    SheetScrollArea() {
        // The content follows the width of the viewport. As the horizontal bar is off, content
        // wider than the viewport could not be reached, which is why fitEngineSheetToScreen adds
        // room for the vertical bar.
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }
    // The width stays at what the content needs at least, but the height may shrink to 120, so the
    // sheet can be made lower than its content and then scrolls.
    QSize minimumSizeHint() const override {
        return widget() ? QSize(widget()->minimumSizeHint().width(), 120) : QScrollArea::minimumSizeHint();
    }
};

// The spin box clamps what it is given: with a maximum of 64, a stored value of 80 shows as 64 and
// is applied as 64.
QSpinBox *stepper(const char *name, int maximum) {
    auto *box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(0, maximum);
    return box;
}

} // namespace

// The position in this list is the slider's value, so its order must agree with videoBufferIndex
// and videoBufferSeconds: entry 3 is 2 seconds in all three.
const std::vector<QString> &AutomatorChannelWindowClients::videoBufferDescriptions() {
    static const std::vector<QString> descriptions = {"Off (real-time)", "Mini (0.5 Seconds)",
                                                      "Small (1 Second)", "Medium (2 Seconds)",
                                                      "Large (3 Seconds)"};
    return descriptions;
}

// Turns stored seconds into a slider position. Half a second takes position 1, so whole seconds
// are shifted up by one: 1 gives 2 and 3 gives 4. Fractions are cut off, so 2.7 gives 3, the
// position of 2 seconds.
int AutomatorChannelWindowClients::videoBufferIndex(double seconds) {
    if (seconds == 0) return 0;
    if (seconds == 0.5) return 1;
    return int(seconds) + 1;
}

// The inverse of videoBufferIndex for the slider's positions: 0 gives 0, 1 gives 0.5, 2 gives 1
// and 4 gives 3 seconds.
double AutomatorChannelWindowClients::videoBufferSeconds(int index) {
    return index == 0 ? 0.0 : index == 1 ? 0.5 : double(index - 1);
}

std::optional<std::string>
AutomatorChannelWindowClients::stringByRemovingURLSchema(const std::optional<std::string> &text) {
    if (!text) return std::nullopt;
    const size_t at = text->find("://");
    return at == std::string::npos ? *text : text->substr(at + 3);
}

// Builds both sheets once, as children of the window. They are hidden and shown again for later
// clients, so configureClient has to refill the fields at each opening; nothing here reads a
// client.
void AutomatorChannelWindowClients::buildClientConfigurationPanels() {
    ClientConfigurationPanel &e = client_;
    e.engine = new QDialog(&window_);
    e.engine->setObjectName("clientConfigurationPanel");
    auto *layout = new QVBoxLayout(e.engine);
    e.errorText = new QLabel;
    e.errorText->setObjectName("clientConfigurationError");
    e.errorText->setWordWrap(true);
    layout->addWidget(e.errorText);
    // The engine's own settings with its folders beside its streaming settings, scrolled on a small screen.
    auto *content = new QWidget;
    auto *columns = new QHBoxLayout(content);
    // The sheet's own layout already has margins; a second set around the columns would indent
    // them against the error text and the buttons.
    columns->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout, *right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    engineSheetArea_ = new SheetScrollArea;
    engineSheetArea_->setObjectName("clientConfigurationScroller");
    engineSheetArea_->setWidget(content);
    layout->addWidget(engineSheetArea_, 1);

    auto *engineBox = new QGroupBox("Engine");
    auto *form = new QFormLayout(engineBox);
    left->addWidget(engineBox);
    e.applyModeLabel = new QLabel("Add to:");
    // The tags are the modes that clientConfigurationSheetDidEnd reads to spread a new engine over
    // the tracks. The popup is visible only when configureClient was given arguments.
    e.applyMode = taggedPopup("clientApplyModePopup",
                              {{"This track only", 0}, {"Tracks without an engine", 1}, {"All tracks", 2}});
    form->addRow(e.applyModeLabel, e.applyMode);
    e.name = new QLineEdit;
    e.name->setObjectName("clientName");
    e.host = new QLineEdit;
    e.host->setObjectName("clientHost");
    e.port = new QLineEdit;
    e.port->setObjectName("clientPort");
    form->addRow("Name:", e.name);
    form->addRow("Host:", e.host);
    form->addRow("Port:", e.port);
    e.hostWarning = new QLabel("Without a host the engine cannot be reached: enter its address and port.");
    e.hostWarning->setObjectName("clientHostWarning");
    e.hostWarning->setWordWrap(true);
    form->addRow(e.hostWarning);
    auto *devices = new QHBoxLayout;
    // The button ids are the device numbers themselves, so the sheet reads and writes the engine's
    // video device without a table in between.
    e.outputDevice = new QButtonGroup(e.engine);
    // The engine's video outputs by the tags it takes them by: the screen, the first AJA card, the
    // first Blackmagic card.
    for (const auto &[title, tag] : {std::pair{"Screen", 0}, std::pair{"AJA", 1}, std::pair{"Blackmagic", 2}}) {
        auto *radio = new QRadioButton(title);
        e.outputDevice->addButton(radio, tag);
        devices->addWidget(radio);
    }
    form->addRow("Output device:", devices);
    e.audioChannels = stepper("clientAudioChannels", 64);
    e.movieDelay = stepper("clientAudioMovieDelay", 1000);
    e.liveInputDelay = stepper("clientAudioLiveInputDelay", 1000);
    form->addRow("Audio channels:", e.audioChannels);
    form->addRow("Movie audio delay:", e.movieDelay);
    form->addRow("Live input audio delay:", e.liveInputDelay);
    e.videoBuffer = new QSlider(Qt::Horizontal);
    e.videoBuffer->setObjectName("clientVideoBuffer");
    e.videoBuffer->setTickPosition(QSlider::TicksBelow);
    e.videoBufferDescription = new QLabel;
    // Keeps the description beside the slider in step while the user drags it. configureClient
    // blocks this signal while it sets the range and the value.
    connect(e.videoBuffer, &QSlider::valueChanged, this, [this] { engineVideoBufferChanged(); });
    form->addRow("Video buffer:", e.videoBuffer);
    form->addRow("", e.videoBufferDescription);

    auto *streamingBox = new QGroupBox("Live streaming");
    form = new QFormLayout(streamingBox);
    right->addWidget(streamingBox);
    right->addStretch();
    e.streaming = new QCheckBox("Stream the output");
    e.streaming->setObjectName("clientStreamingOutput");
    e.destination = new QLineEdit;
    e.destination->setObjectName("clientStreamingDestination");
    e.streamingUser = new QLineEdit;
    e.streamingUser->setObjectName("clientStreamingUser");
    e.streamingPassword = new QLineEdit;
    e.streamingPassword->setObjectName("clientStreamingPassword");
    e.streamingPassword->setEchoMode(QLineEdit::Password);
    e.profileLevel = taggedPopup("clientStreamingProfileLevel",
                                 {{"Baseline 3.0", 0}, {"Baseline 3.1", 1}, {"Main 3.0", 2}, {"Main 3.1", 3},
                                  {"Main 4.0", 4}, {"High 3.1", 5}, {"High 4.0", 6}, {"High 4.1", 7}});
    e.fixedKeyFrames = new QCheckBox("Fixed key frames");
    e.keyFrameInterval = new QLineEdit;
    e.keyFrameInterval->setObjectName("clientStreamingKeyFrame");
    e.videoBitRate = new QComboBox;
    e.videoBitRate->setObjectName("clientStreamingVideoBitRate");
    // Rates other than the four offered can be typed, so the value is read from the text and not
    // from a tag: "2500" is applied as 2500.
    e.videoBitRate->setEditable(true);
    e.videoBitRate->addItems({"750", "1500", "3000", "5000"});
    e.resolution = taggedPopup("clientStreamingResolution", {{"Channel format", 0}, {"1280×720", 1}, {"640×360", 2}});
    e.sampleRate = taggedPopup("clientStreamingSampleRate", {{"32 kHz", 0}, {"44.1 kHz", 1}, {"48 kHz", 2}});
    e.audioBitRate = taggedPopup("clientStreamingAudioBitRate", {{"128 kbit/s", 0}, {"192 kbit/s", 1}, {"256 kbit/s", 2}});
    e.streamingAudioChannels = taggedPopup("clientStreamingAudioChannels", {{"Mono", 1}, {"Stereo", 2}});
    e.liveInputWarning = new QLabel("The live input is keyed over the output: the stream carries the key.");
    e.liveInputWarning->setWordWrap(true);
    // clicked is sent for the user's clicks but not for setChecked, so filling the sheet does not
    // run the handler. configureClient therefore calls updateStreamingOutput itself once both
    // boxes are set.
    connect(e.streaming, &QCheckBox::clicked, this, [this] { updateStreamingOutput(); });
    connect(e.fixedKeyFrames, &QCheckBox::clicked, this, [this] { updateStreamingOutput(); });
    form->addRow(e.streaming);
    form->addRow("Destination: rtmp://", e.destination);
    form->addRow("User:", e.streamingUser);
    form->addRow("Password:", e.streamingPassword);
    form->addRow("Profile:", e.profileLevel);
    form->addRow(e.fixedKeyFrames, e.keyFrameInterval);
    form->addRow("Video bit rate:", e.videoBitRate);
    form->addRow("Resolution:", e.resolution);
    form->addRow("Audio sample rate:", e.sampleRate);
    form->addRow("Audio bit rate:", e.audioBitRate);
    form->addRow("Audio channels:", e.streamingAudioChannels);
    form->addRow(e.liveInputWarning);

    // Gives both sheets the same repository controls. The check box and the table are handed back
    // through the references, the popup as the result. The tag, 0 for engines and 1 for
    // interfaces, is captured by value because the popup's callback runs long after this function
    // has returned.
    const auto repositoryControls = [this](QVBoxLayout &into, QCheckBox *&override, AutomatorTable *&table, int tag) {
        override = new QCheckBox("Own repositories");
        connect(override, &QCheckBox::clicked, this, [this] { updateClientRepositories(); });
        into.addWidget(override);
        table = new AutomatorTable(window_);
        table->addColumn("name", "Folder", 260);
        table->addColumn("type", "Type", 100);
        table->setProperty("tag", tag);
        into.addWidget(table);
        QComboBox *add = window_.repositoriesTab().repositoryAddPopup(
            [this, tag](int type) { clientAddRepository(tag, type); });
        add->setProperty("tag", tag);
        into.addWidget(add);
        return add;
    };
    e.engineAdd = repositoryControls(*left, e.engineOverride, clientRepositoryTable_, 0);
    clientRepositoryTable_->setObjectName("clientRepositoryTable");
    clientRepositoryTable_->setMinimumHeight(120);
    // The first callback gets the pressed button and may ask about a restart before it ends the
    // sheet. The second ends it with 0, which applies nothing.
    window_.addSheetButtons(
        *e.engine, *layout, [this](QObject *button) { configureClientOk(button); },
        [this] { clientConfigurationSheetDidEnd(0); });

    e.interface = new QDialog(&window_);
    e.interface->setObjectName("clientRegisteredPanel");
    auto *interfaceLayout = new QVBoxLayout(e.interface);
    e.interfaceAdd = repositoryControls(*interfaceLayout, e.interfaceOverride, clientRegisteredClientRepositories_, 1);
    clientRegisteredClientRepositories_->setObjectName("clientRegisteredClientRepositories");
    window_.addSheetButtons(
        *e.interface, *interfaceLayout, [this](QObject *button) { configureClientOk(button); },
        [this] { clientConfigurationSheetDidEnd(0); });
}

// Sizes the engine sheet to its content, or to the screen where that is smaller. It has to run
// after the optional rows are shown or hidden, since they change the height, and before the sheet
// opens.
void AutomatorChannelWindowClients::fitEngineSheetToScreen() {
    QDialog &sheet = *client_.engine;
    // The size hint must reflect the rows just shown or hidden; without this the layout could
    // still answer with its earlier measure.
    sheet.layout()->activate();
    const QSize whole = sheet.sizeHint();
    const QScreen *screen = window_.screen();
    // A window manager's frame takes some of the screen's height.
    const QSize room = screen ? screen->availableGeometry().size() - QSize(0, kSheetFrameAllowance) : whole;
    QSize size = whole.boundedTo(room);
    // Scrolled up and down, it is wider by the scroll bar.
    if (size.height() < whole.height())
        size.setWidth(std::min(room.width(), size.width() + engineSheetArea_->verticalScrollBar()->sizeHint().width()));
    sheet.resize(size);
}

// Opens the sheet for a client: finds its channel, takes its repositories into the working list,
// fills the fields and shows the sheet. The edits are written to the client by
// clientConfigurationSheetDidEnd. Arguments mark a new engine that is not yet in a channel and say
// which track and which role it was made for.
void AutomatorChannelWindowClients::configureClient(const ZUVAutomatorClient::Ptr &client,
                                                    const std::optional<NewEngineArguments> &arguments) {
    // selectedChannelFor also sets clientChannel_, which is dereferenced below and used again when
    // the sheet ends. Without a client or a channel nothing is opened and the previous state
    // stays.
    if (!client || !selectedChannelFor(client)) return;
    if (!client_.engine) buildClientConfigurationPanels();
    ClientConfigurationPanel &e = client_;
    clientConfigure_ = client;
    clientArguments_ = arguments;
    clientRepositories_ = client->repositories();
    // Table rows are positions in this list, so it is sorted before the table is reloaded, and
    // again after a folder is added.
    ZUVAutomatorChannel::sortRepositoriesByType(clientRepositories_);
    const auto engine = std::dynamic_pointer_cast<ZUVAutomatorEngine>(client);
    if (engine && client->clientType() == 0) {
        const ZUVAutomatorChannel &channel = *clientChannel_;
        const std::optional<std::string> error = engine->configurationError();
        e.errorText->setVisible(error.has_value());
        e.errorText->setText(qs(error.value_or("")));
        e.applyModeLabel->setVisible(arguments.has_value());
        e.applyMode->setVisible(arguments.has_value());
        const std::string host = engine->hostName();
        e.name->setText(qs(engine->name()));
        e.host->setText(host.empty() ? QString("Bonjour") : qs(host));
        e.port->setText(QString::number(host.empty() ? 0 : engine->port()));
        // button() returns null for a number that has no radio button, hence the test.
        if (QAbstractButton *device = e.outputDevice->button(engine->videoDevice())) device->setChecked(true);
        e.audioChannels->setValue(engine->audioMaximumChannels());
        e.movieDelay->setValue(engine->audioMovieDelay());
        e.liveInputDelay->setValue(engine->audioLiveInputDelay());
        e.engineOverride->setChecked(engine->overrideRepositories());
        e.hostWarning->setVisible(host.empty());
        const bool uhd = ZUVAutomatorChannel::isFormatUHDor4K(channel.format().value_or(""));
        {
            // Changing the maximum can clamp the old value and send valueChanged for the previous
            // client's position. The signals stay blocked until both are set.
            const QSignalBlocker quiet(e.videoBuffer);
            // UHD and 4K channels offer only Off and Mini. A stored buffer of 3 seconds has
            // position 4, is clamped to 1 and so shows as half a second, which is also what OK
            // then applies.
            e.videoBuffer->setMaximum(uhd ? 1 : 4);
            e.videoBuffer->setValue(videoBufferIndex(engine->videoBuffer()));
        }
        // Called directly because the signal was blocked; it would also not be sent when the value
        // stays the same, as with 0 at the first opening, and the label would stay empty.
        engineVideoBufferChanged();
        if (host.empty()) e.host->setFocus();
        const ZUVAutomatorEngine::Streaming streaming = engine->streaming();
        e.streaming->setChecked(engine->streamingOutput());
        // The row's label already shows the scheme, so only the rest is edited; applyEngineSheet
        // puts the scheme back in front.
        e.destination->setText(qs(stringByRemovingURLSchema(streaming.destination).value_or("")));
        selectTag(*e.profileLevel, streaming.videoProfileLevel);
        selectTag(*e.resolution, streaming.videoResolution);
        selectTag(*e.sampleRate, streaming.audioSampleRate);
        selectTag(*e.audioBitRate, streaming.audioBitRate);
        selectTag(*e.streamingAudioChannels, streaming.audioChannels);
        e.keyFrameInterval->setText(QString::number(streaming.videoKeyFrame));
        e.videoBitRate->setCurrentText(QString::number(streaming.videoBitRate));
        e.fixedKeyFrames->setChecked(streaming.fixedKeyFrames);
        e.streamingUser->setText(qs(streaming.user.value_or("")));
        // The stored password has to be in the field, because applyEngineSheet writes the field
        // back while streaming is on: left empty, an unrelated change would erase it.
        e.streamingPassword->setText(qs(streaming.password.value_or("")));
        const int32_t live = channel.liveInputConfiguration();
        e.liveInputWarning->setVisible(live == 1 || live == 2);
        updateStreamingOutput();
    } else {
        e.interfaceOverride->setChecked(client->overrideRepositories());
    }
    // Runs after the override boxes are set, because it reads them to enable the table and the
    // popup.
    updateClientRepositories();
    if (&clientSheet() == client_.engine) fitEngineSheetToScreen();
    window_.beginSheet(clientSheet());
}

// Picks the sheet by client type, 0 being the engine's; without a client it is the interface's.
// Both panels must have been built, as the pointers are dereferenced.
QDialog &AutomatorChannelWindowClients::clientSheet() const {
    return clientConfigure_ && clientConfigure_->clientType() == 0 ? *client_.engine : *client_.interface;
}

ZUVAutomatorChannel *
AutomatorChannelWindowClients::selectedChannelFor(const ZUVAutomatorClient::Ptr &client) {
    // The channel holding the client, else (a new engine) the selected one.
    clientChannel_ = window_.selectedChannel();
    for (const ZUVAutomator::Channel &channel : window_.automator().channels())
        for (const ZUVAutomatorClient::Ptr &each : channel ? channel->clients() : std::vector<ZUVAutomatorClient::Ptr>())
            if (each == client) clientChannel_ = channel;
    return clientChannel_.get();
}

// A position without a description empties the label instead of reading past the list.
void AutomatorChannelWindowClients::engineVideoBufferChanged() {
    const int index = client_.videoBuffer->value();
    const auto &descriptions = videoBufferDescriptions();
    client_.videoBufferDescription->setText(index >= 0 && size_t(index) < descriptions.size()
                                                ? descriptions[size_t(index)]
                                                : QString());
}

// The streaming box itself stays enabled, so streaming can be switched on again. Disabled fields
// keep their contents.
void AutomatorChannelWindowClients::updateStreamingOutput() {
    ClientConfigurationPanel &e = client_;
    const bool on = e.streaming->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{e.streamingUser, e.streamingPassword, e.destination,
                                                             e.profileLevel, e.fixedKeyFrames, e.videoBitRate,
                                                             e.resolution, e.sampleRate, e.audioBitRate,
                                                             e.streamingAudioChannels})
        control->setEnabled(on);
    // The interval needs both boxes: with streaming on and fixed key frames off it stays disabled,
    // although the fields around it are enabled.
    e.keyFrameInterval->setEnabled(on && e.fixedKeyFrames->isChecked());
}

// Reads the decision from the button's "tag" property: 1 applies, while 0, or no sender at all,
// ends the sheet without applying. For an engine in one of the three states below, the user is
// asked first.
void AutomatorChannelWindowClients::configureClientOk(QObject *sender) {
    const int tag = sender ? sender->property("tag").toInt() : 0;
    const auto engine = std::dynamic_pointer_cast<ZUVAutomatorEngine>(clientConfigure_);
    const int32_t status = engine ? engine->status() : 0;
    if (tag == 1 && engine && engine->clientType() == 0 &&
        (status == ZUVAutomatorEngine::Playing || status == ZUVAutomatorEngine::ChannelRefused ||
         status == ZUVAutomatorEngine::ConfigurationError)) {
        // The answer arrives later, when this object may be gone; the guarded pointer is then null
        // and the answer is dropped.
        QPointer<AutomatorChannelWindowClients> self(this);
        window_.showAlertSheet(
            "To perform the changes cendro must restart", "Cancel", "Restart",
            "This will interrupt the broadcast for a few seconds until cendro automatically "
            "restarts.\n\nAre you sure?",
            2,
            [self](int64_t code) { // restartAlertDidEnd
                // Only code 0 goes on to apply. With another code nothing is called, so the
                // configuration sheet keeps its state and contents.
                if (self && code == 0) self->clientConfigurationSheetDidEnd(1);
            },
            std::string(), AutomatorChannelWindowImages::resourceImage("Vantor.icns"));
        return;
    }
    clientConfigurationSheetDidEnd(tag);
}

// The common end of both sheets. With 1 it writes the fields to the client, adds a new engine to
// its channel and tracks, saves, and restarts the engine; with another code it writes nothing.
// Both ways then clear the sheet's state.
void AutomatorChannelWindowClients::clientConfigurationSheetDidEnd(int64_t returnCode) {
    ClientConfigurationPanel &e = client_;
    QDialog &sheet = clientSheet();
    sheet.setResult(1);
    sheet.hide();
    // Local copies hold the client and its channel to the end of the method, whatever the calls
    // below do to the members.
    const ZUVAutomatorClient::Ptr client = clientConfigure_;
    const ZUVAutomator::Channel channel = clientChannel_;
    const auto engine = std::dynamic_pointer_cast<ZUVAutomatorEngine>(client);
    const bool isEngine = engine && client->clientType() == 0;
    const bool applied = returnCode == 1 && client && channel;
    if (applied) {
        // The working list replaces the client's own, so the old entries go first; otherwise
        // adding the list below would repeat them. The lambda builds the full set of positions:
        // three repositories give 0, 1 and 2.
        client->removeRepositoriesAtIndexes([&] {
            std::vector<size_t> all(client->repositories().size());
            for (size_t i = 0; i < all.size(); ++i) all[i] = i;
            return all;
        }());
        if (!isEngine) client->setOverrideRepositories(e.interfaceOverride->isChecked());
        if (isEngine) applyEngineSheet(*engine);
        if (isEngine && clientArguments_) {
            // The engine joins the channel before tracks refer to it by uid, so that no track
            // names an engine the channel does not have.
            channel->addClient(engine);
            const NewEngineArguments &arguments = *clientArguments_;
            const int mode = selectedTag(*e.applyMode);
            for (const ZUVAutomatorTrack::Ptr &track : channel->tracks()) {
                // Looks only at the role being assigned: a track that has a slave engine but no
                // master still counts as free for a new master.
                const bool held = (arguments.master ? track->masterUID() : track->slaveUID()).has_value();
                // Take three tracks of which the second has an engine in this role, the sheet
                // being opened for the first. Mode 0 sets the first, mode 1 the first and the
                // third, mode 2 all three. Modes 0 and 2 replace an engine that is already there.
                if (mode == 2 || (mode == 1 && !held) || (mode == 0 && track == arguments.track)) {
                    if (arguments.master) track->setMasterUID(engine->uid());
                    else track->setSlaveUID(engine->uid());
                }
            }
        }
        // The override must have been applied by now, since it decides whether the working list is
        // kept. With it off the client is left without repositories of its own.
        if (client->overrideRepositories())
            for (const ZUVAutomatorRepository::Ptr &repository : clientRepositories_)
                client->addRepository(repository);
        // Saved after the last change to client and tracks, and before the engine is told to quit
        // and restart.
        channel->saveConfig();
        if (isEngine) {
            window_.enginesMenus().reloadTrackEngineCells();
            engine->quitWithRestart(true);
        }
    }
    // The typed password leaves with the sheet.
    e.streamingPassword->clear();
    clientRepositories_.clear();
    // Remembered before the arguments are reset, because the start below depends on it. The reset
    // keeps the next sheet from treating its client as new.
    const bool wasNew = clientArguments_.has_value();
    clientArguments_.reset();
    // A new engine is started only after its settings are applied and saved and the sheet's state
    // is cleared.
    if (applied && wasNew && isEngine) {
        engine->start();
        window_.reloadChannelRow(channel.get(), {"statustext"});
    }
    // Reached on cancel as well as on apply.
    window_.startUp().checkUpdates();
}

// Copies the fields to the engine object and does nothing else: saving the channel and restarting
// the engine are left to the caller.
void AutomatorChannelWindowClients::applyEngineSheet(ZUVAutomatorEngine &engine) {
    ClientConfigurationPanel &e = client_;
    engine.setName(e.name->text().toStdString());
    engine.setHostName(e.host->text().toStdString());
    engine.setPort(uint32_t(e.port->text().toInt()));
    // checkedId() is -1 while no radio button is checked; the engine then keeps the device it has.
    engine.setVideoDevice(e.outputDevice->checkedId() < 0 ? engine.videoDevice() : e.outputDevice->checkedId());
    engine.setAudioMaximumChannels(e.audioChannels->value());
    engine.setAudioMovieDelay(e.movieDelay->value());
    engine.setAudioLiveInputDelay(e.liveInputDelay->value());
    engine.setOverrideRepositories(e.engineOverride->isChecked());
    const int index = e.videoBuffer->value();
    // The steps 0, 0.5, 1, 2 and 3 are exact as float, so the equality tests in videoBufferIndex
    // recognise them when the sheet is opened again.
    if (index >= 0 && index <= 4) engine.setVideoBuffer(float(videoBufferSeconds(index)));
    engine.setStreamingOutput(e.streaming->isChecked());
    // With streaming off the stored streaming settings stay untouched, so they are back when it is
    // switched on again.
    if (!e.streaming->isChecked()) return;
    // Starts from the engine's present settings, so that a value not set below is kept.
    ZUVAutomatorEngine::Streaming streaming = engine.streaming();
    streaming.destination = "rtmp://" + stringByRemovingURLSchema(e.destination->text().toStdString()).value_or("");
    streaming.videoProfileLevel = selectedTag(*e.profileLevel);
    streaming.videoKeyFrame = e.keyFrameInterval->text().toInt();
    streaming.fixedKeyFrames = e.fixedKeyFrames->isChecked();
    streaming.videoBitRate = e.videoBitRate->currentText().toInt();
    streaming.videoResolution = selectedTag(*e.resolution);
    streaming.audioSampleRate = selectedTag(*e.sampleRate);
    streaming.audioBitRate = selectedTag(*e.audioBitRate);
    streaming.audioChannels = selectedTag(*e.streamingAudioChannels);
    streaming.user = e.streamingUser->text().toStdString();
    streaming.password = e.streamingPassword->text().toStdString();
    engine.setStreaming(streaming);
}

// ---- the working list of a client's repositories ----

void AutomatorChannelWindowClients::updateClientRepositories() {
    ClientConfigurationPanel &e = client_;
    const bool engine = clientConfigure_ && clientConfigure_->clientType() == 0;
    AutomatorTable *table = engine ? clientRepositoryTable_ : clientRegisteredClientRepositories_;
    const bool on = (engine ? e.engineOverride : e.interfaceOverride)->isChecked();
    table->setEnabled(on);
    (engine ? e.engineAdd : e.interfaceAdd)->setEnabled(on);
    // Reloaded even while disabled, because the rows must change with the working list when the
    // sheet opens for another client.
    table->reloadData();
}

AutomatorTable *AutomatorChannelWindowClients::clientRepositoryTableForTag(int tag) const {
    return tag == 0 ? clientRepositoryTable_ : clientRegisteredClientRepositories_;
}

// Adds a folder to the working list only; the client gets it when the sheet is applied. Without a
// chosen folder nothing happens.
void AutomatorChannelWindowClients::clientAddRepository(int tag, int type) {
    const std::optional<std::string> folder = window_.repositoriesTab().chooseRepository(
        ZUVAutomatorRepository::defaultPathForType(type).value_or(""));
    if (!folder) return;
    QPointer<AutomatorChannelWindowClients> self(this);
    // The client is kept with the block to recognise the sheet it was chosen for. If the sheet has
    // been opened for another client by the time the block runs, the folder is dropped instead of
    // landing in that client's list.
    const ZUVAutomatorClient::Ptr client = clientConfigure_;
    window_.repositoriesTab().updateRepositoryWithBlock([self, client, tag, type, folder = *folder] {
        if (!self || self->clientConfigure_ != client) return;
        self->clientRepositories_.push_back(ZUVAutomatorRepository::repositoryWithType(type, folder));
        ZUVAutomatorChannel::sortRepositoriesByType(self->clientRepositories_);
        self->clientRepositoryTableForTag(tag)->reloadData();
    });
}

// The sender is a view inside a table row; the row gives the position in the working list. A view
// outside the rows, or a row past the end of the list, is ignored.
void AutomatorChannelWindowClients::clientChooseRepository(QWidget *sender, int tag) {
    AutomatorTable *table = clientRepositoryTableForTag(tag);
    const int row = table->rowForView(sender);
    if (row < 0 || size_t(row) >= clientRepositories_.size()) return;
    // Held by pointer and not by row, because adding a folder sorts the list again and could move
    // another entry to this row before the block runs.
    const ZUVAutomatorRepository::Ptr repository = clientRepositories_[size_t(row)];
    const std::optional<std::string> folder = window_.repositoriesTab().chooseRepository(repository->path());
    if (!folder) return;
    QPointer<AutomatorChannelWindowClients> self(this);
    window_.repositoriesTab().updateRepositoryWithBlock([self, repository, tag, folder = *folder] {
        repository->setPath(folder);
        // The path is set without this object; only the reload needs it, hence the test after it.
        if (self) self->clientRepositoryTableForTag(tag)->reloadData();
    });
}

// Takes a path typed into the row as it is. The cell already shows the text, so the table is not
// reloaded.
void AutomatorChannelWindowClients::clientSetRepository(QWidget *sender, int tag, const QString &text) {
    const int row = clientRepositoryTableForTag(tag)->rowForView(sender);
    if (row < 0 || size_t(row) >= clientRepositories_.size()) return;
    clientRepositories_[size_t(row)]->setPath(text.toStdString());
}

// ---- the registered interfaces ----

QWidget *AutomatorChannelWindowClients::buildRegisteredClients() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    clientOnlyRegisteredClients_ = new QCheckBox("Only registered clients may connect");
    clientOnlyRegisteredClients_->setObjectName("clientOnlyRegisteredClients");
    connect(clientOnlyRegisteredClients_, &QCheckBox::clicked, this, [this] { clientOnlyRegistered(); });
    layout->addWidget(clientOnlyRegisteredClients_);
    // The column keys are what the cells are told apart by; the titles are only shown.
    clientRegisteredTable_ = window_.addTable(QString(), {{"name", "Client", 150},
                                                          {"host", "Host", 150},
                                                          {"application", "Application", 100},
                                                          {"repo", "", 40},
                                                          {"advanced", "Heartbeats", 80}});
    clientRegisteredTable_->setObjectName("clientRegisteredTable");
    layout->addWidget(clientRegisteredTable_);
    auto *buttons = new QHBoxLayout;
    clientAddRegisteredButton_ = new QPushButton("Add Client");
    clientAddRegisteredButton_->setObjectName("clientAddRegisteredButton");
    clientAddRegisteredButton_->setIconSize(QSize(16, 16));
    connect(clientAddRegisteredButton_, &QPushButton::clicked, this, [this] { clientAddRegistered(); });
    buttons->addWidget(clientAddRegisteredButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

void AutomatorChannelWindowClients::clientOnlyRegistered() {
    if (!window_.selectedChannel()) return;
    // Set before updateClientInterfaces, which reads the flag back from the channel and not from
    // the check box.
    window_.selectedChannel()->setOnlyRegisteredClients(clientOnlyRegisteredClients_->isChecked());
    updateClientInterfaces();
    clientRegisteredTable_->reloadData();
}

// Adding needs both authorization and a channel restricted to registered clients, while the table
// needs only authorization. Without a selected channel the button is off.
void AutomatorChannelWindowClients::updateClientInterfaces() {
    const bool only = window_.selectedChannel() && window_.selectedChannel()->onlyRegisteredClients();
    clientAddRegisteredButton_->setEnabled(window_.authorized() && only);
    clientRegisteredTable_->setEnabled(window_.authorized());
}

void AutomatorChannelWindowClients::clientAddRegistered() {
    if (!window_.selectedChannel()) return;
    // Begins with placeholders for the user to edit in the table: the local host, port 0 and the
    // type the channel gives new clients.
    window_.selectedChannel()->addClient(ZUVAutomatorClient::initWithHostName(
        "localhost", 0, "New Interface", window_.selectedChannel()->defaultClientType()));
    window_.selectedChannel()->saveConfig();
    clientRegisteredTable_->reloadData();
}

void AutomatorChannelWindowClients::clientSetName(QWidget *sender, const QString &text) {
    // A sender that leads to no client changes nothing, and then nothing is saved.
    if (const ZUVAutomatorClient::Ptr client = window_.clientForSender(sender)) {
        client->setName(text.toStdString());
        window_.selectedChannel()->saveConfig();
    }
}

// Works as clientSetName does, and also saves the channel at once, since this table has no OK
// button.
void AutomatorChannelWindowClients::clientSetHost(QWidget *sender, const QString &text) {
    if (const ZUVAutomatorClient::Ptr client = window_.clientForSender(sender)) {
        client->setHostName(text.toStdString());
        window_.selectedChannel()->saveConfig();
    }
}

// The popup's tag is the client type itself. The type also decides which sheet clientSheet opens
// for this client later.
void AutomatorChannelWindowClients::clientSetApplication(QComboBox *sender) {
    const ZUVAutomatorClient::Ptr client = sender ? window_.clientForSender(sender) : nullptr;
    if (!client) return;
    client->setClientType(selectedTag(*sender));
    window_.selectedChannel()->saveConfig();
}

void AutomatorChannelWindowClients::clientSetSendHeartbeats(QAbstractButton *sender) {
    const ZUVAutomatorClient::Ptr client = sender ? window_.clientForSender(sender) : nullptr;
    if (!client) return;
    client->setSendHeartbeats(sender->isChecked());
    // The button carries its state as its caption, which has to be changed with it; checking a
    // button does not alter its text.
    sender->setText(sender->isChecked() ? "On" : "Off");
}

void AutomatorChannelWindowClients::clientConfigureRepositories(QWidget *sender) {
    // Needs no test of its own, because configureClient returns at once for a null client. Without
    // arguments the client counts as an existing one.
    configureClient(window_.clientForSender(sender));
}
