/*
 * Captures from one AJA card: setting a channel opens the card, setting a mode configures routing
 * and transfer buffers, and a capture thread then pulls frames and hands them to the delegate. The
 * first start creates that thread, which sleeps between a stop and the next start. It also watches
 * the input format, sends null frames while the signal is gone and restarts the card when it
 * returns. settingsMutex_ guards channel and mode, buffersMutex_ the transfer memory, threadMutex_
 * the thread's state, passMutex_ one capture pass. When nested, passMutex_ is taken first, and
 * buffersMutex_ before settingsMutex_.
 */
#include "inputkit/ZUVAJAVideoDevice.h"

#include "inputkit/VRQDeviceDiscovery.h"
#include "inputkit/ZUVAJAChannelList.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSMemoryStream.h"
#include "core/cs/ZUVCSTimecode.h"
#include "inputkit/ZUVCaptionUtilities.h"
#include "inputkit/ZUVLine21Captioner.h"
#include "inputkit/drivers/ZUVSimulatedAJACard.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

using namespace zuv::aja;

namespace {

// With 16 channels of 4-byte samples this holds 410,624 / 64 = 6,416 samples per channel.
constexpr uint32_t kAudioBufferSize = 0x64400; // 410,624 bytes
constexpr size_t kCaptionBufferSize = 263;
constexpr long kFirstCaptionLine = 9, kLastCaptionLine = 20;

// The AJA family joins discovery when the kit is loaded.
const bool registered = [] {
    // Registration is a side effect of this static initialiser. The first callback makes a device
    // and ignores the number it is given; the second needs no device, since
    // releaseCardsIntoStandardMode opens the cards through a driver of its own.
    VRQDeviceDiscovery::registerFamily(
        VRQDeviceTypeAJA, {[](uint64_t) -> VRQDevice::Ptr { return std::make_shared<ZUVAJAVideoDevice>(); },
                           [] { ZUVAJAVideoDevice::releaseCardsIntoStandardMode(); }});
    return true;
}();

// The video formats whose VANC carries captions: the 23.98, 24, 29.97, 30,
// 59.94 and 60 Hz HD formats.
bool formatWantsVANC(uint32_t format) {
    constexpr uint32_t kFormats[] = {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 19, 20, 21, 24, 25, 29, 30};
    return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats);
}

// A time of day from RP 188 words, dated today.
ZUVCSTimecodeValue timecodeOf(const RP188 &rp188) {
    const RP188Time time = rp188Time(rp188);
    ZUVCSTimecodeValue tc = 0, date = 0, result = 0;
    zuvCSTimecode_initWithTimecodeFields(&tc, time.hours, time.minutes, time.seconds, time.frames);
    zuvCSTimecode_initWithCalendarDate(&date);
    zuvCSTimecode_initWithDateAndTimecode(&result, &date, &tc);
    return result;
}

} // namespace

// The memory of one capture set-up, replaced as a whole when a mode is set. The transfer holds raw
// pointers into video and audio, so neither vector may be resized once the transfer has been
// filled in.
struct ZUVAJAVideoDevice::Buffers {
    std::vector<uint8_t> video, audio;
    AutoCirculateTransfer transfer;
    AutoCirculateTransferStatus status;
    // width and tenBit are fixed with the mode; bytesPerRow and geometry are refreshed for each
    // transferred frame, before its captions are parsed.
    uint32_t bytesPerRow = 0, width = 0;
    bool tenBit = false;
    uint32_t geometry = 0;
};

ZUVAJAVideoDevice::ZUVAJAVideoDevice() : card_(makeAJADriver()) {
    // Read once here, so a later change of the setting does not reach a device that already
    // exists.
    wantsVideoInputPassthrough_ = zuv::UserDefaults::standard().boolean("enableAJAVideoInputPassthrough");
    if (wantsVideoInputPassthrough_)
        ZUVCSLogLevel(kZUVLogInfo, "AJA Cards will passthrough video input where available. This cuts video inputs "
                                   "in half on cards that support bi-directional SDI");
}

