// The narrow DeckLink driver interface the Blackmagic capture device relies
// on: the device iterator with the few attributes it reads, the capture input
// and the RS-422 deck control. Codes are the card's own (four-character
// display modes, pixel formats, attribute identifiers, deck states and
// errors), so that a backend speaks them unchanged.
//
// Objects handed out by a backend are owned through std::shared_ptr. The two
// callback interfaces are reference counted as the card's software expects:
// AddRef raises the count, Release lowers it and deletes at zero.
//
// No DeckLink software exists on this system: the only backend is the
// simulated card (ZUVSimulatedDeckLink.h). At its first use deckLinkDriver()
// installs the cards the simulated-cards file declares; without a backend it
// is null and the device reports "no DeckLink software".
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zuv::decklink {

using Result = int32_t;
constexpr Result kOK = 0;
constexpr Result kFalse = 1;
constexpr Result kFail = Result(0x80004005u);
constexpr Result kNoInterface = Result(0x80000004u);
constexpr Result kInvalidArgument = Result(0x80070057u);

inline bool succeeded(Result r) { return r >= 0; }

// A four-character code, first character in the high byte.
constexpr uint32_t code4(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Attributes of a device.
constexpr uint32_t kAttributeSerialNumber = code4("disn");       // string
constexpr uint32_t kAttributeMaximumAudioChannels = code4("mach"); // integer
constexpr uint32_t kAttributeHasSerialPort = code4("hspt");       // flag
constexpr uint32_t kAttributeSerialPortDeviceName = code4("slpn"); // string

// Pixel formats.
constexpr uint32_t kPixelFormat8BitYUV = code4("2vuy");
constexpr uint32_t kPixelFormat10BitYUV = code4("v210");

// Audio input.
constexpr uint32_t kAudioSampleRate48kHz = 48000;
constexpr uint32_t kAudioSampleType16bit = 16;
constexpr uint32_t kAudioSampleType32bit = 32;

// Frame flags: the top bit marks a frame captured without an input source.
constexpr uint32_t kFrameHasNoInputSource = 0x80000000u;

// Deck-control states (bit patterns; a state "has" another when it holds all
// of its bits).
constexpr uint32_t kDeckStateStopped = code4("vtro");
constexpr uint32_t kDeckStatePlaying = code4("vtrp");
constexpr uint32_t kDeckStateRecording = code4("vtrr");
constexpr uint32_t kDeckStateStill = code4("vtra");
constexpr uint32_t kDeckStateShuttleForward = code4("vtsf");
constexpr uint32_t kDeckStateShuttleReverse = code4("vtsr");
constexpr uint32_t kDeckStateJogForward = code4("vtjf");
constexpr uint32_t kDeckStateJogReverse = code4("vtjr");

inline bool stateHas(uint32_t state, uint32_t bits) { return (state & bits) == bits; }

// Deck-control errors.
constexpr uint32_t kDeckErrorNone = 0;
constexpr uint32_t kDeckErrorTimeout = code4("dter");

// Deck-control status flags.
constexpr uint32_t kDeckStatusDeckConnected = 0x1;
constexpr uint32_t kDeckStatusRemoteMode = 0x2;

// Interface identifiers answered by QueryInterface.
enum class InterfaceID : uint32_t {
    InputCallback = code4("icbk"),
    DeckControlStatusCallback = code4("dcsc"),
};

// The reference-counted base of the callback interfaces.
class Unknown {
public:
    virtual Result QueryInterface(InterfaceID iid, void **out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~Unknown() = default;
};

// Hours, minutes, seconds and frames of a time code.
struct TimecodeFields {
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
};

// The ancillary (VANC) rows of a captured frame. A row is `rowBytes` long.
class VideoFrameAncillary {
public:
    virtual ~VideoFrameAncillary() = default;
    virtual uint32_t GetPixelFormat() const = 0;
    virtual uint32_t GetDisplayMode() const = 0;
    virtual long GetRowBytes() const = 0;
    // The row of picture line `lineNumber`; kInvalidArgument when the frame
    // has no such row.
    virtual Result GetBufferForVerticalBlankingLine(uint32_t lineNumber, const void **buffer) const = 0;
};

// A captured picture; valid for the callback call that hands it over.
class VideoInputFrame {
public:
    virtual ~VideoInputFrame() = default;
    virtual long GetWidth() const = 0;
    virtual long GetHeight() const = 0;
    virtual long GetRowBytes() const = 0;
    virtual uint32_t GetPixelFormat() const = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual Result GetBytes(const void **buffer) const = 0;
    // The frame's RP 188 time code of any kind; kFalse when it has none.
    virtual Result GetRP188Timecode(TimecodeFields &timecode) const = 0;
    virtual Result GetHardwareReferenceTimestamp(int64_t timeScale, int64_t &frameTime,
                                                 int64_t &frameDuration) const = 0;
    // Null when the frame has no ancillary data.
    virtual std::shared_ptr<VideoFrameAncillary> GetAncillaryData() const = 0;
};

// The audio of one frame: interleaved samples of every enabled channel.
class AudioInputPacket {
public:
    virtual ~AudioInputPacket() = default;
    virtual long GetSampleFrameCount() const = 0;
    // Bytes the packet holds (sample frames × channels × sample size).
    virtual long GetByteCount() const = 0;
    virtual Result GetBytes(const void **buffer) const = 0;
};

// Called by the input once per frame; either argument may be null.
class InputCallback : public Unknown {
public:
    virtual Result VideoInputFormatChanged(uint32_t events, uint32_t newDisplayMode, uint32_t detectedFlags) = 0;
    virtual Result VideoInputFrameArrived(const VideoInputFrame *videoFrame,
                                          const AudioInputPacket *audioPacket) = 0;
};

class Input {
public:
    virtual ~Input() = default;
    // `supported` is 1 when the card captures that mode in that pixel format.
    virtual Result DoesSupportVideoMode(uint32_t displayMode, uint32_t pixelFormat, int32_t &supported) = 0;
    virtual Result EnableVideoInput(uint32_t displayMode, uint32_t pixelFormat, uint32_t flags) = 0;
    virtual Result EnableAudioInput(uint32_t sampleRate, uint32_t sampleType, uint32_t channelCount) = 0;
    virtual Result StartStreams() = 0;
    virtual Result StopStreams() = 0;
    // The input holds a reference to the callback until replaced; null clears.
    virtual Result SetCallback(InputCallback *callback) = 0;
};

// Called from the deck control's own threads.
class DeckControlStatusCallback : public Unknown {
public:
    // `bcd`: hours, minutes, seconds, frames in BCD, hours in the high byte.
    virtual Result TimecodeUpdate(uint32_t bcd) = 0;
    virtual Result VTRControlStateChanged(uint32_t newState, uint32_t error) = 0;
    virtual Result DeckControlEventReceived(uint32_t event, uint32_t error) = 0;
    virtual Result DeckControlStatusChanged(uint32_t flags, uint32_t mask) = 0;
};

class DeckControl {
public:
    virtual ~DeckControl() = default;
    virtual Result Open(int64_t timeScale, int64_t timeValue, bool timecodeIsDropFrame, uint32_t &error) = 0;
    virtual Result Close(bool standbyOn) = 0;
    virtual Result GetCurrentState(uint32_t &mode, uint32_t &vtrState, uint32_t &flags) = 0;
    virtual Result Play(uint32_t &error) = 0;
    virtual Result Stop(uint32_t &error) = 0;
    virtual Result Eject(uint32_t &error) = 0;
    virtual Result FastForward(bool viewTape, uint32_t &error) = 0;
    virtual Result Rewind(bool viewTape, uint32_t &error) = 0;
    // Sends a raw Sony 9-pin command; the reply (at most `inMax` bytes) goes
    // to `in` and its length to `inLength`.
    virtual Result SendCommand(const uint8_t *out, uint32_t outLength, uint8_t *in, uint32_t &inLength,
                               uint32_t inMax, uint32_t &error) = 0;
    // The deck control holds a reference to the callback until replaced.
    virtual Result SetCallback(DeckControlStatusCallback *callback) = 0;
};

class Device {
public:
    virtual ~Device() = default;
    virtual Result GetModelName(std::string &name) const = 0;
    virtual Result GetFlag(uint32_t attribute, bool &value) const = 0;
    virtual Result GetInt(uint32_t attribute, int64_t &value) const = 0;
    virtual Result GetString(uint32_t attribute, std::string &value) const = 0;
    // Null (with the result set) when the device has no such interface.
    virtual std::shared_ptr<Input> QueryInput(Result &result) = 0;
    virtual std::shared_ptr<DeckControl> QueryDeckControl(Result &result) = 0;
};

// Walks the devices: each Next gives the following one, null at the end.
class Iterator {
public:
    virtual ~Iterator() = default;
    virtual std::shared_ptr<Device> Next() = 0;
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual std::unique_ptr<Iterator> CreateIterator() = 0;
};

// The installed backend; null when there is no DeckLink software.
ZUV_EXPORT std::shared_ptr<Driver> deckLinkDriver();
// Installs a backend (null removes it); returns the one it replaces.
ZUV_EXPORT std::shared_ptr<Driver> setDeckLinkDriver(std::shared_ptr<Driver> driver);

} // namespace zuv::decklink
