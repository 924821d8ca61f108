// The channel window's format sheet (rendering options and the engines' proxy
// size), the frame-rate sheet a change of frame rate asks through, the
// format-update sheet for a channel that needs its format chosen, and the
// decoding table's strategies.
#include "apps/Dravik/AutomatorChannelWindowStartUp.h"
#include "apps/Dravik/AutomatorChannelWindowFormat.h"
#include "apps/Dravik/AutomatorChannelWindowPopups.h"

#include "model/ZUVProjectFormat.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// Lets the user edit a channel's format settings through sheets that are built on first use and
// then kept. The format sheet loads its controls from one channel, and writes them back only when
// it ends with code 1. A new video format goes through changeChannel, which applies it at once if
// the frame rate stays the same and otherwise asks first. The answer arrives later in
// changeChannelFrameRateAlertDidEnd, so the wanted format waits in a member until then. After
// changing a channel, each path saves it.
AutomatorChannelWindowFormat::AutomatorChannelWindowFormat(AutomatorChannelWindowController &window)
    : window_(window) {}

namespace {

using namespace dravik::sheets;

// The width over the height of the format's pictures: 4/3 or 16/9.
double formatRatio(const std::optional<std::string> &format) {
    // Starting at 2 makes 16:9 the answer whenever the lookup leaves the value untouched; only 1
    // selects 4:3.
    uint32_t aspect = 2;
    ZUVProjectFormat::getFrameRate(nullptr, &aspect, nullptr, format.value_or(""));
    return aspect == 1 ? 4.0 / 3.0 : 16.0 / 9.0;
}

uint32_t frameRateOf(const QString &format) {
    // This starting value is what the caller gets if the lookup writes nothing.
    uint32_t rate = 8;
    ZUVProjectFormat::getFrameRate(&rate, nullptr, nullptr, format.toStdString());
    return rate;
}

} // namespace

// An empty title stands for a separator, so callers must test for it before adding an entry.
std::vector<QString> AutomatorChannelWindowFormat::formatMenuTitles(bool enable4K) {
    // SD, HD 720 and HD 1080, each group followed by a separator (25 entries),
    // then the UHD and 4K formats.
    std::vector<QString> titles;
    std::string group;
    for (const std::string &format : ZUVProjectFormat::formats()) {
        const std::string family = format.starts_with("HD 720")    ? "720"
                                   : format.starts_with("HD 1080") ? "1080"
                                   : format.starts_with("SD")      ? "SD"
                                                                     : "UHD";
        // A change of family puts in an empty title, for example between the last SD and the first
        // HD 720 format. Nothing is added before the very first format or after a UHD one.
        if (!group.empty() && family != group && group != "UHD") titles.emplace_back();
        group = family;
        titles.push_back(qs(format));
    }
    // The cut counts separators as entries and relies on the order of ZUVProjectFormat::formats().
    // If SD or HD formats are added or removed, this number and the one in buildFormatMenu must
    // change together.
    if (!enable4K && titles.size() > 25) titles.resize(25);
    return titles;
}

void AutomatorChannelWindowFormat::buildFormatMenu() {
    // Without 4K only the first 25 entries (SD and HD) stay.
    formatMenu_ = new QMenu(&window_);
    for (const QString &title : formatMenuTitles(true)) {
        if (title.isEmpty())
            formatMenu_->addSeparator();
        else
            formatMenu_->addAction(title);
    }
    if (!zuv::UserDefaults::standard().boolean("enable4K", true)) {
        // The call returns a list of its own, so removing actions from the menu does not shift the
        // indices in the loop. Separators are actions too, which keeps these positions equal to
        // those in formatMenuTitles.
        const QList<QAction *> actions = formatMenu_->actions();
        for (qsizetype i = 25; i < actions.size(); ++i)
            formatMenu_->removeAction(actions[i]);
    }
}

