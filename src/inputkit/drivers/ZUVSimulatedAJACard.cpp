#include "ZUVSimulatedAJACard.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace zuv::aja {

uint64_t serialNumberValue(const std::string &text) {
    uint64_t value = 0;
    for (size_t i = 0; i < std::min<size_t>(text.size(), 8); ++i) value |= uint64_t(uint8_t(text[i])) << (8 * i);
    return value;
}

ZUVSimulatedAJACard::ZUVSimulatedAJACard(uint32_t index, const SimulatedCard &declared) : index_(index) {
    const SimulatedCaptureCard &capture = declared.capture;
    info_.serialNumber = serialNumberValue(capture.serialNumber);
    info_.description = declared.name;
    info_.deviceID = capture.deviceID;
    info_.videoInputs = capture.videoInputs;
    info_.bidirectionalSDI = capture.bidirectionalSDI;
    info_.maxAudioChannels = capture.audioChannels;
    referenceFormat_ = capture.referenceFormat;
    for (const SimulatedCaptureInput &declaredInput : capture.inputs)
        inputs_.push_back(InputState{declaredInput.movies, declaredInput.plugged, VideoFormatUnknown});
}

DeviceInfo ZUVSimulatedAJACard::info() const { return info_; }

uint32_t ZUVSimulatedAJACard::everyFrameServices() const {
    std::lock_guard lock(mutex_);
    return everyFrameServices_;
}

void ZUVSimulatedAJACard::setEveryFrameServices(uint32_t mode) {
    std::lock_guard lock(mutex_);
    everyFrameServices_ = mode;
}

bool ZUVSimulatedAJACard::multiFormat() const {
    std::lock_guard lock(mutex_);
    return multiFormat_;
}

void ZUVSimulatedAJACard::setMultiFormat(bool on) {
    std::lock_guard lock(mutex_);
    multiFormat_ = on;
}

ZUVSimulatedAJACard::ChannelState ZUVSimulatedAJACard::channel(Channel channel) const {
    std::lock_guard lock(mutex_);
    auto found = channels_.find(channel);
    return found == channels_.end() ? ChannelState{} : found->second;
}

void ZUVSimulatedAJACard::updateChannel(Channel channel, const std::function<void(ChannelState &)> &change) {
    std::lock_guard lock(mutex_);
    change(channels_[channel]);
}

ZUVSimulatedAJACard::AudioSystemState ZUVSimulatedAJACard::audioSystem(AudioSystem system) const {
    std::lock_guard lock(mutex_);
    auto found = audioSystems_.find(system);
    return found == audioSystems_.end() ? AudioSystemState{} : found->second;
}

void ZUVSimulatedAJACard::updateAudioSystem(AudioSystem system,
                                            const std::function<void(AudioSystemState &)> &change) {
    std::lock_guard lock(mutex_);
    change(audioSystems_[system]);
}

std::vector<RouteConnection> ZUVSimulatedAJACard::routeLog() const {
    std::lock_guard lock(mutex_);
    return routeLog_;
}

std::vector<RouteConnection> ZUVSimulatedAJACard::routing() const {
    std::lock_guard lock(mutex_);
    return routing_;
}

void ZUVSimulatedAJACard::applyRoute(const std::vector<RouteConnection> &route, bool replace) {
    std::lock_guard lock(mutex_);
    if (replace) routing_.clear();
    for (const RouteConnection &connection : route) {
        routeLog_.push_back(connection);
        // One signal feeds each destination: a new connection replaces the old one.
        std::erase_if(routing_, [&](const RouteConnection &c) { return c.destination == connection.destination; });
        routing_.push_back(connection);
    }
}

uint32_t ZUVSimulatedAJACard::reference() const {
    std::lock_guard lock(mutex_);
    return reference_;
}

void ZUVSimulatedAJACard::setReference(uint32_t source) {
    std::lock_guard lock(mutex_);
    reference_ = source;
}

