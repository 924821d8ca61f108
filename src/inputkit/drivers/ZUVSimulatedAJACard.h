// The simulated AJA cards: the capture cards of the simulated-cards file
// (ZUVSimulatedCards.h, a card with a "Capture" dictionary) behind the AJA
// driver interface.
//
// A card keeps what it is asked, for the whole process: every-frame
// services, channel modes, formats and enables, the routing connections, SDI
// directions, VANC settings, reference, audio-system settings, AutoCirculate
// states and register writes. Tests read that record and change the signal:
// unplug or plug an input, give it another format, change the reference.
//
// While AutoCirculate runs on a channel, the card captures a frame every
// frame period of the channel's format from the input routed to the
// channel's frame store, when that input is plugged and carries the format:
// the next picture of the input's movies (those of its folder that fit the
// mode, in name order, looped), read with the simulated device's frame
// provider, below the VANC rows when VANC is on; the movie's audio as 24-bit
// samples held high in 32-bit words at the card's channel count; its time code
// as RP 188; its captions as a SMPTE 334 packet on a VANC line (HD) or as a
// line-21 waveform in the second picture row (525 lines). Frames wait in the
// channel's frame range; when it is full the oldest is lost.
//
// The cards are read from the declaration when first asked for;
// resetSimulatedAJACards forgets them (the next use reads the file again).
// All members may be called from any thread.
#pragma once

#include "inputkit/drivers/ZUVAJADriver.h"
#include "platform/media/ZUVSimulatedCards.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuv::aja {

class ZUV_EXPORT ZUVSimulatedAJACard {
public:
    struct ChannelState {
        ChannelMode mode = ModeDisplay;
        uint32_t frameBufferFormat = FrameBufferFormat8BitYCbCr;
        uint32_t videoFormat = VideoFormatUnknown;
        bool enabled = false;
        bool sdiTransmit = false;
        VANCMode vancMode = VANCOff;
        bool vancShift = false;
        uint32_t inputFrame = 0;
        // The RP 188 registers: the time code of the last frame captured.
        bool hasRP188 = false;
        RP188 rp188;
    };
    struct AudioSystemState {
        AudioInputSource source = AudioInputEmbedded;
        uint32_t embeddedSDI = 1;
        uint32_t channels = 0;
        bool loopBack = false;
        AudioBufferSize bufferSize = AudioBufferStandard;
        EmbeddedAudioClock clock = EmbeddedAudioClockReference;
    };
    struct InputState {
        std::string movies;
        bool plugged = true;
        uint32_t format = VideoFormatUnknown; // the signal's format
    };

    ZUVSimulatedAJACard(uint32_t index, const SimulatedCard &declared);

    uint32_t index() const { return index_; }
    DeviceInfo info() const;

    // The record.
    uint32_t everyFrameServices() const;
    void setEveryFrameServices(uint32_t mode);
    bool multiFormat() const;
    void setMultiFormat(bool on);
    ChannelState channel(Channel channel) const;
    void updateChannel(Channel channel, const std::function<void(ChannelState &)> &change);
    AudioSystemState audioSystem(AudioSystem system) const;
    void updateAudioSystem(AudioSystem system, const std::function<void(AudioSystemState &)> &change);
    // Every connection made so far, in order, and the card's present routing.
    std::vector<RouteConnection> routeLog() const;
    std::vector<RouteConnection> routing() const;
    void applyRoute(const std::vector<RouteConnection> &route, bool replace);
    uint32_t reference() const;
    void setReference(uint32_t source);
    uint32_t readRegister(uint32_t reg) const;
    void writeRegister(uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift);
    AutoCirculateStatus autoCirculate(uint32_t crosspoint) const;
    void updateAutoCirculate(uint32_t crosspoint, const std::function<void(AutoCirculateStatus &)> &change);
    bool isOpen() const;
    void setOpen(bool open);

    // The signal.
    InputState input(uint32_t input) const; // 0-based; a default state past the last
    void setInputPlugged(uint32_t input, bool plugged);
    void setInputFormat(uint32_t input, uint32_t format);
    uint32_t referenceFormat() const;
    void setReferenceFormat(uint32_t format);
    // The VANC line (counted from 1) that carries caption packets; 12 at first.
    uint32_t captionLine() const;
    void setCaptionLine(uint32_t line);

private:
    const uint32_t index_;
    DeviceInfo info_;
    mutable std::mutex mutex_;
    uint32_t everyFrameServices_ = EveryFrameStandard;
    bool multiFormat_ = false;
    bool open_ = false;
    std::map<Channel, ChannelState> channels_;
    std::map<AudioSystem, AudioSystemState> audioSystems_;
    std::vector<RouteConnection> routeLog_;
    std::vector<RouteConnection> routing_;
    uint32_t reference_ = ReferenceFreeRun;
    uint32_t referenceFormat_ = VideoFormatUnknown;
    uint32_t captionLine_ = 12;
    std::map<uint32_t, uint32_t> registers_;
    std::map<uint32_t, AutoCirculateStatus> autoCirculate_;
    std::vector<InputState> inputs_;
};

// The simulated cards in enumeration order (read from the declaration on
// first use), and the one with a serial number.
ZUV_EXPORT std::vector<std::shared_ptr<ZUVSimulatedAJACard>> simulatedAJACards();
ZUV_EXPORT std::shared_ptr<ZUVSimulatedAJACard> simulatedAJACard(const std::string &serialNumber);
ZUV_EXPORT void resetSimulatedAJACards();

// The serial number of a card as the driver gives it: the eight characters,
// the first in the least significant byte.
ZUV_EXPORT uint64_t serialNumberValue(const std::string &text);

// A new driver object over the simulated cards.
ZUV_EXPORT std::unique_ptr<ZUVAJADriver> makeAJADriver();

} // namespace zuv::aja