void AutomatorChannelWindowFormat::buildChannelFormatPanel() {
    ChannelFormatPanel &f = format_;
    f.panel = new QDialog(&window_);
    f.panel->setObjectName("channelFormatPanel");
    f.panel->setWindowTitle("Channel Format");
    auto *layout = new QVBoxLayout(f.panel);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    // The numbers equal the positions in the pop-up. The four aspect pop-ups are loaded and read
    // by index, not by tag, so a new conversion has to keep this order.
    const std::vector<std::pair<QString, int>> conversions = {{"Letterbox", 0}, {"Crop", 1}, {"Stretch", 2}};
    f.aspect16to9in4to3 = taggedPopup("channel16to9in4to3Popup", conversions);
    f.aspect4to3in4to3 = taggedPopup("channel4to3in4to3Popup", conversions);
    f.aspect16to9in16to9 = taggedPopup("channel16to9in16to9Popup", conversions);
    f.aspect4to3in16to9 = taggedPopup("channel4to3in16to9Popup", conversions);
    form->addRow("16:9 material in 4:3:", f.aspect16to9in4to3);
    form->addRow("4:3 material in 4:3:", f.aspect4to3in4to3);
    form->addRow("16:9 material in 16:9:", f.aspect16to9in16to9);
    form->addRow("4:3 material in 16:9:", f.aspect4to3in16to9);
    f.liveInput = taggedPopup("channelLiveInputPopup", {{"Off", 0},
                                                        {"Key", 1},
                                                        {"Key and Fill", 2},
                                                        {"Video Input", 3},
                                                        {"Video and Audio Input", 4}});
    // The activated signal comes only from a choice by the user. Loading the sheet in code does
    // not raise it, which is why configureChannelFormat calls the update itself.
    connect(f.liveInput, &QComboBox::activated, this, [this] { updateChannelFormatPanel(); }); // changeChannelLiveSDIInput
    f.liveInputIndex = new QLineEdit;
    f.liveInputIndex->setObjectName("channelLiveInputIndex");
    // The user sees input numbers from 1, while the channel counts from 0.
    f.liveInputIndex->setValidator(new QIntValidator(1, 64, f.liveInputIndex));
    form->addRow("Live input:", f.liveInput);
    form->addRow("Input number:", f.liveInputIndex);
    // Here tags and positions differ: "4 Samples" is at index 2 but has tag 4. These pop-ups must
    // go through selectTag and selectedTag.
    f.antiAliased = taggedPopup("channelAntiAliasedRenderingPopup", {{"Off", 0}, {"2 Samples", 2}, {"4 Samples", 4}, {"8 Samples", 8}});
    f.smpte = taggedPopup("channelSMPTEColorCorrectionPopup", {{"Off", 0}, {"On", 1}, {"Automatic", 2}});
    f.graphicEngine = taggedPopup("channelGraphicEnginePopup", {{"Standard", 0}, {"Accelerated", 1}});
    form->addRow("Anti-aliasing:", f.antiAliased);
    form->addRow("SMPTE colour correction:", f.smpte);
    form->addRow("Graphic engine:", f.graphicEngine);
    f.lowLatency = new QCheckBox("Low-latency playout");
    f.lowLatency->setObjectName("channelLowLatencyPlayoutButton");
    f.interlacedAwareScaling = new QCheckBox("Interlace-aware scaling");
    f.interlacedAwareScaling->setObjectName("channelInterlacedAwareScalingButton");
    form->addRow(f.lowLatency);
    form->addRow(f.interlacedAwareScaling);
    auto *proxy = new QHBoxLayout;
    f.proxyWidth = new QLineEdit;
    f.proxyWidth->setObjectName("channelProxyWidth");
    f.proxyHeight = new QLineEdit;
    f.proxyHeight->setObjectName("channelProxyHeight");
    for (QLineEdit *field : {f.proxyWidth, f.proxyHeight}) {
        field->setValidator(new QIntValidator(0, 4096, field));
        // With a validator set, editingFinished comes only for acceptable text. Writing the other
        // field with setText does not raise it, so the two fields cannot trigger each other
        // endlessly.
        connect(field, &QLineEdit::editingFinished, this, [this, field] { changeChannelProxySize(field); });
    }
    f.proxyPreserveAspect = new QCheckBox("Preserve aspect");
    f.proxyPreserveAspect->setObjectName("channelProxyPreserveAspect");
    // Passing the check box as sender matches neither field, so the height is kept and the width
    // is worked out from it.
    connect(f.proxyPreserveAspect, &QCheckBox::clicked, this,
            [this] { changeChannelProxySize(format_.proxyPreserveAspect); });
    proxy->addWidget(f.proxyWidth);
    proxy->addWidget(new QLabel("×"));
    proxy->addWidget(f.proxyHeight);
    proxy->addWidget(f.proxyPreserveAspect);
    form->addRow("Proxy size:", proxy);
    // The first callback applies and the second cancels; code 0 makes configureChannelFormatDidEnd
    // close the sheet without storing anything.
    window_.addSheetButtons(
        *f.panel, *layout, [this](QObject *button) { applyChannelFormat(button); },
        [this] { configureChannelFormatDidEnd(0); });
}