uint32_t ZUVSimulatedAJACard::readRegister(uint32_t reg) const {
    std::lock_guard lock(mutex_);
    auto found = registers_.find(reg);
    return found == registers_.end() ? 0 : found->second;
}

void ZUVSimulatedAJACard::writeRegister(uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift) {
    std::lock_guard lock(mutex_);
    uint32_t &word = registers_[reg];
    const uint32_t shifted = shift < 32 ? value << shift : 0;
    word = (word & ~mask) | (shifted & mask);
}

AutoCirculateStatus ZUVSimulatedAJACard::autoCirculate(uint32_t crosspoint) const {
    std::lock_guard lock(mutex_);
    auto found = autoCirculate_.find(crosspoint);
    if (found != autoCirculate_.end()) return found->second;
    AutoCirculateStatus status;
    status.crosspoint = crosspoint;
    return status;
}

void ZUVSimulatedAJACard::updateAutoCirculate(uint32_t crosspoint,
                                              const std::function<void(AutoCirculateStatus &)> &change) {
    std::lock_guard lock(mutex_);
    auto [entry, added] = autoCirculate_.try_emplace(crosspoint);
    if (added) entry->second.crosspoint = crosspoint;
    change(entry->second);
}

bool ZUVSimulatedAJACard::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void ZUVSimulatedAJACard::setOpen(bool open) {
    std::lock_guard lock(mutex_);
    open_ = open;
}

ZUVSimulatedAJACard::InputState ZUVSimulatedAJACard::input(uint32_t input) const {
    std::lock_guard lock(mutex_);
    return input < inputs_.size() ? inputs_[input] : InputState{{}, false, VideoFormatUnknown};
}

void ZUVSimulatedAJACard::setInputPlugged(uint32_t input, bool plugged) {
    std::lock_guard lock(mutex_);
    if (input < inputs_.size()) inputs_[input].plugged = plugged;
}

void ZUVSimulatedAJACard::setInputFormat(uint32_t input, uint32_t format) {
    std::lock_guard lock(mutex_);
    if (input < inputs_.size()) inputs_[input].format = format;
}

uint32_t ZUVSimulatedAJACard::referenceFormat() const {
    std::lock_guard lock(mutex_);
    return referenceFormat_;
}

void ZUVSimulatedAJACard::setReferenceFormat(uint32_t format) {
    std::lock_guard lock(mutex_);
    referenceFormat_ = format;
}

namespace {

std::mutex cardsMutex;
std::optional<std::vector<std::shared_ptr<ZUVSimulatedAJACard>>> cards;

} // namespace

std::vector<std::shared_ptr<ZUVSimulatedAJACard>> simulatedAJACards() {
    std::lock_guard lock(cardsMutex);
    if (!cards) {
        cards.emplace();
        for (const SimulatedCard &declared : simulatedCards())
            if (declared.captures)
                cards->push_back(std::make_shared<ZUVSimulatedAJACard>(uint32_t(cards->size()), declared));
    }
    return *cards;
}

std::shared_ptr<ZUVSimulatedAJACard> simulatedAJACard(const std::string &serialNumber) {
    const uint64_t value = serialNumberValue(serialNumber);
    for (const auto &card : simulatedAJACards())
        if (card->info().serialNumber == value) return card;
    return nullptr;
}

void resetSimulatedAJACards() {
    std::lock_guard lock(cardsMutex);
    cards.reset();
}

