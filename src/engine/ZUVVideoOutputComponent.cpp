/*
 * Wraps a card's device, or the screen in its place, as a list of display modes with one chosen.
 * The device's name steers most of it: it selects which modes are listed, whether RGBA is sent and
 * whether the component is valid, so it is read before anything else. A mode has to be chosen
 * before a card is opened, since opening hands that mode to the device. The chosen mode is guarded
 * by a mutex; the open instance is not.
 */
#include "engine/ZUVVideoOutputComponent.h"

#include "model/ZUVProjectFormat.h"

namespace {

constexpr uint32_t kBlackmagicMaker = 0x424D4147; // 'BMAG'
constexpr uint32_t kAJAMaker = 0x416A6156;        // 'AjaV'
constexpr uint32_t kRawCodec = 0x72617720;        // 'raw '

bool contains(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// Only the manufacturer code is compared; the device's name and modes play no part.
bool ZUVVideoOutputComponent::isValidComponent(const zuv::devices::OutputDevice &component) {
    const uint32_t maker = component.description().componentManufacturer;
    return maker == kBlackmagicMaker || maker == kAJAMaker;
}

ZUVVideoOutputComponent::Ptr ZUVVideoOutputComponent::initWithComponent(Device component) {
    Ptr wrapper(new ZUVVideoOutputComponent);
    // No device still yields a wrapper, never null, but one without name or modes, which valid()
    // turns down.
    if (!component) return wrapper;
    wrapper->component_ = component;
    wrapper->description_ = component->description();
    // a length byte, then the name; fewer than two bytes leave no name
    const std::vector<uint8_t> record = component->nameRecord();
    if (record.size() >= 2) {
        // The stated length is capped by the bytes present: a record of 10, 'A', 'J', 'A' has
        // three bytes after the length, so the name is "AJA". A length of 0 gives an empty name
        // that still counts as one.
        const size_t length = std::min<size_t>(record[0], record.size() - 1);
        wrapper->name_.assign(reinterpret_cast<const char *>(record.data()) + 1, length);
        wrapper->hasName_ = true;
    }
    // Needs name_ to be set, as the filter goes by the maker's name.
    wrapper->readDisplayModes();
    wrapper->sendRGBA_ = wrapper->name_ == "AJA" || wrapper->name_.starts_with("Blackmagic");
    return wrapper;
}

ZUVVideoOutputComponent::~ZUVVideoOutputComponent() {
    if (instance_) {
        instance_->end();
        instance_.reset();
    }
}

// AJA and Blackmagic list their "8 Bit" modes, then (again) AJA's "RGBA" and
// Blackmagic's "RGB" modes; Matrox its "PAL" and "NTSC" modes; any other maker
// all of them.
void ZUVVideoOutputComponent::readDisplayModes() {
    const std::vector<uint8_t> bytes = component_->displayModeList();
    ZUVAtomContainerRef container = nullptr;
    // An empty or unreadable list leaves displayModes_ empty, which makes the component invalid.
    if (bytes.empty() || ZUVAtomContainerCreateWithBytes(bytes.data(), bytes.size(), &container) != ZUVAtomContainerSuccess)
        return;
    const bool aja = name_ == "AJA";
    const bool blackmagic = name_.starts_with("Blackmagic");
    const bool matrox = name_.starts_with("Matrox");
    ZUVAtom root(container, 0);
    for (const ZUVAtom::Ptr &atom : root.childrenWithType(zuv::devices::kDisplayModeAtom)) {
        ZUVVideoOutputMode::Ptr mode = ZUVVideoOutputMode::initWithAtom(*atom);
        const std::string &modeName = mode->name();
        if ((aja || blackmagic) && contains(modeName, "8 Bit")) displayModes_.push_back(mode);
        // The last alternative also covers "FireWire", which valid() accepts but for which no
        // filter exists.
        if ((aja && contains(modeName, "RGBA")) || (blackmagic && contains(modeName, "RGB")) ||
            (matrox && (contains(modeName, "PAL") || contains(modeName, "NTSC"))) || (!aja && !blackmagic && !matrox))
            displayModes_.push_back(mode);
    }
    ZUVAtomContainerRelease(container);
}

bool ZUVVideoOutputComponent::open() {
    // An instance that is already open is reused, so a repeated call names the client, sets the
    // mode and begins on the same one.
    if (!instance_) instance_ = zuv::devices::OutputDevice::openDefault(description_.componentType,
                                                                          description_.componentSubType);
    if (!instance_) return false;
    ZUVVideoOutputMode::Ptr mode = displayMode();
    // Each step runs only if the one before it succeeded, so output does not begin without a mode
    // set. After a failure the instance stays until close() or the destructor.
    return instance_->setClientName("CompositionRenderer") == zuv::devices::kOutputDeviceNoErr && mode &&
           instance_->setDisplayMode(mode->modeID()) == zuv::devices::kOutputDeviceNoErr &&
           instance_->begin() == zuv::devices::kOutputDeviceNoErr;
}

// ZUVVideoOutputClock keeps the plain pointer that instance() returns, so a clock made from this
// component must not be read after this call.
bool ZUVVideoOutputComponent::close() {
    if (instance_) {
        instance_->end();
        instance_.reset();
    }
    return true;
}

bool ZUVVideoOutputComponent::valid() const {
    // "Screen" is not among the names, so the on-screen output is not valid in this sense although
    // it has modes.
    const bool known = name_ == "AJA" || name_ == "FireWire" || name_.starts_with("Blackmagic") ||
                       name_.starts_with("Matrox");
    return known && !displayModes_.empty();
}

ZUVVideoOutputMode::Ptr ZUVVideoOutputComponent::displayMode() const {
    std::lock_guard lock(displayModeMutex_);
    return displayMode_;
}

// Only stores the choice; an open card gets it with the next open().
void ZUVVideoOutputComponent::setDisplayMode(ZUVVideoOutputMode::Ptr mode) {
    std::lock_guard lock(displayModeMutex_);
    displayMode_ = std::move(mode);
}

bool ZUVVideoOutputComponent::isRGBADisplayMode() const {
    ZUVVideoOutputMode::Ptr mode = displayMode();
    // The size check guards the index, since the selected codec may lie outside the list.
    if (!mode || mode->codecs().empty() || mode->selectedCodec() >= mode->codecs().size()) return false;
    return mode->codecs()[mode->selectedCodec()]->codec() == kRawCodec;
}

bool ZUVVideoOutputComponent::isPALDVDisplayMode() const {
    ZUVVideoOutputMode::Ptr mode = displayMode();
    return name_ == "AJA" && mode && contains(mode->name(), "DV");
}

// ---- the screen --------------------------------------------------------------------------

ZUVVideoOutputComponentScreen::ZUVVideoOutputComponentScreen() {
    name_ = "Screen";
    hasName_ = true;
    interlaceMode_ = 2;
    sendRGBA_ = true;
    int32_t index = 0;
    for (const std::string &format : ZUVProjectFormat::formats())
        displayModes_.push_back(ZUVVideoOutputMode::displayModeWithName(format, index++));
}

std::shared_ptr<ZUVVideoOutputComponentScreen> ZUVVideoOutputComponentScreen::create() {
    return std::make_shared<ZUVVideoOutputComponentScreen>();
}