// Loads the sheet from the sender's channel and shows it. The channel stays in channelConfigure_,
// where the update, proxy and end handlers find it.
void AutomatorChannelWindowFormat::configureChannelFormat(QWidget *sender) {
    channelConfigure_ = window_.channelForSender(sender);
    if (!channelConfigure_) return;
    if (!format_.panel) buildChannelFormatPanel();
    ChannelFormatPanel &f = format_;
    const ZUVAutomatorChannel &channel = *channelConfigure_;
    f.aspect16to9in4to3->setCurrentIndex(channel.aspectRatio16to9in4to3());
    f.aspect4to3in4to3->setCurrentIndex(channel.aspectRatio4to3in4to3());
    f.aspect16to9in16to9->setCurrentIndex(channel.aspectRatio16to9in16to9());
    f.aspect4to3in16to9->setCurrentIndex(channel.aspectRatio4to3in16to9());
    selectTag(*f.liveInput, channel.liveInputConfiguration());
    // A stored index of 0 is shown as 1; configureChannelFormatDidEnd subtracts the one again.
    f.liveInputIndex->setText(QString::number(channel.liveInputIndex() + 1));
    selectTag(*f.antiAliased, channel.antiAliasedRendering());
    selectTag(*f.smpte, channel.smpteColorCorrection());
    selectTag(*f.graphicEngine, channel.graphicEngine());
    f.lowLatency->setChecked(channel.lowLatencyPlayout());
    f.interlacedAwareScaling->setChecked(channel.interlacedAwareScaling());
    // The proxy size comes from the primary engine. Without one the fields are emptied and
    // disabled, and that disabled state later tells configureChannelFormatDidEnd to leave the
    // proxy size alone.
    const ZUVAutomatorEngine::Ptr primary = channel.engineRoles().primaryEngine();
    f.proxyWidth->setText(primary ? QString::number(primary->proxyWidth()) : QString());
    f.proxyHeight->setText(primary ? QString::number(primary->proxyHeight()) : QString());
    for (QWidget *control : std::initializer_list<QWidget *>{f.proxyWidth, f.proxyHeight, f.proxyPreserveAspect})
        control->setEnabled(primary != nullptr);
    // Has to follow the loading of the live input pop-up and of channelConfigure_, since both
    // decide which controls are enabled.
    updateChannelFormatPanel();
    window_.beginSheet(*f.panel);
}

// The button's tag property is the return code, and only 1 stores the settings. A null sender or a
// button without a tag gives 0, which cancels.
void AutomatorChannelWindowFormat::applyChannelFormat(QObject *sender) {
    const int tag = sender ? sender->property("tag").toInt() : 0;
    format_.panel->setResult(1);
    configureChannelFormatDidEnd(tag);
}