namespace {

struct Raster {
    uint32_t width = 0, height = 0, vancRows = 0;
};

// The picture of a driver video format (0 x 0 for one the cards do not know).
Raster rasterOf(uint32_t format) {
    switch (format) {
    case VideoFormat525i5994:
    case VideoFormat525psf2997: return {720, 486, 22};
    case VideoFormat625i50:
    case VideoFormat625psf25: return {720, 576, 22};
    case VideoFormat720p50:
    case VideoFormat720p5994:
    case VideoFormat720p60: return {1280, 720, 20};
    case VideoFormat4x1080p2398:
    case VideoFormat4x1080p24:
    case VideoFormat4x1080p25:
    case VideoFormat4x1080p2997:
    case VideoFormat4x1080p30:
    case VideoFormat4x1080p50:
    case VideoFormat4x1080p5994:
    case VideoFormat4x1080p60: return {3840, 2160, 0};
    default: break;
    }
    if ((format >= VideoFormat1080i50 && format <= VideoFormat1080i60) ||
        (format >= VideoFormat1080psf2398 && format <= VideoFormat1080p24) ||
        (format >= VideoFormat1080p50B && format <= VideoFormat1080p60B) ||
        (format >= VideoFormat1080p50A && format <= VideoFormat1080p60A))
        return {1920, 1080, 32};
    return {};
}

uint32_t rowBytes(uint32_t width, uint32_t frameBufferFormat) {
    return frameBufferFormat == FrameBufferFormat10BitYCbCr ? (width + 47) / 48 * 128 : width * 2;
}

// The driver over the simulated cards: enumerates them and drives the one it opened.
class SimulatedDriver final : public ZUVAJADriver {
public:
    ~SimulatedDriver() override { close(); }

    uint32_t deviceCount() override { return uint32_t(simulatedAJACards().size()); }
    bool deviceInfo(uint32_t index, DeviceInfo &info) override {
        const auto all = simulatedAJACards();
        if (index >= all.size()) return false;
        info = all[index]->info();
        return true;
    }
    bool canDoVideoFormat(uint32_t, uint32_t format) override { return rasterOf(format).width != 0; }

    bool open(uint32_t index) override {
        close();
        const auto all = simulatedAJACards();
        if (index >= all.size()) return false;
        card_ = all[index];
        card_->setOpen(true);
        return true;
    }
    void close() override {
        if (card_) card_->setOpen(false);
        card_.reset();
    }
    bool isOpen() const override { return card_ != nullptr; }
    bool openedDeviceInfo(DeviceInfo &info) override {
        if (!card_) return false;
        info = card_->info();
        return true;
    }
    bool everyFrameServices(uint32_t &mode) override {
        if (!card_) return false;
        mode = card_->everyFrameServices();
        return true;
    }
    bool setEveryFrameServices(uint32_t mode) override {
        if (!card_) return false;
        card_->setEveryFrameServices(mode);
        return true;
    }
    bool setMultiFormatMode(bool on) override {
        if (!card_) return false;
        card_->setMultiFormat(on);
        return true;
    }

