/*
 * Turns stored defaults and the channel server's list of strings into typed settings, and picks
 * the output hardware that fits them. The constructor reads the defaults and gathers the usable
 * video components and audio devices; configureWithArguments later chooses from those two lists.
 * Its steps depend on each other: readList supplies the channel count and live input setting, the
 * frame rate must be set before a display mode is matched, and a component must exist before its
 * modes can be searched. The answers at the end combine list values with the chosen component, and
 * also work before there is one.
 */
#include "engine/ZUVVantorPreferences.h"

#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSTimecode.h"
#include "model/ZUVProjectFormat.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVStringValues.h"

#include <cstdio>
#include <strings.h>

namespace {

// Serves both as the registered default and as the constructor's replacement for a stored port of
// 0.
constexpr int32_t kDefaultTCPPort = 5509;
constexpr size_t kAJALTCPrefixLength = 6;    // "LTC @ "
constexpr size_t kAudioLTCPrefixLength = 12; // "LTC Audio @ "

// Text no longer than the prefix gives an empty name. The prefix is cut by length and not
// compared: with length 6, "LTC @ Card" becomes "Card".
std::string afterPrefix(const std::string &text, size_t length) { return text.size() > length ? text.substr(length) : ""; }

// Any value other than 0 and 1 reads as progressive, so the description has a name for every mode.
const char *interlaceName(int32_t mode) {
    switch (mode) {
    case 0: return "upper field";
    case 1: return "lower field";
    default: return "progressive";
    }
}

} // namespace

// The constructor also reads keys that have no entry here, such as broadcastMIDITimecode and
// referenceTimecodeType. A key's spelling must match the one used where it is read.
zuv::Value::Dictionary ZUVVantorPreferences::registeredDefaults() {
    return {
        {"showDebugMenu", false},
        {"showLegacyMenu", false},
        {"scriptGraphicProfiling", false},
        {"previewShowTimecode", false},
        {"previewShowBufferStatus", false},
        {"previewShowAudioLevels", false},
        {"disableSystemChecker", false},
        {"offlineRendering", true},
        {"enablePluginDiagnostics", false},
        {"alwaysDelayStartup", false},
        {"treatPSFasP", false},
        {"maxLogLevel", 6},
        {"maxConsoleLogLevel", 3},
        {"previewTimecodeMode", 2},
        {"omdalBasePort", 6200},
        {"loggingMask", 0},
        {"streamingDelaySeconds", 2},
        {"startupDelay", 5.0},
        {"diagnosticsLogRate", 30.0},
        {"decoderReadBufferSeconds", 5.0},
        {"decoderDecodeBufferSeconds", 1.0},
        {"tcpPort", kDefaultTCPPort},
        {"renderGuard", 0},
        {"preRollSeconds", 6.0},
        {"liveInputExtraFrames", 3},
        // a wall-clock step this large moves the schedule at once, a smaller one at the next cut
        {"wallClockStepAtOnceSeconds", 60.0},
        {"engineThreadPriority", "on"},
        // the control port's guard
        {"tcpBindAddress", ""},
        {"allowedServerAddresses", "127.0.0.1,::1"},
    };
}

// Keeps a reference to the defaults, because preRollSeconds is read only at configuration; they
// must outlive this object. The video components are gathered before the LTC lookup, which
// searches them.
ZUVVantorPreferences::ZUVVantorPreferences(zuv::UserDefaults &defaults) : defaults_(defaults) {
    tcpPort_ = int32_t(defaults.integer("tcpPort"));
    if (tcpPort_ == 0) tcpPort_ = kDefaultTCPPort;
    broadcastMIDITimecode_ = int32_t(defaults.integer("broadcastMIDITimecode"));
    offlineRendering_ = defaults.boolean("offlineRendering");
    renderGuard_ = int32_t(defaults.integer("renderGuard"));
    referenceTimecodeType_ = int32_t(defaults.integer("referenceTimecodeType"));
    streamingDelaySeconds_ = int32_t(defaults.integer("streamingDelaySeconds"));
    decoderReadBufferSeconds_ = float(defaults.real("decoderReadBufferSeconds"));
    decoderDecodeBufferSeconds_ = float(defaults.real("decoderDecodeBufferSeconds"));
    liveInputExtraFrames_ = int32_t(defaults.integer("liveInputExtraFrames"));
    wallClockStepAtOnceSeconds_ = defaults.real("wallClockStepAtOnceSeconds");
    // "off" (or any false value: NO, false, 0) turns the raise off; anything else leaves it on.
    engineThreadPriority_ = strcasecmp(defaults.string("engineThreadPriority").c_str(), "off") != 0 &&
                            defaults.boolean("engineThreadPriority", true);
    // The device name stays empty while the MIDI timecode broadcast is off.
    if (broadcastMIDITimecode_ > 0) midiOutputDevice_ = defaults.string("broadcastMIDIDevice");

    zuv::devices::ComponentDescription match;
    match.componentType = zuv::devices::kOutputDeviceType;
    match.componentFlagsMask = 1;
    for (const auto &device : zuv::devices::OutputDevice::find(match)) {
        // Tested twice: the raw device before it is wrapped, then the wrapped component, so that
        // only components reporting themselves valid can be chosen later.
        if (!ZUVVideoOutputComponent::isValidComponent(*device)) continue;
        auto component = ZUVVideoOutputComponent::initWithComponent(device);
        if (component->valid()) videoComponents_.push_back(component);
    }

    // Filled only for reference type 1; while it is empty the device loop below looks for no LTC
    // input.
    std::string ltcAudioName;
    if (referenceTimecodeType_ == 2) {
        const std::string name = afterPrefix(defaults.string("referenceLTCAJADevice"), kAJALTCPrefixLength);
        for (const auto &component : videoComponents_)
            if (component->name() == name) {
                ltcAJADevice_ = component;
                break;
            }
    } else if (referenceTimecodeType_ == 1) {
        ltcAudioName = afterPrefix(defaults.string("referenceLTCAudioDevice"), kAudioLTCPrefixLength);
    }

    // The two tests are independent: a device with inputs but no outputs can be the LTC source
    // without entering the list of outputs. If several inputs share the name, the last one is
    // kept.
    for (const auto &device : ZUVAudioDevice::audioDevices()) {
        if (device->channels() > 0) audioDevices_.push_back(device);
        if (!ltcAudioName.empty() && device->inputChannels() > 0 && device->name() == ltcAudioName)
            ltcAudioInputDevice_ = device;
    }
}

