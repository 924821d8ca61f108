// The channel window's engine properties sheet: what an engine reported of
// its machine and outputs when it took its configuration, read-only, with a
// picture of the machine and one of the output device.
#include "apps/Dravik/AutomatorChannelWindowEngineProperties.h"

#include "server/ZUVAutomatorEngine.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <string_view>

// Only the window reference is stored here. The panel is built the first time an engine is shown,
// so the window must outlive this object, but it needs no finished interface yet.
AutomatorChannelWindowEngineProperties::AutomatorChannelWindowEngineProperties(
    AutomatorChannelWindowController &window)
    : window_(window) {}

namespace {

// Side of both square pictures, in Qt's device-independent units. Changing it resizes the labels
// and the images scaled into them together.
constexpr int kPictureSize = 64;

// Returns a label without a parent; the caller must add it to a layout of the panel, which then
// gives it an owner. The object name lets findChild reach it.
QLabel *valueLabel(const char *name) {
    auto *label = new QLabel;
    label->setObjectName(name);
    // The values can be selected and copied with the mouse but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *pictureLabel(const char *name) {
    auto *label = new QLabel;
    label->setObjectName(name);
    // The fixed size takes effect at once, before any layout runs. showPicture depends on this,
    // because it scales to label.size() before the panel has first been shown.
    label->setFixedSize(kPictureSize, kPictureSize);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Shows the named picture; without a name the label keeps what it showed.
void showPicture(QLabel &label, const std::optional<QString> &name) {
    if (!name) return;
    // A resource that cannot be loaded gives a null image, which clears the label instead of being
    // scaled. A 128 x 64 image becomes 64 x 32 and sits centred in the square.
    const QImage image = AutomatorChannelWindowImages::resourceImage(*name);
    label.setPixmap(image.isNull() ? QPixmap()
                                   : QPixmap::fromImage(image.scaled(label.size(), Qt::KeepAspectRatio,
                                                                     Qt::SmoothTransformation)));
    // Records the requested name even when the image was null, so the property tells which picture
    // was chosen, not whether it loaded.
    label.setProperty("imageName", *name);
}

} // namespace

// Maps a model identifier to an icon resource by its case-sensitive prefix, or to nullopt when
// nothing matches. "MacBookPro11,3" passes over the first three entries and stops at the fourth;
// "iMacPro1,1" already matches "iMac".
std::optional<QString> AutomatorChannelWindowEngineProperties::hardwareImageName(const std::string &model) {
    // First match wins: "MacBookAir" and "MacBookPro" before "MacBook".
    static const std::pair<std::string_view, const char *> kModels[] = {
        {"Macmini", "com.apple.macmini.icns"},       {"iMac", "com.apple.imac.icns"},
        {"MacBookAir", "com.apple.macbookair.icns"}, {"MacBookPro", "com.apple.macbookpro.icns"},
        {"MacBook", "com.apple.macbook.icns"}};
    for (const auto &[prefix, image] : kModels)
        if (model.starts_with(prefix)) return QString(image);
    if (model.starts_with("MacPro")) {
        // The model number after "MacPro": the towers up to 5, the cylinder from 6.
        const long number = std::strtol(model.c_str() + 6, nullptr, 10);
        // strtol stops at the comma: "MacPro5,1" gives 5 and the tower, "MacPro6,1" gives 6 and
        // the cylinder. A bare "MacPro" reads the terminator, gives 0 and so the tower.
        return QString(number < 6 ? "com.apple.macpro.icns" : "com.apple.nmacpro.icns");
    }
    if (model.starts_with("Xserve")) return QString("com.apple.xserve.icns");
    return std::nullopt;
}

// The device name picks the family by prefix; only the second family also looks at the mode.
std::optional<QString> AutomatorChannelWindowEngineProperties::outputImageName(const std::string &device,
                                                                               const std::string &mode) {
    if (device.starts_with("Screen")) return QString("com.apple.cinemadisplay.icns");
    if (device.starts_with("AJA")) {
        static const std::pair<const char *, const char *> kCards[] = {{"IoXT", "com.aja.ioxt.png"},
                                                                       {"Io4K", "com.aja.io4k.png"},
                                                                       {"Kona3G", "com.aja.kona3g.png"},
                                                                       {"KonaLHe+", "com.aja.konalheplus.png"},
                                                                       {"KonaLHi", "com.aja.konalhi.png"}};
        // The card's name is searched anywhere in the mode text, not in the device name. No entry
        // contains another, so their order does not matter. A card not listed gets the family's
        // general picture below.
        for (const auto &[name, image] : kCards)
            if (mode.find(name) != std::string::npos) return QString(image);
        return QString("com.aja.png");
    }
    if (device.starts_with("Blackmagic")) return QString("com.blackmagic.png");
    return std::nullopt;
}

// Runs once, from the first showPropertiesForEngine. The window is the panel's Qt parent and
// deletes it; the labels become the panel's children when their layouts are attached to it.
void AutomatorChannelWindowEngineProperties::buildEnginePropertiesPanel() {
    EnginePropertiesPanel &p = properties_;
    p.panel = new QDialog(&window_);
    p.panel->setObjectName("enginePropertiesPanel");
    auto *layout = new QVBoxLayout(p.panel);
    auto *pictures = new QHBoxLayout;
    p.hardwareImage = pictureLabel("engineHardwareImage");
    p.outputImage = pictureLabel("engineOutputImage");
    pictures->addWidget(p.hardwareImage);
    pictures->addWidget(p.outputImage);
    pictures->addStretch();
    layout->addLayout(pictures);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    // Ties a label member of the panel to its object name and row title. A new property needs a
    // member, an entry here and a line in showPropertiesForEngine, or its row stays blank.
    struct Field {
        QLabel *EnginePropertiesPanel::*label;
        const char *name, *title;
    };
    const Field kFields[] = {
        {&EnginePropertiesPanel::hardwareModel, "engineHardwareModel", "Model:"},
        {&EnginePropertiesPanel::operatingSystemVersion, "engineOperatingSystemVersion", "System:"},
        {&EnginePropertiesPanel::physicalMemory, "enginePhysicalMemory", "Memory:"},
        {&EnginePropertiesPanel::processorCount, "engineProcessorCount", "Processors:"},
        {&EnginePropertiesPanel::videoDeviceName, "engineVideoDeviceName", "Video output:"},
        {&EnginePropertiesPanel::videoModeName, "engineVideoModeName", "Video mode:"},
        {&EnginePropertiesPanel::audioDeviceName, "engineAudioDeviceName", "Audio output:"},
        {&EnginePropertiesPanel::graphicsVendor, "engineGraphicsVendor", "Graphics vendor:"},
        {&EnginePropertiesPanel::graphicsRenderer, "engineGraphicsRenderer", "Graphics renderer:"},
        {&EnginePropertiesPanel::graphicsVersion, "engineGraphicsVersion", "Graphics version:"},
        {&EnginePropertiesPanel::referenceTimecodeInput, "engineReferenceTimecodeInput", "Reference timecode:"}};
    for (const Field &field : kFields) {
        // Member access binds tighter than the pointer-to-member operator, so this reads
        // p.*(field.label) and stores the new label in the panel's member.
        p.*field.label = valueLabel(field.name);
        form->addRow(field.title, p.*field.label);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton("OK");
    ok->setProperty("tag", 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this, ok] { enginePropertiesOk(ok); });
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Escape ends it like its one button.
    connect(p.panel, &QDialog::rejected, this, [this] {
        // QDialog sets the result to 0 before it emits rejected, so Escape passes this test. The
        // button's path sets 1 and only hides the panel, which emits no rejected.
        if (properties_.panel->result() != 1) enginePropertiesSheetDidEnd(0);
    });
}

// Fills the panel with the engine's present values and opens it. A null engine opens nothing. The
// texts are copies: later changes in the engine appear only when the sheet is shown again.
void AutomatorChannelWindowEngineProperties::showPropertiesForEngine(const ZUVAutomator::Engine &engine) {
    if (!engine) return;
    // The panel pointer doubles as the "already built" flag; the same panel is refilled for each
    // engine.
    if (!properties_.panel) buildEnginePropertiesPanel();
    EnginePropertiesPanel &p = properties_;
    const auto show = [](QLabel *label, const std::string &text) { label->setText(QString::fromStdString(text)); };
    show(p.hardwareModel, engine->hardwareModel());
    show(p.operatingSystemVersion, engine->operatingSystemVersion());
    // Shifting by 30 divides by 1073741824 and drops the remainder: 17179869184 shows "16 GB", and
    // anything below one unit shows "0 GB".
    p.physicalMemory->setText(QString::asprintf("%i GB", int(engine->physicalMemory() >> 30)));
    p.processorCount->setText(QString::number(engine->processorCount()));
    show(p.videoDeviceName, engine->videoDeviceName());
    show(p.videoModeName, engine->videoModeName());
    show(p.audioDeviceName, engine->audioDeviceName());
    show(p.graphicsVendor, engine->graphicsVendor());
    show(p.graphicsRenderer, engine->graphicsRenderer());
    show(p.graphicsVersion, engine->graphicsVersion());
    show(p.referenceTimecodeInput, engine->referenceTimecodeInput());
    showPicture(*p.hardwareImage, hardwareImageName(engine->hardwareModel()));
    showPicture(*p.outputImage, outputImageName(engine->videoDeviceName(), engine->videoModeName()));
    // Opened last, so the sheet appears with its texts and pictures already in place.
    window_.beginSheet(*p.panel);
}

void AutomatorChannelWindowEngineProperties::enginePropertiesOk(QObject *) {
    enginePropertiesSheetDidEnd(1);
}

// Common end for the button and Escape; the return code is not used. The result is set to 1 before
// hiding, which marks the sheet as ended for the rejected handler. The panel is hidden, not
// deleted, so it can be shown again.
void AutomatorChannelWindowEngineProperties::enginePropertiesSheetDidEnd(int64_t) {
    properties_.panel->setResult(1);
    properties_.panel->hide();
}