    bool setMode(Channel channel, ChannelMode mode) override {
        return change(channel, [&](auto &c) { c.mode = mode; });
    }
    bool setFrameBufferFormat(Channel channel, uint32_t format) override {
        if (format != FrameBufferFormat8BitYCbCr && format != FrameBufferFormat10BitYCbCr) return false;
        return change(channel, [&](auto &c) { c.frameBufferFormat = format; });
    }
    bool enableChannel(Channel channel) override {
        return change(channel, [](auto &c) { c.enabled = true; });
    }
    bool setVideoFormat(uint32_t format, bool, bool keepVANC, Channel channel) override {
        if (rasterOf(format).width == 0) return false;
        return change(channel, [&](auto &c) {
            c.videoFormat = format;
            if (!keepVANC) c.vancMode = VANCOff;
        });
    }
    bool setInputFrame(Channel channel, uint32_t frame) override {
        return change(channel, [&](auto &c) { c.inputFrame = frame; });
    }
    bool enableInputInterrupt(Channel channel) override { return validChannel(channel); }
    bool enableOutputInterrupt(Channel channel) override { return validChannel(channel); }
    bool subscribeInputVerticalEvent(Channel channel) override { return validChannel(channel); }
    bool waitForInputVerticalInterrupt(Channel channel, uint32_t count) override {
        return waitFields(channel, count);
    }
    bool waitForOutputVerticalInterrupt(Channel channel, uint32_t count) override {
        return waitFields(channel, count);
    }
    uint32_t frameGeometry(Channel channel) override {
        if (!validChannel(channel)) return FrameGeometry1920x1080;
        const auto state = card_->channel(channel);
        const Raster raster = rasterOf(state.videoFormat);
        if (state.vancMode == VANCOff) return FrameGeometry1920x1080;
        if (raster.width == 1920) return FrameGeometry1920x1112;
        if (raster.width == 1280) return FrameGeometry1280x740;
        return FrameGeometry1920x1080;
    }
    uint32_t videoWriteSize(uint32_t format, uint32_t frameBufferFormat, bool vanc, bool) override {
        const Raster raster = rasterOf(format);
        return rowBytes(raster.width, frameBufferFormat) * (raster.height + (vanc ? raster.vancRows : 0));
    }
    void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    bool applySignalRoute(const std::vector<RouteConnection> &route, bool replace) override {
        if (!card_) return false;
        card_->applyRoute(route, replace);
        return true;
    }
    bool setSDITransmitEnable(Channel channel, bool transmit) override {
        if (!card_ || !card_->info().bidirectionalSDI) return false;
        return change(channel, [&](auto &c) { c.sdiTransmit = transmit; });
    }
    bool setVANCMode(VANCMode mode, bool, Channel channel) override {
        return change(channel, [&](auto &c) { c.vancMode = mode; });
    }
    bool setVANCShiftMode(Channel channel, bool shift) override {
        return change(channel, [&](auto &c) { c.vancShift = shift; });
    }

    bool reference(uint32_t &source) override {
        if (!card_) return false;
        source = card_->reference();
        return true;
    }
    bool setReference(uint32_t source) override {
        if (!card_) return false;
        card_->setReference(source);
        return true;
    }
    uint32_t referenceVideoFormat() override {
        if (!card_) return VideoFormatUnknown;
        // A reference is read only from the reference connector.
        return card_->reference() == ReferenceExternal ? card_->referenceFormat() : referenceFromInput();
    }
    uint32_t inputVideoFormat(uint32_t inputSource, bool) override {
        if (!card_ || inputSource < InputSourceSDI1 || inputSource > InputSourceSDI8) return VideoFormatUnknown;
        const auto input = card_->input(inputSource - InputSourceSDI1);
        return input.plugged ? input.format : VideoFormatUnknown;
    }

    bool setAudioSystemInputSource(AudioSystem system, AudioInputSource source, uint32_t embeddedSDI) override {
        return changeAudio(system, [&](auto &a) {
            a.source = source;
            a.embeddedSDI = embeddedSDI;
        });
    }
    bool setEmbeddedAudioInput(uint32_t embeddedSDI, AudioSystem system) override {
        return changeAudio(system, [&](auto &a) { a.embeddedSDI = embeddedSDI; });
    }
    bool setNumberAudioChannels(uint32_t channels, AudioSystem system) override {
        if (!card_ || channels > card_->info().maxAudioChannels) return false;
        return changeAudio(system, [&](auto &a) { a.channels = channels; });
    }
    bool setAudioRate(AudioRate rate, AudioSystem system) override {
        return rate == AudioRate48k && changeAudio(system, [](auto &) {});
    }
    bool setAudioBufferSize(AudioBufferSize size, AudioSystem system) override {
        return changeAudio(system, [&](auto &a) { a.bufferSize = size; });
    }
    bool setEmbeddedAudioClock(EmbeddedAudioClock clock, AudioSystem system) override {
        return changeAudio(system, [&](auto &a) { a.clock = clock; });
    }
    bool setAudioLoopBack(bool on, AudioSystem system) override {
        return changeAudio(system, [&](auto &a) { a.loopBack = on; });
    }