// Enables just the controls that matter for the channel's picture shape and the chosen live input.
// Disabled controls keep their values.
void AutomatorChannelWindowFormat::updateChannelFormatPanel() {
    ChannelFormatPanel &f = format_;
    // The limit of 1.5 lies between 4/3 (about 1.33) and 16/9 (about 1.78), so no exact comparison
    // of doubles is needed. Without a channel the 16:9 pair is enabled.
    const bool fourThree = channelConfigure_ && formatRatio(channelConfigure_->format()) < 1.5;
    f.aspect16to9in4to3->setEnabled(fourThree);
    f.aspect4to3in4to3->setEnabled(fourThree);
    f.aspect16to9in16to9->setEnabled(!fourThree);
    f.aspect4to3in16to9->setEnabled(!fourThree);
    const int live = selectedTag(*f.liveInput);
    // Tags 3 and 4 are the two video input choices; off and the key modes do not use an input
    // number.
    f.liveInputIndex->setEnabled(live == 3 || live == 4);
}

// Ends the sheet for both buttons. It hides the panel first, then stores the controls only for
// code 1 and a channel that is still set.
void AutomatorChannelWindowFormat::configureChannelFormatDidEnd(int64_t returnCode) {
    ChannelFormatPanel &f = format_;
    f.panel->hide();
    const ZUVAutomator::Channel channel = channelConfigure_;
    if (returnCode != 1 || !channel) return;
    // The setter takes both 4:3 materials first, then both 16:9 ones, which is not the order of
    // the rows in the sheet. All four are plain integers, so the compiler would not notice a swap.
    channel->setAspectRatios(f.aspect4to3in4to3->currentIndex(), f.aspect4to3in16to9->currentIndex(),
                             f.aspect16to9in4to3->currentIndex(), f.aspect16to9in16to9->currentIndex());
    channel->setAntiAliasedRendering(selectedTag(*f.antiAliased));
    channel->setSMPTEColorCorrection(selectedTag(*f.smpte));
    channel->setGraphicEngine(selectedTag(*f.graphicEngine));
    channel->setLowLatencyPlayout(f.lowLatency->isChecked());
    channel->setInterlacedAwareScaling(f.interlacedAwareScaling->isChecked());
    channel->setLiveInputIndex(f.liveInputIndex->text().toInt() - 1);
    // The colour correction is validated again only when the live input really changes. It was set
    // further up, so the check works on the new choice.
    if (selectedTag(*f.liveInput) != channel->liveInputConfiguration()) {
        channel->setLiveInputConfiguration(selectedTag(*f.liveInput));
        channel->validateSMPTEColorCorrection();
    }
    if (f.proxyWidth->isEnabled())
        channel->setEngineProxyWidthHeight(validProxyWidth(f.proxyWidth->text().toInt()),
                                           validProxyHeight(f.proxyHeight->text().toInt()));
    // Comes after all the setters, so one save covers the whole sheet.
    channel->saveConfig();
}

// Clears the lowest bit, which rounds an odd width down to an even one: 641 becomes 640, and 640
// stays.
int AutomatorChannelWindowFormat::validProxyWidth(int width) {
    return width & ~1;
}

// Tidies the field that was edited, then, with the aspect preserved, works out the other one from
// it. The edited field is rewritten first because the calculation reads its text back.
void AutomatorChannelWindowFormat::changeChannelProxySize(QObject *sender) {
    ChannelFormatPanel &f = format_;
    if (sender == f.proxyWidth) f.proxyWidth->setText(QString::number(validProxyWidth(f.proxyWidth->text().toInt())));
    if (sender == f.proxyHeight)
        f.proxyHeight->setText(QString::number(validProxyHeight(f.proxyHeight->text().toInt())));
    if (!f.proxyPreserveAspect->isChecked()) return;
    // For a 16:9 channel, a width of 640 gives 360 for the height. Ticking the box with a height
    // of 480 gives 853.33, rounded to 853 and then made even as 852.
    const double ratio = formatRatio(channelConfigure_ ? channelConfigure_->format() : std::nullopt);
    // std::lround rounds halves away from zero.
    if (sender == f.proxyWidth)
        f.proxyHeight->setText(
            QString::number(validProxyHeight(int(std::lround(f.proxyWidth->text().toInt() / ratio)))));
    else
        f.proxyWidth->setText(
            QString::number(validProxyWidth(int(std::lround(ratio * f.proxyHeight->text().toInt())))));
}