// Indexes the list without checking its size, so the caller must do that first. Positions 0, 1, 2
// and 19 (format, frame rate, interlace, device kind) are left to configureWithArguments.
void ZUVVantorPreferences::readList(const std::vector<std::string> &list) {
    auto integer = [&](size_t i) { return zuv::intValue(list[i]); };
    auto boolean = [&](size_t i) { return zuv::boolValue(list[i]); };
    auto real = [&](size_t i) { return float(zuv::doubleValue(list[i])); };
    aspectRatioPreferences_.aspect16to9in16to9 = integer(3);
    aspectRatioPreferences_.aspect4to3in16to9 = integer(4);
    aspectRatioPreferences_.aspect4to3in4to3 = integer(5);
    aspectRatioPreferences_.aspect16to9in4to3 = integer(6);
    aspectRatioPreferences_.is16to9Mode = boolean(7);
    multiSamples_ = integer(8);
    interlacedScaling_ = boolean(9);
    liveInput_ = integer(10);
    liveInputIndex_ = integer(11);
    smpteColorCorrection_ = integer(12);
    // Only 1 enables it; other non-zero numbers count as off.
    enableScriptGraphic_ = integer(13) == 1;
    clearBufferLatency_ = boolean(14) ? 0.3f : 1.0f;
    restartEngineReconnects_ = integer(17);
    restartEngineMasterDrift_ = integer(18);
    videoBufferSeconds_ = real(20);
    audioChannels_ = integer(21);
    audioFrameDelay_ = integer(22);
    liveAudioFrameDelay_ = integer(23);
    audioBufferSeconds_ = real(24);
}

std::optional<std::string> ZUVVantorPreferences::configureWithArguments(const std::vector<std::string> &list) {
    if (list.size() < kConfigurationListLength) return std::string("Invalid configuration list");
    readList(list);

    const int32_t rateIndex = zuv::intValue(list[1]);
    // An index outside 0 to 7 leaves the process-wide rate as it was. Both timecode classes are
    // set together so that they count at the same rate.
    if (rateIndex >= 0 && rateIndex <= 7) {
        ZUVProjectTimecode::setFrameRateCode(uint32_t(rateIndex));
        zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(rateIndex));
    }

    // Runs after readList, since it lowers the channel count read there to what the device has.
    if (auto failure = chooseDevices(zuv::intValue(list[19]))) return failure;
    const int32_t requestedInterlace = zuv::intValue(list[2]);
    chooseDisplayMode(list[0], requestedInterlace);
    // A null display mode is how chooseDisplayMode reports that nothing fitted.
    if (!videoOutputComponent_->displayMode()) return std::string("No matching video mode found");

    videoOutputComponent_->setInterlaceMode(requestedInterlace);
    videoOutputComponent_->setSendRGBA(videoOutputComponent_->isRGBADisplayMode());
    // The product is cut to whole frames: 6.0 seconds at 25 frames per second give 150, at 29.97
    // they give 179.
    preRollFrames_ = int32_t(ZUVProjectTimecode::realFramesPerSecond() * defaults_.real("preRollSeconds"));
    return std::nullopt;
}