// The capture thread uses card_, so it must be joined before the card is stopped and closed. quit_
// is set under threadMutex_ so that a thread about to wait cannot miss it; it also cuts short a
// pause in progress.
ZUVAJAVideoDevice::~ZUVAJAVideoDevice() {
    {
        std::lock_guard lock(threadMutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (isStreaming_.load()) card_->autoCirculateStop(channelSpec_);
    card_->close();
}

// Shared by all devices of the process: the last mode set wins. It points into the constant table
// of supportedAJAModes, so nobody has to free it.
std::atomic<const ZUVAJAModeEntry *> ZUVAJAVideoDevice::m_current_video_mode{nullptr};

uint32_t ZUVAJAVideoDevice::frameSizeForVideoMode(const VRQVideoMode &mode) { return ajaFrameSizeForVideoMode(mode); }

std::vector<VRQChannel::Ptr> ZUVAJAVideoDevice::channels() {
    return ajaChannels(*card_, wantsVideoInputPassthrough_);
}

// Finds the card again by the text of its serial number rather than by index, opens it and caches
// its abilities. The later set-up calls depend on this: without an open card and device_,
// setVideoModeWithName refuses.
bool ZUVAJAVideoDevice::setChannel(const VRQChannel::Ptr &channel) {
    if (channel && channel->serialNumber()) {
        const uint32_t count = card_->deviceCount();
        for (uint32_t index = 0; index < count; ++index) {
            DeviceInfo info;
            if (!card_->deviceInfo(index, info) || ajaSerialNumberText(info.serialNumber) != *channel->serialNumber())
                continue;
            // The serial number matched, so no other card is tried when this one cannot be opened.
            if (!card_->open(index)) break;
            // Takes the card out of its standard services; releaseCardsIntoStandardMode is the
            // counterpart that puts them back.
            card_->setEveryFrameServices(EveryFrameOEMTasks);
            card_->setMultiFormatMode(true);
            card_->openedDeviceInfo(deviceInfo_);
            deviceID_ = deviceInfo_.deviceID;
            {
                std::lock_guard lock(settingsMutex_);
                nativeAudioChannels_ = deviceInfo_.maxAudioChannels;
            }
            ZUVCSLogLevel(kZUVLogInfo, "AJA Max Audio Channels: %i", int(deviceInfo_.maxAudioChannels));
            device_ = channel;
            return true;
        }
    }
    ZUVCSLogLevel(kZUVLogInfo, "Open Failed");
    return false;
}

std::vector<std::string> ZUVAJAVideoDevice::supportedVideoModes() {
    std::vector<std::string> names;
    if (!card_->isOpen()) return names;
    for (const ZUVAJAModeEntry &entry : supportedAJAModes())
        if (card_->canDoVideoFormat(deviceID_, entry.videoFormat)) names.push_back(entry.mode.name);
    return names;
}

VRQVideoMode ZUVAJAVideoDevice::videoMode() const {
    std::lock_guard lock(settingsMutex_);
    return videoMode_;
}

// Takes settingsMutex_ itself, so a caller must not hold it; convertAudio releases the lock before
// calling this.
ZUVAudioProperties::Ptr ZUVAJAVideoDevice::audioPropertiesForBitRate(uint64_t bitrate) const {
    std::lock_guard lock(settingsMutex_);
    return ZUVAudioProperties::propertiesForDevice(VRQDeviceTypeAJA, bitrate, nativeAudioChannels_);
}

ZUVAudioProperties::Ptr ZUVAJAVideoDevice::audioProperties() const {
    return audioPropertiesForBitRate(audioBitrate_.load());
}

// A port outside 0 to 7 leaves the previous channel, audio system and crosspoint in force. Locks
// settingsMutex_ itself, so it has to be called before the caller takes that lock.
void ZUVAJAVideoDevice::setChannelWithDevice(const VRQChannel &channel) {
    ZUVAJAChannelSpec spec;
    if (!ajaChannelSpecForIterator(channel.iterator(), spec)) return;
    std::lock_guard lock(settingsMutex_);
    channel_ = spec.channel;
    audioSystem_ = spec.audioSystem;
    channelSpec_ = spec.crosspoint;
}

// Points the channel at one end of its buffer range. On a card other than an Io XT, channel 2 gets
// buffer 14 when first is true and 20 otherwise.
void ZUVAJAVideoDevice::setInputFrameStart(bool first) {
    const uint32_t channel = channel_;
    if (deviceID_ == kAJADeviceIDIoXT)
        ZUVCSLogLevel(kZUVLogInfo, "Detected IoXT. Setting alternative buffer sizes.");
    card_->setInputFrame(channel, ajaInputFrame(deviceID_, channel, first));
}

// Sets the card up for a named mode in a fixed order: stop the old transfer, configure the
// channels, set the format, route, allocate the buffers, then prepare AutoCirculate. False means
// no open card, no channel or no usable mode of that name; a card call that fails later is at most
// logged. Capture itself begins in startStreaming.
bool ZUVAJAVideoDevice::setVideoModeWithName(const std::string &name) {
    if (!card_->isOpen() || !device_) return false;
    // 1-2: the entry, remembered for the process.
    const ZUVAJAModeEntry *entry = nullptr;
    for (const ZUVAJAModeEntry &candidate : supportedAJAModes())
        if (candidate.mode.name == name && card_->canDoVideoFormat(deviceID_, candidate.videoFormat)) {
            entry = &candidate;
            break;
        }
    if (!entry) return false;
    m_current_video_mode.store(entry);
    // 3
    setChannelWithDevice(*device_);
    // Copies taken under one lock, so that the card calls below work on a consistent set without
    // holding settingsMutex_ through them.
    uint32_t channel, spec, audioSystem, nativeChannels;
    {
        std::lock_guard lock(settingsMutex_);
        framerate_ = entry->mode.framerate;
        currentVideoFormat_ = entry->videoFormat;
        currentFrameBufferFormat_ = entry->frameBufferFormat;
        channel = channel_;
        spec = channelSpec_;
        audioSystem = audioSystem_;
        nativeChannels = nativeAudioChannels_;
    }
    const uint32_t frameBufferFormat = entry->frameBufferFormat;
    // 4-5
    card_->enableOutputInterrupt(0);
    card_->enableInputInterrupt(channel);
    card_->subscribeInputVerticalEvent(channel);
    // An AutoCirculate still active from an earlier mode is stopped before its channel and buffers
    // are changed.
    AutoCirculateStatus status;
    if (card_->autoCirculateStatus(spec, status) && status.state != AutoCirculateDisabled)
        card_->autoCirculateStop(spec);
    // 6-7
    setInputFrameStart(true);
    card_->setMode(channel, ModeCapture);
    card_->setFrameBufferFormat(channel, frameBufferFormat);
    card_->enableChannel(channel);
    // 8: four links of a 2160-line picture.
    if (isAJA4KMode(entry->mode)) {
        // A 2160-line picture takes channels 0 to 3, whatever channel the port drives; this loop
        // enables the ones after channel 0.
        for (Channel c = 1; c < 4; ++c) card_->enableChannel(c);
        if (deviceInfo_.bidirectionalSDI) {
            // Bidirectional connectors can be outputs, so they are switched to receive, and a few
            // vertical intervals are allowed to pass before capture is set up on them.
            for (Channel c = 0; c < 4; ++c) card_->setSDITransmitEnable(c, false);
            card_->waitForOutputVerticalInterrupt(0, 3);
        }
        for (Channel c = 0; c < 4; ++c) {
            card_->setFrameBufferFormat(c, frameBufferFormat);
            card_->setMode(c, ModeCapture);
        }
    }
    // 9: the two links of a "B" picture.
    if (isAJA1080BMode(entry->mode)) {
        // Rounds down to the even channel of the pair: channels 2 and 3 both give first = 2 and
        // second = 3.
        const Channel first = channel - channel % 2, second = first + 1;
        if (channel % 2 == 0) card_->enableChannel(second);
        if (deviceInfo_.bidirectionalSDI) {
            card_->setSDITransmitEnable(first, false);
            card_->setSDITransmitEnable(second, false);
            card_->waitForOutputVerticalInterrupt(0, 1);
        }
        for (Channel c : {first, second}) {
            card_->setFrameBufferFormat(c, frameBufferFormat);
            card_->setMode(c, ModeCapture);
        }
    }
    // 10
    ZUVCSLogLevel(kZUVLogInfo, "Will set video format to %i on channel %i", int(entry->videoFormat), int(channel));
    if (!card_->setVideoFormat(entry->videoFormat, true, false, channel))
        ZUVCSLogLevel(kZUVLogError, "Couldn't set video format on channel %i", int(channel));
    {
        std::lock_guard lock(settingsMutex_);
        videoMode_ = entry->mode; // routing reads the mode
    }
    // 11
    buildRouting();
    // Has to follow buildRouting, because the choice of reference reads the input source that
    // routeVideo stores.
    setReferenceSource();
    // 12-15: the transfer buffers, made while the capture thread keeps off them.
    const uint32_t writeSize = card_->videoWriteSize(entry->videoFormat, frameBufferFormat, true, false);
    ZUVCSLogLevel(kZUVLogInfo, "Video Write size is %lu", (unsigned long)writeSize);
    {
        std::lock_guard lock(buffersMutex_);
        auto buffers = std::make_unique<Buffers>();
        // Rounded down to a multiple of four bytes: a size of 1003 would become 1000.
        buffers->video.assign(writeSize & ~3u, 0);
        buffers->audio.assign(kAudioBufferSize, 0);
        AutoCirculateTransfer &transfer = buffers->transfer;
        transfer.crosspoint = spec;
        // These pointers stay valid when the unique_ptr is moved into buffers_ below, as the move
        // leaves the Buffers object where it is.
        transfer.videoBuffer = buffers->video.data();
        transfer.videoBufferSize = uint32_t(buffers->video.size());
        transfer.videoDMAOffset = 0;
        transfer.audioBuffer = buffers->audio.data();
        transfer.audioBufferSize = kAudioBufferSize;
        transfer.audioStartSample = 0;
        transfer.audioNumChannels = nativeChannels;
        transfer.frameRepeatCount = 1;
        transfer.transferFlags = 0;
        transfer.disableExtraAudioInfo = true;
        buffers->width = uint32_t(entry->mode.width);
        buffers->tenBit = frameBufferFormat == FrameBufferFormat10BitYCbCr;
        // Frees the previous set. frameFromTransfer holds buffersMutex_ through its transfer and
        // copy, so the old memory cannot vanish under it.
        buffers_ = std::move(buffers);
    }
    // 16-20
    card_->sleepMs(500);
    // Comes after buildRouting, since routeAudio ends by turning loop-back off on audio system 0.
    const bool loopBack = card_->setAudioLoopBack(true, audioSystem);
    ZUVCSLogLevel(kZUVLogInfo, "Will start AJA card with audio system %i", int(audioSystem));
    // Only prepares the buffer range; frames begin to flow with autoCirculateStart in
    // startStreaming.
    initAutoCirculate();
    ZUVCSLogLevel(kZUVLogInfo, "Did start AJA card %s", loopBack ? "successfully" : "with unknown error.");
    // 21
    std::lock_guard lock(settingsMutex_);
    videoFrameSize_ = frameSizeForVideoMode(entry->mode);
    return true;
}

// Hands AutoCirculate the first and last buffer of the channel, for example 7 and 13 for channel 1
// or 5 and 9 on an Io XT. Audio and RP 188 are requested here because frameFromTransfer takes both
// from the transfer. Called when a mode is set, when a lost signal is rerouted, and when a start
// finds the card disabled.
bool ZUVAJAVideoDevice::initAutoCirculate() {
    uint32_t spec, channel, audioSystem;
    {
        std::lock_guard lock(settingsMutex_);
        spec = channelSpec_;
        channel = channel_;
        audioSystem = audioSystem_;
    }
    return card_->autoCirculateInit(spec, int32_t(ajaInputFrame(deviceID_, channel, true)),
                                    int32_t(ajaInputFrame(deviceID_, channel, false)), 1, audioSystem,
                                    AutoCirculateWithAudio | AutoCirculateWithRP188);
}

// Translates the selected input and the mode into a list of connections, which is applied in one
// call at the end. It also records what later steps need: the input source, its crosspoint, and
// whether several links are in use. The mode and format must already be stored, as they are read
// from the settings.
void ZUVAJAVideoDevice::routeVideo() {
    std::string input = videoInput();
    if (input.empty()) {
        ZUVCSLogLevel(kZUVLogInfo, "There was no video input selected. Defaulting to SDI.");
        input = "SDI";
    }
    uint32_t channel, format, frameBufferFormat;
    VRQVideoMode mode;
    {
        std::lock_guard lock(settingsMutex_);
        channel = channel_;
        format = currentVideoFormat_;
        frameBufferFormat = currentFrameBufferFormat_;
        mode = videoMode_;
    }
    // An input name that is not recognised keeps these values and so gets SDI 1, whereas an empty
    // name was turned into "SDI" and gets the channel's own connector.
    uint32_t source = InputSourceSDI1, crosspoint = XptSDIIn1;
    if (input == "SDI") {
        source = InputSourceSDI1 + channel;
        // Channels count from 0 and connectors from 1, hence the + 1 here and in the routes below.
        crosspoint = sdiInputCrosspoint(channel + 1);
        ZUVCSLogLevel(kZUVLogInfo, "Routing SDI");
        // A source past the card's last input falls back to SDI 1: with 4 inputs, channel 5 gives
        // SDI1 + 5, which is beyond SDI1 + 3.
        if (source > InputSourceSDI1 + deviceInfo_.videoInputs - 1 || source > InputSourceSDI8) source = InputSourceSDI1;
    } else if (input == "HDMI") {
        source = InputSourceHDMI;
        crosspoint = XptHDMIIn;
        ZUVCSLogLevel(kZUVLogInfo, "Routing HDMI");
    } else if (input == "Analog") {
        source = InputSourceAnalog;
        crosspoint = XptAnalogIn;
        ZUVCSLogLevel(kZUVLogInfo, "Routing Analog In");
    } else {
        ZUVCSLogLevel(kZUVLogError, "There is no videoInput \"%s\". Defaulting to SDI", input.c_str());
    }
    {
        std::lock_guard lock(settingsMutex_);
        // setReferenceSource reads the source and inputFormat the crosspoint, so both are stored
        // together.
        inputSource_ = source;
        inputSourceID_ = crosspoint;
    }
    using D = RouteDestination;
    std::vector<RouteConnection> route = {{{D::FrameBuffer, channel + 1}, crosspoint}};
    if (deviceInfo_.bidirectionalSDI) {
        card_->setSDITransmitEnable(channel, false);
    } else {
        if (input == "HDMI") {
            ZUVCSLogLevel(kZUVLogInfo, "Routing HDMI Passthrough...");
            route.push_back({{D::HDMIOut, 1}, XptHDMIIn});
        }
        // Without bidirectional connectors, the input is also passed to the SDI output of the same
        // number, for the first four channels.
        if (channel < 4) route.push_back({{D::SDIOut, channel + 1}, sdiInputCrosspoint(channel + 1)});
    }
    const bool fourK = isAJA4KMode(mode);
    if (fourK) {
        ZUVCSLogLevel(kZUVLogInfo, "Will cable 4K input...");
        // Frame buffers 2 to 4 each take the SDI input of their own number.
        for (uint32_t n = 2; n <= 4; ++n) route.push_back({{D::FrameBuffer, n}, sdiInputCrosspoint(n)});
    }
    // capturePass reads this flag and bModeActive_ to decide whether the input format can be
    // compared with the mode.
    fourKModeActive_.store(fourK);
    const bool bMode = isAJA1080BMode(mode);
    if (bMode) {
        ZUVCSLogLevel(kZUVLogInfo, "Will cable two frame buffers for %s input...", mode.name.c_str());
        // The second link of the pair: SDI 1 -> 2, 3 -> 4, 5 -> 6, 7 -> 8.
        if (crosspoint == XptSDIIn1 || crosspoint == XptSDIIn3 || crosspoint == sdiInputCrosspoint(5) ||
            crosspoint == sdiInputCrosspoint(7)) {
            // Recovers the connector number from the crosspoint. For SDI 3 the search ends at n =
            // 3, and frame buffer 4 is fed from SDI 4.
            uint32_t n = 1;
            while (sdiInputCrosspoint(n) != crosspoint) ++n;
            route.push_back({{D::FrameBuffer, n + 1}, sdiInputCrosspoint(n + 1)});
        }
    }
    bModeActive_.store(bMode);
    if (wantsVideoInputPassthrough_ && deviceInfo_.bidirectionalSDI) {
        ZUVCSLogLevel(kZUVLogInfo, "Will force bi-directional passthrough.");
        // Turns a connector of the upper half into an output for this input. With 8 inputs,
        // channel 1 uses channel 4 + 1 = 5, which is SDI output 6; with 4 inputs it uses channel
        // 3, SDI output 4. The route counts outputs from 1, the mode and transmit calls from 0,
        // hence out - 1.
        card_->setMode(deviceInfo_.videoInputs / 2 + channel, ModeDisplay);
        if (channel < 4) {
            const uint32_t out = deviceInfo_.videoInputs == 8 ? channel + 5 : channel + 3;
            route.push_back({{D::SDIOut, out}, sdiInputCrosspoint(channel + 1)});
            card_->setSDITransmitEnable(out - 1, true);
        }
    }
    if (formatWantsVANC(format)) {
        // The tall frame adds rows above the picture for the ancillary data. frameFromTransfer
        // must skip them, and the caption search reads them.
        card_->setVANCMode(VANCTall, false, channel);
        if (frameBufferFormat == FrameBufferFormat8BitYCbCr) {
            // An 8-bit buffer cannot hold whole 10-bit ancillary words, so the card is asked to
            // shift them.
            ZUVCSLogLevel(kZUVLogInfo, "Will shift VANC...");
            if (!card_->setVANCShiftMode(channel, true)) ZUVCSLogLevel(kZUVLogInfo, "Couldn't shift VANC...");
        }
    }
    card_->applySignalRoute(route, false);
}

// Selects the audio source for the channel's audio system and sets its format. An unknown input
// name leaves the source as it was, but the channel count, rate, buffer size and clock are still
// applied.
void ZUVAJAVideoDevice::routeAudio() {
    const std::string input = audioInput();
    uint32_t channel, audioSystem;
    {
        std::lock_guard lock(settingsMutex_);
        channel = channel_;
        audioSystem = audioSystem_;
    }
    if (input.empty() || input == "SDI") {
        const uint32_t n = channel + 1;
        ZUVCSLogLevel(kZUVLogInfo, "Routing SDI Audio Channel %i", int(n));
        card_->setAudioSystemInputSource(audioSystem, AudioInputEmbedded, n);
        card_->setEmbeddedAudioInput(n, audioSystem);
    } else if (input == "HDMI") {
        ZUVCSLogLevel(kZUVLogInfo, "Routing HDMI Audio");
        card_->setAudioSystemInputSource(audioSystem, AudioInputHDMI, 1);
    } else if (input == "AES") {
        card_->setAudioSystemInputSource(audioSystem, AudioInputAES, 1);
    } else if (input == "Analog") {
        card_->setAudioSystemInputSource(audioSystem, AudioInputAnalog, 1);
    }
    card_->setNumberAudioChannels(deviceInfo_.maxAudioChannels, audioSystem);
    card_->setAudioRate(AudioRate48k, audioSystem);
    card_->setAudioBufferSize(AudioBufferBig, audioSystem);
    // The audio clock follows the incoming video, which keeps the samples in step with the
    // captured frames.
    card_->setEmbeddedAudioClock(EmbeddedAudioClockVideoInput, audioSystem);
    card_->setAudioLoopBack(false, 0);
}

void ZUVAJAVideoDevice::buildRouting() {
    routeVideo();
    routeAudio();
    // After a lost signal the transfer has to be prepared again along with the routes. During a
    // first mode set-up the flag is normally clear, and setVideoModeWithName does this itself once
    // its buffers exist.
    if (lostSignal_.load()) initAutoCirculate();
}

// Prefers input 1 as reference and falls back to the captured input. If the present reference
// carries a signal but is not input 1, input 1 is tried and the format read again; if that finds
// nothing, the source chosen by routeVideo is used. With an analog source, or a reference that
// cannot be read, the setting is left alone.
void ZUVAJAVideoDevice::setReferenceSource() {
    uint32_t source;
    {
        std::lock_guard lock(settingsMutex_);
        source = inputSource_;
    }
    uint32_t reference = 0;
    if (source == InputSourceAnalog || !card_->reference(reference)) return;
    uint32_t referenceFormat = card_->referenceVideoFormat();
    if (referenceFormat != VideoFormatUnknown && reference != ReferenceInput1) {
        if (!card_->setReference(ReferenceInput1)) ZUVCSLogLevel(kZUVLogError, "Couldn't set Reference to SDI1.");
        referenceFormat = card_->referenceVideoFormat();
    }
    if (referenceFormat == VideoFormatUnknown) card_->setReference(referenceOfInputSource(InputSource(source)));
}

void ZUVAJAVideoDevice::setRP188Source(int32_t source) {
    const uint32_t value = rp188SourceValue(source);
    uint32_t channel;
    {
        std::lock_guard lock(settingsMutex_);
        channel = channel_;
    }
    if (!card_->setRP188Source(channel, value)) ZUVCSLogLevel(kZUVLogError, "Set RP188 Source failed!");
    // The mask and the shift confine the write to the register's top byte: a value of 2 lands as
    // 0x02000000 and the lower 24 bits are kept.
    card_->writeRegister(kRegisterRP188Source, value, 0xFF000000u, 24);
}

// Works without a device object: it walks through the cards with its own driver, skips those it
// cannot open and writes only where the services differ from the standard ones.
void ZUVAJAVideoDevice::releaseCardsIntoStandardMode() {
    auto driver = makeAJADriver();
    const uint32_t count = driver->deviceCount();
    for (uint32_t index = 0; index < count; ++index) {
        if (!driver->open(index)) continue;
        uint32_t mode = 0;
        if (driver->everyFrameServices(mode) && mode != EveryFrameStandard)
            driver->setEveryFrameServices(EveryFrameStandard);
        driver->close();
    }
}

// Called by the host, and by the capture thread itself when a lost signal returns. The card is
// started before isStreaming_ is set, so the waiting thread does not begin a pass until
// AutoCirculate has been started.
bool ZUVAJAVideoDevice::startStreaming() {
    warnAboutNonDecodableCC_.store(true);
    {
        std::lock_guard lock(threadMutex_);
        // The thread stays joinable across stops, so a later start only wakes it. Testing quit_
        // under the same lock prevents a thread from being created once destruction has begun.
        if (!thread_.joinable() && !quit_) {
            loopRunning_.store(true);
            thread_ = std::thread([this] { autoCirculateLoop(); });
        }
    }
    // The flag is still set here during a recovery, and after a stop made while the signal was
    // gone; either way the routes are rebuilt and given a second to settle.
    if (lostSignal_.load()) {
        buildRouting();
        pause(1000);
    }
    uint32_t spec;
    {
        std::lock_guard lock(settingsMutex_);
        spec = channelSpec_;
    }
    // A stop disables AutoCirculate: a later start initialises it again.
    AutoCirculateStatus status;
    if (card_->autoCirculateStatus(spec, status) && status.state == AutoCirculateDisabled) initAutoCirculate();
    if (card_->autoCirculateStart(spec, 0)) {
        setStreaming(true);
        return true;
    }
    setStreaming(false);
    ZUVCSLogLevel(kZUVLogInfo, "Start Streaming Failed!");
    return false;
}

// Stops the card from the host or from the capture thread. It returns true in either case; a card
// that refuses to stop shows in the log and in isStreaming_, which then stays true.
bool ZUVAJAVideoDevice::stopStreaming() {
    uint32_t spec;
    {
        std::lock_guard lock(settingsMutex_);
        spec = channelSpec_;
    }
    std::unique_lock<std::mutex> pass;
    // The capture thread already holds passMutex_ while it runs a pass, so taking the mutex again
    // here would deadlock its own recovery.
    if (std::this_thread::get_id() != captureThread_.load()) {
        // The host's stop: a pass in progress ends (and delivers) first.
        {
            std::lock_guard lock(threadMutex_);
            // Changed under threadMutex_ so that a pause on the capture thread sees the stop and
            // ends early instead of holding the host up.
            hostStops_.fetch_add(1);
            // While this is above zero the loop does not begin another pass, so the capture thread
            // cannot keep taking passMutex_ ahead of the waiting host.
            ++stopsPending_;
        }
        wake_.notify_all();
        pass = std::unique_lock(passMutex_);
        std::lock_guard lock(threadMutex_);
        --stopsPending_;
    }
    // For a host stop, pass is still held here, so no capture pass runs while the card stops and
    // the flag changes.
    if (card_->autoCirculateStop(spec)) {
        setStreaming(false);
    } else {
        setStreaming(true);
        ZUVCSLogLevel(kZUVLogInfo, "Stop Streaming Failed!");
    }
    wake_.notify_all();
    return true;
}

// Takes threadMutex_, so the caller must not hold it.
void ZUVAJAVideoDevice::setStreaming(bool streaming) {
    {
        // Under the thread's lock, so that the idle thread cannot miss it.
        std::lock_guard lock(threadMutex_);
        isStreaming_.store(streaming);
    }
    wake_.notify_all();
}

// Waits for the given time and returns false only when the device is being destroyed. On the
// capture thread a host stop also ends the wait, but the result is then still true, so callers
// there have to check stoppedByHost() themselves. Other wake-ups do not shorten it, because the
// condition is tested again.
bool ZUVAJAVideoDevice::pause(int milliseconds) {
    std::unique_lock lock(threadMutex_);
    const bool onCaptureThread = std::this_thread::get_id() == captureThread_.load();
    wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                   [&] { return quit_ || (onCaptureThread && stoppedByHost()); });
    return !quit_;
}

uint32_t ZUVAJAVideoDevice::inputFormat() {
    uint32_t crosspoint;
    {
        std::lock_guard lock(settingsMutex_);
        crosspoint = inputSourceID_;
    }
    InputSource source{};
    // A crosspoint with no matching source counts as an unknown format, which capturePass treats
    // like a missing signal.
    if (!inputSourceOfCrosspoint(crosspoint, source)) return VideoFormatUnknown;
    return card_->inputVideoFormat(source, false);
}

// Body of the capture thread: sleep until streaming, then run one pass at a time under passMutex_.
// The mutex is released between passes, which is where a host stop gets in.
void ZUVAJAVideoDevice::autoCirculateLoop() {
    captureThread_.store(std::this_thread::get_id());
    while (true) {
        {
            // While stopped the thread waits to be started again, or to end.
            std::unique_lock lock(threadMutex_);
            wake_.wait(lock, [&] { return quit_ || (isStreaming_.load() && stopsPending_ == 0); });
            if (quit_) break;
        }
        std::lock_guard pass(passMutex_);
        // Remembers the count of host stops at the start of the pass, so that a stop arriving
        // during it can be told from earlier ones.
        passStops_ = hostStops_.load();
        // A stop may have completed between the end of the wait and the taking of passMutex_, so
        // the flag is checked again.
        if (!isStreaming_.load()) continue;
        if (!capturePass()) break;
    }
    loopRunning_.store(false);
}

// Does one round: check the signal, recover if it was lost, then fetch and deliver at most one
// frame. True means carry on, even when no frame came; false ends the thread's loop.
bool ZUVAJAVideoDevice::capturePass() {
    uint32_t spec, currentFormat;
    {
        std::lock_guard lock(settingsMutex_);
        spec = channelSpec_;
        currentFormat = currentVideoFormat_;
    }
    AutoCirculateStatus status;
    card_->autoCirculateStatus(spec, status);
    uint32_t format = inputFormat();
    // Skipped for modes that use several links, because inputFormat reads only one input and its
    // format need not be that of the whole picture.
    if (!fourKModeActive_.load() && !bModeActive_.load()) {
        while (format != currentFormat) {
            // Null frames tell the delegate, about every 16 ms, that there is no picture while the
            // format differs.
            sendFrameToDelegate(nullptr);
            if (!pause(16)) return false;
            // exchange lets the message through only for the first round of a loss.
            if (!lostSignal_.exchange(true)) ZUVCSLogLevel(kZUVLogError, "Lost Video Signal!");
            if (!isStreaming_.load() || stoppedByHost()) return true;
            format = inputFormat();
        }
    }
    if (lostSignal_.load()) {
        ZUVCSLogLevel(kZUVLogInfo, "Video Signal back... restarting streaming. Will stop!");
        // Runs on the capture thread, so stopStreaming skips the pass lock. The sequence is stop,
        // wait a second, then start, which rebuilds the routing because lostSignal_ is still set.
        stopStreaming();
        if (!pause(1000)) return false;
        if (stoppedByHost()) return true; // stays stopped; the next start rebuilds the routing
        startStreaming();
        ZUVCSLogLevel(kZUVLogInfo, "Streaming back online!");
        // Must be cleared only after startStreaming, which looks at the flag to decide whether to
        // rebuild the routes and prepare the transfer.
        lostSignal_.store(false);
        return true; // the card's status is read again
    }
    const uint32_t referenceFormat = card_->referenceVideoFormat();
    const uint32_t geometry = card_->frameGeometry(0);
    // Nothing to fetch yet: waiting for the next vertical interval keeps the loop from spinning.
    if (status.state != AutoCirculateRunning || status.bufferLevel == 0) {
        card_->waitForInputVerticalInterrupt(0);
        return true;
    }
    VRQFrame::Ptr frame = frameFromTransfer(geometry, referenceFormat, format);
    if (!frame) {
        // A mode without a known picture size can never give a frame, so the loop ends. Other
        // failures, such as a transfer that did not succeed, are tried again after the next
        // vertical interval.
        if (videoMode().height != 0 && frameSizeForVideoMode(videoMode()) == 0) {
            ZUVCSLogLevel(kZUVLogInfo, "NO VALID VIDEODATA FROM CARD! DROP!");
            sendFrameToDelegate(nullptr);
            return false;
        }
        card_->waitForInputVerticalInterrupt(0);
        return true;
    }
    sendFrameToDelegate(frame);
    return true;
}

// Moves one frame from the card into buffers_ and copies picture, audio, timecodes and captions
// into a new VRQFrame. Returns null without buffers, after a failed transfer or for a mode of
// unknown size; timestamp_ is then not advanced.
VRQFrame::Ptr ZUVAJAVideoDevice::frameFromTransfer(uint32_t geometry, uint32_t referenceFormat,
                                                   uint32_t inputFormat) {
    VRQVideoMode mode;
    uint32_t channel;
    uint64_t framerate;
    {
        std::lock_guard lock(settingsMutex_);
        mode = videoMode_;
        channel = channel_;
        framerate = framerate_;
    }
    VRQFrame::Ptr frame = VRQFrame::create();
    RP188 registers;
    const bool haveRegisters = card_->readRP188Registers(channel, registers);
    // This timecode is read from the card's registers before the transfer; the RP 188 one further
    // down comes with the transferred frame itself.
    if (haveRegisters) frame->setLTCTimecode(timecodeOf(registers));
    frame->setValidLTCTimecode(haveRegisters);

    // Held to the end of the method, because the picture, the audio and the captions are all read
    // from the shared buffers. settingsMutex_ is taken inside it below, so no code may take the
    // two in the opposite order.
    std::lock_guard lock(buffersMutex_);
    if (!buffers_) return nullptr;
    Buffers &buffers = *buffers_;
    if (!card_->autoCirculateTransfer(buffers.transfer, buffers.status)) return nullptr;
    const uint32_t size = frameSizeForVideoMode(mode);
    if (size == 0 || mode.height == 0) return nullptr;
    frame->setWidth(uint32_t(mode.width));
    frame->setHeight(uint32_t(mode.height));
    // For 1080 lines of '2vuy' this is 4147200 / 1080 = 3840 bytes.
    frame->setBytesPerRow(size / uint32_t(mode.height));
    frame->setPixelFormat(uint32_t(mode.pixelFormat));
    buffers.bytesPerRow = frame->bytesPerRow();
    buffers.geometry = geometry;

    // The picture follows the ancillary rows.
    const size_t rows = geometry == FrameGeometry1280x740 ? 20 : geometry == FrameGeometry1920x1112 ? 32 : 0;
    const size_t offset = std::min(rows * frame->bytesPerRow(), buffers.video.size());
    // Both limits keep the copy inside the buffer; if the buffer is shorter than a full picture,
    // the frame gets fewer bytes than size.
    const size_t copy = std::min<size_t>(size, buffers.video.size() - offset);
    frame->setVideoData(VRQFrame::makeData(
        std::vector<uint8_t>(buffers.video.begin() + ptrdiff_t(offset), buffers.video.begin() + ptrdiff_t(offset + copy))));
    allocatedFrames_.fetch_add(1);

    // The card's byte count is kept inside the audio buffer.
    const size_t audioBytes = std::min<size_t>(buffers.status.audioBufferSize, buffers.audio.size());
    std::vector<uint8_t> cardAudio(buffers.audio.begin(), buffers.audio.begin() + ptrdiff_t(audioBytes));
    if (audioBitrate_.load() == 16)
        convertAudio(*frame, cardAudio);
    else
        frame->setAudioData(VRQFrame::makeData(std::move(cardAudio)));

    const auto duration = int64_t(mode.framerateDenominator);
    // Advanced before it is used, in units of the mode's framerate denominator: with a denominator
    // of 1001, successive frames are 1001 apart.
    timestamp_ += duration;
    frame->setDuration(duration);
    frame->setTimestamp(timestamp_);
    frame->setHardwareReferenceClockTimestamp(buffers.status.frameStampCurrentTime);
    // A framerate of 2997 gives 33,366,700; zero gives 0 instead of a division by zero.
    frame->setHardwareReferenceClockDuration(framerate ? int64_t(100000000000ULL / framerate) : 0);

    const RP188 &rp188 = buffers.status.currentRP188;
    if (rp188Present(rp188)) frame->setRP188LTCTimecode(timecodeOf(rp188));
    frame->setValidRP188LTCTimecode(rp188Present(rp188));

    // 1 stands for no reference signal, 5 for a reference of the input's own format and 3 for one
    // of another format.
    frame->setReferenceFlags(referenceFormat == VideoFormatUnknown ? 1 : referenceFormat == inputFormat ? 5 : 3);
    frame->setFlags(frame->flags() | kVRQFrameFlagHardwareFrame);

    uint32_t currentFormat;
    {
        std::lock_guard settings(settingsMutex_);
        currentFormat = currentVideoFormat_;
    }
    if (currentFormat == VideoFormat525i5994) {
        uint8_t pair[2];
        // Reads the second row of the picture, one row past the offset.
        if (ajaLine21Pair(buffers.video.data(), buffers.video.size(), offset + frame->bytesPerRow(),
                          frame->bytesPerRow(), buffers.tenBit, pair)) {
            frame->setClosedCaptionData(VRQFrame::makeData({pair[0], pair[1]}));
            frame->setFlags(frame->flags() | kVRQFrameFlagCEA608);
        }
    } else {
        extractCaptionsFromFrame(*frame, buffers);
    }
    return frame;
}

// Turns the card's 4-byte samples into 16-bit ones. If the converter cannot be made or gives no
// output, the frame carries the card's samples unchanged and the failure is logged.
void ZUVAJAVideoDevice::convertAudio(VRQFrame &frame, const std::vector<uint8_t> &cardAudio) {
    uint32_t channels;
    {
        std::lock_guard lock(settingsMutex_);
        channels = std::max<uint32_t>(nativeAudioChannels_, 1);
    }
    // Made on first use and then kept, so later frames reuse it; if it could not be made, the next
    // frame tries again.
    if (!audioConverter_) {
        const auto from = audioPropertiesForBitRate(24), to = audioPropertiesForBitRate(16);
        if (from && to)
            audioConverter_ =
                ZUVEmvarAudioConverter::initWithInputASBD(from->audioStreamBasicDescription(), to->audioStreamBasicDescription());
        if (audioConverter_) audioConverter_->setNumberOfChannels(uint8_t(channels));
    }
    // Samples per channel: 102,400 bytes with 16 channels give 102,400 / 64 = 1,600.
    const uint64_t samples = cardAudio.size() / (uint64_t(channels) * 4);
    if (audioConverter_) {
        auto input = zuv::media::makeAudioBufferList(1);
        input->buffers[0] = {channels, uint32_t(cardAudio.size()), const_cast<uint8_t *>(cardAudio.data())};
        ZUVAudioBufferList *output = nullptr;
        if (audioConverter_->convertInputBufferList(*input, &output, samples, nullptr) && output &&
            output->numberBuffers > 0) {
            const auto *bytes = static_cast<const uint8_t *>(output->buffers[0].data);
            frame.setAudioData(VRQFrame::makeData(std::vector<uint8_t>(bytes, bytes + output->buffers[0].dataByteSize)));
            return;
        }
    }
    ZUVCSLogLevel(kZUVLogError,
                  "Audio Converter got %lu samples. Card audio length: %lu, native channels: %lu, bytes per sample: %lu",
                  (unsigned long)samples, (unsigned long)cardAudio.size(), (unsigned long)channels, 4ul);
    frame.setAudioData(VRQFrame::makeData(cardAudio));
}

// Attaches the packet found on one line and flags the frame as CEA-708; without a packet the frame
// is left untouched.
bool ZUVAJAVideoDevice::parseCCFromFrame(VRQFrame &frame, const Buffers &buffers, long line) {
    std::vector<uint8_t> atom;
    if (!ajaCaptionPacketFromLine(buffers.video.data(), buffers.video.size(), buffers.bytesPerRow, buffers.width,
                                  buffers.tenBit, buffers.geometry, line, atom))
        return false;
    frame.setClosedCaptionData(VRQFrame::makeData(std::move(atom)));
    frame.setFlags(frame.flags() | kVRQFrameFlagCEA708);
    return true;
}

// Remembers the line that last had captions and tries it first, so a steady source costs one parse
// per frame. When that line fails, the whole range from 9 to 20 is searched within the same frame.
void ZUVAJAVideoDevice::extractCaptionsFromFrame(VRQFrame &frame, const Buffers &buffers) {
    if (currentActiveCCScanLine_ >= kFirstCaptionLine && currentActiveCCScanLine_ <= kLastCaptionLine) {
        if (parseCCFromFrame(frame, buffers, currentActiveCCScanLine_)) {
            frame.setClosedCaptionLineNumber(int32_t(currentActiveCCScanLine_));
            return;
        }
        ZUVCSLogLevel(kZUVLogError, "Closed Captions went away on line %ld", currentActiveCCScanLine_);
        warnAboutNonDecodableCC_.store(true);
        // -1 lies outside the valid range, so following frames go straight to the search until a
        // line is found again.
        currentActiveCCScanLine_ = -1;
    }
    for (long line = kFirstCaptionLine; line <= kLastCaptionLine; ++line) {
        if (!parseCCFromFrame(frame, buffers, line)) continue;
        currentActiveCCScanLine_ = line;
        ZUVCSLogLevel(kZUVLogInfo, "Found Closed Captions on line %ld", line);
        frame.setClosedCaptionLineNumber(int32_t(line));
        return;
    }
    // Logged once, then silent until streaming is started again or captions that had been found
    // disappear.
    if (warnAboutNonDecodableCC_.exchange(false))
        ZUVCSLogLevel(kZUVLogError, "Couldn't extract SMPTE 334 from SMPTE 291M.");
}

// Collects the samples of one row, wraps them in a memory stream and lets the caption library look
// for a SMPTE 334 packet in them. atom is written only on success. Lines count from 1; a smaller
// number is refused, since line - 1 becomes an unsigned offset.
bool ajaCaptionPacketFromLine(const uint8_t *buffer, size_t bufferSize, uint32_t bytesPerRow, uint32_t width,
                              bool tenBit, uint32_t geometry, long line, std::vector<uint8_t> &atom) {
    if (!buffer || line < 1 || bytesPerRow == 0) return false;
    std::vector<uint8_t> words;
    if (!tenBit) {
        const size_t start = size_t(line - 1) * bytesPerRow;
        if (start + 194 > bufferSize) return false;
        // In '2vuy' the odd bytes are luma, so this gathers the first 97 luma samples of the row,
        // from bytes 1 to 193. That is why 194 bytes must be available.
        for (size_t i = 1; i <= 193; i += 2) words.push_back(buffer[start + i]);
    } else {
        // In a 740-row frame the packet is taken from row 3, whatever line was asked for.
        const long row = geometry == FrameGeometry1280x740 ? 3 : line;
        const size_t start = size_t(row - 1) * bytesPerRow;
        // 'v210' packs six pixels into 16 bytes, rounded up to whole groups: 1920 pixels need 320
        // * 16 = 5120 bytes, 1280 pixels 214 * 16 = 3424.
        const size_t rowBytes = size_t(width + 5) / 6 * 16; // the words of width pixels
        if (width == 0 || rowBytes > bytesPerRow || start + rowBytes > bufferSize) return false;
        std::vector<uint32_t> in(rowBytes / 4);
        std::memcpy(in.data(), buffer + start, rowBytes);
        std::vector<uint16_t> samples(size_t(width) * 2, 0);
        v210_convert(samples.data(), in.data(), int(width));
        // The stream is read as bytes, so each 16-bit sample is put high byte first.
        swapLEtoBE(samples.data(), int(samples.size()));
        words.resize(samples.size() * 2);
        std::memcpy(words.data(), samples.data(), words.size());
    }
    ZUVCSMemoryStream stream;
    const ZUVErr err = zuvCSMemoryStream_initWithBytes(&stream, words.data(), words.size());
    if (ZUV_FAILED(err)) {
        ZUVCSLogLevel(kZUVLogInfo, "Failed to init Memory Stream for CC Writing %i", int(err));
        return false;
    }
    uint8_t packet[kCaptionBufferSize];
    // Goes in as the capacity of packet and comes back as the length of the data found.
    uint32_t size = sizeof packet;
    const ZUVErr extracted = zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE291MStream(
        &stream.m_genericStream,
        tenBit ? ZUVCSClosedCaptions_10BIT_WITH_FLAG : ZUVCSClosedCaptions_8BIT_WITH_FLAG, 1, packet, &size);
    // Freed before the result is examined, so that the failure path releases the stream as well.
    zuvCSStream_free(&stream.m_genericStream);
    // A packet no longer than its header has no caption data and counts as none.
    if (ZUV_FAILED(extracted) || size <= ZUVCS_CAPTION_ATOM_HEADER_SIZE) return false;
    atom.assign(packet, packet + size);
    return true;
}

bool ajaLine21Pair(const uint8_t *buffer, size_t bufferSize, size_t rowOffset, uint32_t bytesPerRow, bool tenBit,
                   uint8_t pair[2]) {
    // The offset is checked first, so the subtraction cannot wrap, and no sum is formed that could
    // overflow.
    if (!buffer || rowOffset > bufferSize || bytesPerRow > bufferSize - rowOffset) return false;
    const uint8_t *row = buffer + rowOffset;
    if (!tenBit) return decodeLine21(row, bytesPerRow, pair);
    // Three 8-bit samples of each word of the row, into a 1440-byte line.
    uint8_t line[1440] = {};
    // Each 4-byte word gives three samples, so a 1920-byte row has 480 words and fills the 1440
    // bytes exactly. The second condition stops a longer row from writing past the line; a shorter
    // one leaves zeros at the end.
    for (size_t k = 0; k < bytesPerRow / 4 && 3 * k + 3 <= sizeof line; ++k) {
        uint32_t word;
        std::memcpy(&word, row + 4 * k, 4);
        uint16_t *samples = v210To2vuy(&word);
        if (!samples) return false;
        // Dropping the two low bits turns a 10-bit sample into an 8-bit one: 940 becomes 235.
        for (int s = 0; s < 3; ++s) line[3 * k + size_t(s)] = uint8_t(samples[s] >> 2);
        // v210To2vuy hands over a newly allocated block for each word, which has to be released
        // here.
        std::free(samples);
    }
    return decodeLine21(line, sizeof line, pair);
}