// ---- the frame rate and the format-update sheet ----

void AutomatorChannelWindowFormat::buildFrameRateSheets() {
    // Both sheets are created together, so callers may test either window pointer to know that the
    // other exists as well. changeChannelFrameRateAlertDidEnd relies on this when it looks at the
    // format-update window.
    frameRateWindow_ = new QDialog(&window_);
    frameRateWindow_->setObjectName("updateChannelFrameRateWindow");
    auto *layout = new QVBoxLayout(frameRateWindow_);
    frameRateText_ = new QLabel;
    frameRateText_->setWordWrap(true);
    layout->addWidget(frameRateText_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // The codes run against habit: 0 carries out the change and 1 cancels, as
    // changeChannelFrameRateAlertDidEnd expects.
    for (const auto &[title, tag] : {std::pair{"Cancel", 1}, std::pair{"Change", 0}}) {
        auto *button = new QPushButton(title);
        button->setProperty("tag", tag);
        // Cancel is the default button, so pressing Enter does not alter the format of every
        // channel.
        button->setDefault(tag == 1);
        connect(button, &QPushButton::clicked, this, [this, button] { changeChannelFormat(button); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    // Escape rejects the dialog with result 0, and this turns it into code 1, the same end as
    // Cancel.
    connect(frameRateWindow_, &QDialog::rejected, this, [this] {
        if (frameRateWindow_->result() != 1) changeChannelFrameRateAlertDidEnd(1);
    });

    formatUpdateWindow_ = new QDialog(&window_);
    formatUpdateWindow_->setObjectName("updateChannelFormatWindow");
    auto *formLayout = new QVBoxLayout(formatUpdateWindow_);
    formLayout->addWidget(new QLabel("Choose the video format of the channel:"));
    auto *form = new QFormLayout;
    formatUpdateName_ = new QLineEdit;
    formatUpdateName_->setReadOnly(true);
    formatUpdatePopup_ = new QComboBox;
    // The entries are copied once, when the sheet is built, so later changes to the menu do not
    // show up here.
    for (QAction *action : formatMenu().actions())
        if (action->isSeparator()) formatUpdatePopup_->insertSeparator(formatUpdatePopup_->count());
        else formatUpdatePopup_->addItem(action->text());
    form->addRow("Channel:", formatUpdateName_);
    form->addRow("Format:", formatUpdatePopup_);
    formLayout->addLayout(form);
    auto *ok = new QPushButton("OK");
    ok->setProperty("tag", 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this, ok] { changeChannelFormat(ok); });
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    formLayout->addLayout(row);
}

// Serves three kinds of sender and tells them apart by where the widget sits: a pop-up in a
// channel row, a button of the frame-rate sheet, or else the OK button of the format-update sheet.
void AutomatorChannelWindowFormat::changeChannelFormat(QObject *sender) {
    // Must come before the comparison with frameRateWindow_ below, which needs the window to
    // exist.
    if (!frameRateWindow_) buildFrameRateSheets();
    auto *widget = qobject_cast<QWidget *>(sender);
    if (widget && window_.channelTable().rowForView(widget) >= 0) {
        auto *popup = qobject_cast<QComboBox *>(sender);
        if (popup) changeChannel(window_.channelForSender(widget), popup->currentText());
        return;
    }
    if (widget && widget->window() == frameRateWindow_) {
        frameRateWindow_->setResult(1);
        return changeChannelFrameRateAlertDidEnd(sender->property("tag").toInt());
    }
    // The format-update sheet: the first channel of its name.
    for (const ZUVAutomator::Channel &channel : window_.automator().channels()) {
        if (!channel || qs(channel->name()) != formatUpdateName_->text()) continue;
        // A false result leaves this sheet open while the frame-rate question is pending. If the
        // user agrees there, changeChannelFrameRateAlertDidEnd closes it.
        if (changeChannel(channel, formatUpdatePopup_->currentText())) {
            formatUpdateWindow_->setResult(1);
            formatUpdateWindow_->hide();
            window_.startUp().checkUpdates();
        }
        return;
    }
}

// Needs a channel that is not null. The sheet remembers it only by the name shown, which
// changeChannelFormat later uses to find it again.
void AutomatorChannelWindowFormat::beginFormatUpdate(const ZUVAutomator::Channel &channel) {
    if (!formatUpdateWindow_) buildFrameRateSheets();
    formatUpdateName_->setText(qs(channel->name()));
    const int index = formatUpdatePopup_->findText(qs(channel->format().value_or("")));
    // A format that the pop-up does not list gives -1, and the previous selection stays.
    if (index >= 0) formatUpdatePopup_->setCurrentIndex(index);
    window_.beginSheet(*formatUpdateWindow_);
}

// Returns true only if the format has been applied. False means there is no channel or the user
// still has to answer the frame-rate question.
bool AutomatorChannelWindowFormat::changeChannel(const ZUVAutomator::Channel &channel,
                                                 const QString &format) {
    if (!channel) return false;
    if (!frameRateWindow_) buildFrameRateSheets();
    // A format with the current frame rate concerns this channel alone; any other rate would
    // affect all channels.
    if (frameRateOf(format) == ZUVProjectTimecode::currentFrameRate()) {
        // The format is set before the two validations so that they see the new one, and the save
        // comes last to include what they adjust.
        channel->setFormat(format.toStdString());
        channel->validateSMPTEColorCorrection();
        channel->validateEngineBuffer();
        channel->saveConfig();
        window_.reloadChannelRow(channel.get(), {"format"});
        return true;
    }
    // Only the format is kept for the answer, not the channel, because agreeing applies it to
    // every channel.
    frameRateFormat_ = format;
    frameRateText_->setText(QString("The format \"%1\" has another frame rate. The frame rate is the same for "
                                    "every channel of the server: changing it changes the format of every "
                                    "channel to \"%1\".\n\nDo you want to change the frame rate?")
                                .arg(format));
    window_.beginSheet(*frameRateWindow_);
    return false;
}

// Code 0 gives every channel the waiting format; any other code changes no channel.
void AutomatorChannelWindowFormat::changeChannelFrameRateAlertDidEnd(int64_t returnCode) {
    frameRateWindow_->hide();
    if (returnCode == 0) {
        const std::string format = frameRateFormat_.toStdString();
        for (const ZUVAutomator::Channel &channel : window_.automator().channels()) {
            if (!channel) continue;
            channel->setFormat(format);
            channel->validateSMPTEColorCorrection();
            channel->validateEngineBuffer();
            channel->save();
            // Every channel now has a chosen format, so none needs to be asked about any more.
            channel->setRequiresFormat(false);
        }
        // The sheet is visible here only if the question was raised from it; a change made in the
        // table skips this step.
        if (formatUpdateWindow_->isVisible()) {
            formatUpdateWindow_->setResult(1);
            formatUpdateWindow_->hide();
            window_.startUp().checkUpdates();
        }
    }
    // Runs after a cancel too, so that a row whose pop-up already shows the refused format is
    // reloaded from its channel.
    for (const ZUVAutomator::Channel &channel : window_.automator().channels())
        window_.reloadChannelRow(channel.get(), {"format"});
}

// ---- decoding ----

void AutomatorChannelWindowFormat::changeDecode(QComboBox *sender) {
    // The row doubles as the index into the channel's codecs. The test for a negative row has to
    // come first, because -1 cast to size_t would be a huge number.
    const int row = window_.decodingTable().rowForView(sender);
    if (row < 0 || !window_.selectedChannel() ||
        size_t(row) >= window_.selectedChannel()->decodeStrategies().decodeCodecs().size())
        return;
    const ZUVAutomatorChannel::Codec codec = window_.selectedChannel()->decodeStrategies().decodeCodecs()[size_t(row)];
    // The strategy is the data attached to the entry, not its position in the pop-up.
    window_.selectedChannel()->decodeStrategies().setCodecDecodeStrategy(codec, sender->currentData().toInt());
    window_.selectedChannel()->saveConfig();
}