// 1 the first AJA component and audio device, 2 the first Blackmagic ones,
// anything else the screen and the built-in output.
std::optional<std::string> ZUVVantorPreferences::chooseDevices(int32_t deviceKind) {
    // A null prefix stands for the screen and built-in output, and steers both searches below.
    const char *prefix = deviceKind == 1 ? "AJA" : deviceKind == 2 ? "Blackmagic" : nullptr;
    if (prefix) {
        for (const auto &component : videoComponents_)
            if (component->name().starts_with(prefix)) {
                videoOutputComponent_ = component;
                break;
            }
    } else {
        videoOutputComponent_ = ZUVVideoOutputComponentScreen::create();
    }
    for (const auto &device : audioDevices_)
        if (prefix ? device->name().starts_with(prefix) : device->builtInOutput()) {
            audioDevice_ = device;
            break;
        }
    if (!videoOutputComponent_) return std::string("No video device found");
    if (!audioDevice_) return std::string("No audio device found");
    // Limits the request to the device: 16 channels asked of a device with 8 become 8, while a
    // smaller request stays.
    if (audioChannels_ > int32_t(audioDevice_->channels())) audioChannels_ = int32_t(audioDevice_->channels());
    return std::nullopt;
}

// The first mode of the format's size and whole frame rate whose own
// interlace mode fits the requested one and that passes the RGBA, DV and exact
// interlace tests. A card needs such a mode; the screen, which can offer
// neither DV nor RGBA modes, keeps the last candidate with a warning.
void ZUVVantorPreferences::chooseDisplayMode(const std::string &format, int32_t requestedInterlace) {
    ZUVVideoOutputComponent &component = *videoOutputComponent_;
    uint32_t width = 0, height = 0;
    ZUVProjectFormat::getWidth(&width, &height, format);
    const bool isDV = format.ends_with("DV");
    const bool interlaced = ZUVVideoOutputComponent::isInterlacedMode(requestedInterlace);
    // Both rates are cut to whole numbers before comparing, so 29.97 matches another 29.97 as 29
    // but not a mode of 30.
    const int32_t wholeRate = int32_t(ZUVProjectTimecode::realFramesPerSecond());
    const bool wantsRGBA = liveInput_ == 1 || liveInput_ == 2;
    const bool isScreen = dynamic_cast<ZUVVideoOutputComponentScreen *>(&component) != nullptr;

    ZUVVideoOutputMode::Ptr lastCandidate;
    for (const auto &mode : component.displayModes()) {
        int32_t modeInterlace = 0;
        mode->getDefaultInterlaceMode(&modeInterlace);
        if (mode->frameWidth() != float(width) || mode->frameHeight() != float(height)) continue;
        if (int32_t(mode->frameRate()) != wholeRate) continue;
        if (interlaced && !ZUVVideoOutputComponent::isInterlacedMode(modeInterlace)) continue;
        // A progressive request (2) takes only progressive modes. For an interlaced request, a
        // mode with the other field order may stay a candidate, but it fails the exact test below.
        if (requestedInterlace == 2 && modeInterlace != 2) continue;
        // The mode is set before it is tested because the RGBA and DV questions are put to the
        // component, which answers for its current mode.
        component.setDisplayMode(mode);
        lastCandidate = mode;
        if (component.isRGBADisplayMode() == wantsRGBA && component.isPALDVDisplayMode() == isDV &&
            modeInterlace == requestedInterlace)
            return;
    }
    // The last candidate is still set on the component here, so the screen needs only the warning.
    if (lastCandidate && isScreen) {
        ZUVCSLogLevel(kZUVLogWarning, "No display mode matches %s exactly; using %s", format.c_str(),
                      lastCandidate->name().c_str());
        return;
    }
    // Clears a candidate that failed the exact tests, so that the caller sees no mode and reports
    // the failure.
    component.setDisplayMode(nullptr);
}

// A list value of 3 with a component delay of 2 gives 5; before a component is chosen, the list
// value stands alone.
int32_t ZUVVantorPreferences::audioFrameDelay() const {
    return audioFrameDelay_ + (videoOutputComponent_ ? videoOutputComponent_->audioFrameDelay() : 0);
}

bool ZUVVantorPreferences::isSDMode() const {
    auto mode = videoOutputComponent_ ? videoOutputComponent_->displayMode() : nullptr;
    return mode && mode->isSD();
}

// Empty until a display mode is set. A typical result is "1920x1080 (16:9), 25.00 fps, upper
// field"; the ratio comes from the configuration list, not from the frame size.
std::string ZUVVantorPreferences::videoModeDescription() const {
    auto mode = videoOutputComponent_ ? videoOutputComponent_->displayMode() : nullptr;
    if (!mode) return {};
    char text[160];
    std::snprintf(text, sizeof text, "%dx%d (%s), %.2f fps, %s", int(mode->frameWidth()), int(mode->frameHeight()),
                  is16to9Mode() ? "16:9" : "4:3", double(mode->frameRate()),
                  interlaceName(videoOutputComponent_->interlaceMode()));
    return text;
}