    bool autoCirculateStatus(uint32_t crosspoint, AutoCirculateStatus &status) override {
        if (!card_) return false;
        status = card_->autoCirculate(crosspoint);
        return true;
    }
    bool autoCirculateInit(uint32_t crosspoint, int32_t startFrame, int32_t endFrame, uint32_t channelCount,
                           AudioSystem audioSystem, uint32_t) override {
        if (!card_ || channelCount == 0 || startFrame < 0 || endFrame < startFrame || audioSystem > 7) return false;
        card_->updateAutoCirculate(crosspoint, [&](AutoCirculateStatus &s) {
            s.state = AutoCirculateInitializing;
            s.startFrame = startFrame;
            s.endFrame = endFrame;
            s.activeFrame = -1;
            s.bufferLevel = 0;
        });
        return true;
    }
    bool autoCirculateStart(uint32_t crosspoint, int64_t) override {
        if (!card_) return false;
        bool started = false;
        card_->updateAutoCirculate(crosspoint, [&](AutoCirculateStatus &s) {
            if (s.state == AutoCirculateDisabled) return;
            s.state = AutoCirculateRunning;
            started = true;
        });
        return started;
    }
    bool autoCirculateStop(uint32_t crosspoint) override {
        if (!card_) return false;
        card_->updateAutoCirculate(crosspoint, [](AutoCirculateStatus &s) {
            s.state = AutoCirculateDisabled;
            s.bufferLevel = 0;
        });
        return true;
    }
    // Frames are not generated from the input's movies yet: no transfer succeeds.
    bool autoCirculateTransfer(const AutoCirculateTransfer &, AutoCirculateTransferStatus &) override { return false; }

    bool setRP188Source(Channel channel, uint32_t) override { return validChannel(channel); }
    bool readRP188Registers(Channel, RP188 &) override { return false; }
    bool readRegister(uint32_t reg, uint32_t &value, uint32_t mask, uint32_t shift) override {
        if (!card_ || shift >= 32) return false;
        value = (card_->readRegister(reg) & mask) >> shift;
        return true;
    }
    bool writeRegister(uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift) override {
        if (!card_ || shift >= 32) return false;
        card_->writeRegister(reg, value, mask, shift);
        return true;
    }

private:
    bool validChannel(Channel channel) const { return card_ && channel < 8; }
    bool change(Channel channel, const std::function<void(ZUVSimulatedAJACard::ChannelState &)> &edit) {
        if (!validChannel(channel)) return false;
        card_->updateChannel(channel, edit);
        return true;
    }
    bool changeAudio(AudioSystem system, const std::function<void(ZUVSimulatedAJACard::AudioSystemState &)> &edit) {
        if (!card_ || system > 7) return false;
        card_->updateAudioSystem(system, edit);
        return true;
    }
    // A reference taken from an SDI input has that input's format.
    uint32_t referenceFromInput() const {
        constexpr uint32_t sdi[] = {ReferenceInput1, ReferenceInput2, ReferenceInput3, ReferenceInput4,
                                    ReferenceInput5, ReferenceInput6, ReferenceInput7, ReferenceInput8};
        const uint32_t ref = card_->reference();
        for (uint32_t i = 0; i < 8; ++i)
            if (sdi[i] == ref) {
                const auto input = card_->input(i);
                return input.plugged ? input.format : VideoFormatUnknown;
            }
        return VideoFormatUnknown;
    }
    // A vertical interrupt comes once per field (about 16 ms).
    bool waitFields(Channel channel, uint32_t count) {
        if (!validChannel(channel)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(16) * count);
        return true;
    }

    std::shared_ptr<ZUVSimulatedAJACard> card_;
};

} // namespace

std::unique_ptr<ZUVAJADriver> makeAJADriver() { return std::make_unique<SimulatedDriver>(); }

} // namespace zuv::aja
