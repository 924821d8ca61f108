// The simulated DeckLink backend: cards whose devices, attributes and
// supported modes are declared in code, and whose input hands over frames
// that the caller delivers (video and audio together or in separate calls).
// setDeckLinkDriver() makes it the process's DeckLink driver.
#pragma once

#include "inputkit/drivers/ZUVDeckLinkDriver.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <string>
#include <thread>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zuv::decklink {

// Ancillary rows of a frame, by line number; each row is `rowBytes` long
// (a shorter row is refused).
struct SimulatedAncillary {
    uint32_t pixelFormat = kPixelFormat8BitYUV;
    uint32_t displayMode = 0;
    long rowBytes = 0;
    std::map<uint32_t, std::vector<uint8_t>> rows;
};

// Writes an SMPTE 291M caption packet (ancillary data flag, DID 0x61, SDID
// 0x01, the count, `length` data words and the checksum, as 10-bit words
// with parity) into the luma samples of a 'v210' row from pixel 0 on. False
// when the row's whole groups of six pixels cannot hold it.
ZUV_EXPORT bool writeCaptionPacketToV210Row(std::vector<uint8_t> &row, const uint8_t *data, size_t length);

struct SimulatedFrame {
    long width = 0, height = 0, rowBytes = 0;
    uint32_t pixelFormat = kPixelFormat8BitYUV;
    uint32_t flags = 0;
    std::vector<uint8_t> video;
    std::optional<TimecodeFields> timecode;
    std::optional<std::pair<int64_t, int64_t>> hardwareTime; // at 1e9 per second
    std::optional<SimulatedAncillary> ancillary;
};

struct SimulatedAudio {
    long sampleFrameCount = 0;
    std::vector<uint8_t> bytes;
};

// An input fed by movies (the kit's movie reading, ZUVVirtualDeviceFrameProvider)
// from StartStreams to StopStreams: one frame per frame period of the enabled
// mode, with the movies' audio, time code and captions (CEA-608 pairs drawn
// on line 21 of an NTSC frame's ancillary rows, caption packets written to
// VANC line 9 of the others). An unplugged input marks its frames as having
// no input source. Without a movie folder the caller delivers frames itself.
class ZUV_EXPORT SimulatedDeckLinkInput : public Input {
  public:
    SimulatedDeckLinkInput(std::string movies = {}, bool plugged = true);
    Result DoesSupportVideoMode(uint32_t displayMode, uint32_t pixelFormat, int32_t &supported) override;
    Result EnableVideoInput(uint32_t displayMode, uint32_t pixelFormat, uint32_t flags) override;
    Result EnableAudioInput(uint32_t sampleRate, uint32_t sampleType, uint32_t channelCount) override;
    Result StartStreams() override;
    Result StopStreams() override;
    Result SetCallback(InputCallback *callback) override;
    ~SimulatedDeckLinkInput() override;

    // Hands a frame (either part may be absent) to the callback, if any.
    void deliver(const SimulatedFrame *video, const SimulatedAudio *audio);

    std::set<std::pair<uint32_t, uint32_t>> supportedModes; // display mode, pixel format
    bool streaming = false;
    uint32_t enabledSampleType = 0, enabledChannels = 0;
    uint32_t enabledDisplayMode = 0, enabledPixelFormat = 0;
    void setPlugged(bool plugged) { plugged_ = plugged; }

  private:
    void feed();
    void stopFeeding();

    std::mutex lock_;
    InputCallback *callback_ = nullptr;
    const std::string movies_;
    std::atomic<bool> plugged_;
    std::mutex feedLock_;
    std::condition_variable feedWake_;
    bool feedStop_ = false;
    std::thread feeder_;
};

// A Sony 9-pin deck on the card's RS-422 port. It answers the status sense
// with status bytes (the first data byte carries 0x04 while `hardwareError`),
// takes cue-up-with-data commands as its new time code (reported through
// TimecodeUpdate) and reports transport changes through the callback.
// Callbacks run on the caller's thread.
class ZUV_EXPORT SimulatedDeckControl : public DeckControl {
  public:
    ~SimulatedDeckControl() override;
    Result Open(int64_t timeScale, int64_t timeValue, bool dropFrame, uint32_t &error) override;
    Result Close(bool standbyOn) override;
    Result GetCurrentState(uint32_t &mode, uint32_t &vtrState, uint32_t &flags) override;
    Result Play(uint32_t &error) override;
    Result Stop(uint32_t &error) override;
    Result Eject(uint32_t &error) override;
    Result FastForward(bool viewTape, uint32_t &error) override;
    Result Rewind(bool viewTape, uint32_t &error) override;
    Result SendCommand(const uint8_t *out, uint32_t outLength, uint8_t *in, uint32_t &inLength, uint32_t inMax,
                       uint32_t &error) override;
    Result SetCallback(DeckControlStatusCallback *callback) override;

    // Test side.
    void setState(uint32_t state);
    void setTimingOut(bool timingOut);
    void setHardwareError(bool hardwareError);
    std::vector<std::vector<uint8_t>> commands() const; // every command sent
    size_t statusSenses() const;
    bool isOpen() const;

  private:
    Result transport(uint32_t state, uint32_t &error);
    mutable std::mutex lock_;
    DeckControlStatusCallback *callback_ = nullptr;
    bool open_ = false, timingOut_ = false, hardwareError_ = false;
    uint32_t state_ = kDeckStateStopped;
    std::vector<std::vector<uint8_t>> commands_;
    size_t statusSenses_ = 0;
};

struct SimulatedDeckLinkDeviceSpec {
    std::string modelName;
    std::optional<std::string> serialNumber; // absent: the attribute cannot be read
    std::optional<int64_t> maximumAudioChannels;
    bool hasSerialPort = false;
    std::string serialPortName;
    std::string movies; // the input's movie folder ("" when tests deliver frames)
    bool plugged = true;
};

class ZUV_EXPORT SimulatedDeckLinkDevice : public Device {
  public:
    explicit SimulatedDeckLinkDevice(SimulatedDeckLinkDeviceSpec spec);
    Result GetModelName(std::string &name) const override;
    Result GetFlag(uint32_t attribute, bool &value) const override;
    Result GetInt(uint32_t attribute, int64_t &value) const override;
    Result GetString(uint32_t attribute, std::string &value) const override;
    std::shared_ptr<Input> QueryInput(Result &result) override;
    std::shared_ptr<DeckControl> QueryDeckControl(Result &result) override;

    const std::shared_ptr<SimulatedDeckLinkInput> input;
    // Present when the device has a serial port.
    const std::shared_ptr<SimulatedDeckControl> deck;

  private:
    SimulatedDeckLinkDeviceSpec spec_;
};

class ZUV_EXPORT SimulatedDeckLinkDriver : public Driver {
  public:
    std::unique_ptr<Iterator> CreateIterator() override;
    std::vector<std::shared_ptr<SimulatedDeckLinkDevice>> devices;
};

// The DeckLink cards of the simulated-cards file (ZUVSimulatedCards.h): each
// card with the manufacturer "BMAG" and a "Capture" dictionary is a device
// named after the card, with its serial number, its audio channels, every
// mode of the Blackmagic table, an RS-422 port with a simulated deck, and
// its first input fed by that input's movies. Null when the file declares
// no such card.
ZUV_EXPORT std::shared_ptr<SimulatedDeckLinkDriver> makeSimulatedCardsDeckLinkDriver();

} // namespace zuv::decklink
