// Video output devices: our stand-in for the card makers' video-output
// components (type 'vout'). The cards are the simulated ones declared in
// the property-list file of ZUVSimulatedCards.h; without it there are none.
//
// A device describes itself (component description, a name record, its
// display modes as atom-container bytes) and opens instances. An instance
// takes a display mode, begins and ends output, has a clock (ticks per second
// and a counter) and takes frames in one of the mode's codecs. Every frame
// goes to the card's frame destination (a file, created anew at the begin of
// output, or a named pipe, opened when a reader is there) as
//   OutputFrameHeader (24 bytes), the caption record (268 bytes), the pixels,
// after the caption callback, once per frame, had its chance to fill the
// caption record. A card with a frame-times file writes there, for every
// frame its destination took, an OutputFrameTime: when the frame went on air.
#pragma once

#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuv {
struct SimulatedCard;
struct SimulatedDisplayMode;
}

namespace zuv::devices {

constexpr uint32_t kOutputDeviceType = 0x766F7574; // 'vout'

// Atom types of the display-mode list: one 'qdmi' per mode (id = mode id)
// holding 'dimn' (width, height), 'resl' (horizontal, vertical resolution),
// 'refr' (refresh rate, 16.16), 'name' (text) and one 'deco' per codec with
// its 'dety' (the four-character code); numbers big-endian 32-bit, ids 1.
enum : uint32_t {
    kDisplayModeAtom = 0x71646D69,  // 'qdmi'
    kDimensionsAtom = 0x64696D6E,   // 'dimn'
    kResolutionAtom = 0x7265736C,   // 'resl'
    kRefreshRateAtom = 0x72656672,  // 'refr'
    kNameAtom = 0x6E616D65,         // 'name'
    kDecompressorAtom = 0x6465636F, // 'deco'
    kCodecTypeAtom = 0x64657479,    // 'dety'
};

struct ComponentDescription {
    uint32_t componentType = 0;
    uint32_t componentSubType = 0;
    uint32_t componentManufacturer = 0;
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
};

// The caption record a card fills per frame (layout of the engine's CCParams).
struct CaptionRecord {
    uint8_t bUseCC;
    uint8_t reserved[3];
    uint32_t type; // 'c608' or 'c708'
    int32_t dataSize;
    uint8_t data[256];
};
static_assert(sizeof(CaptionRecord) == 268);

struct OutputFrameHeader {
    uint32_t magic; // 'ZFRM'
    uint32_t codec;
    int32_t width;
    int32_t height;
    uint32_t length; // pixel bytes after the caption record
    uint32_t index;  // frames sent since the begin of output
};
static_assert(sizeof(OutputFrameHeader) == 24);
constexpr uint32_t kOutputFrameMagic = 0x5A46524D; // 'ZFRM'

// Results: 0 or one of these.
enum : int32_t {
    kOutputDeviceNoErr = 0,
    kOutputDeviceParamErr = -50,
    kOutputDeviceModeErr = -2090,      // no such display mode, or none set
    kOutputDeviceNotRunningErr = -2091, // output not begun
    kOutputDeviceCodecErr = -2092,     // a codec or frame size the mode does not take
    kOutputDeviceWriteErr = -2093,     // the destination took no frame
};

// The time a frame went on air: the start of the card's frame period in
// which it arrived, on the clock's grid from 0 (for a manual clock, or none,
// the arrival itself).
struct OutputFrameTime {
    uint32_t index; // the frame's header index
    uint32_t reserved;
    uint64_t clockTicks; // on the card's clock
    uint64_t hostTime;   // the same moment in nanoseconds of the monotonic clock
};
static_assert(sizeof(OutputFrameTime) == 24);

class OutputDeviceInstance;

// What a frame destination file holds, read back (for tests and tools).
struct OutputFrames {
    uint64_t count = 0;               // frames taken
    OutputFrameHeader lastHeader{};   // of the last frame
    std::vector<uint8_t> lastPixels;  // the last frame's bytes
};
// False when the file cannot be read or does not hold whole frames.
ZUV_EXPORT bool readOutputFrames(const std::string &path, OutputFrames &frames);
// The whole records of a frame-times file; false when it cannot be read.
ZUV_EXPORT bool readOutputFrameTimes(const std::string &path, std::vector<OutputFrameTime> &times);

class ZUV_EXPORT OutputDevice {
  public:
    // The devices that match: type, subtype and manufacturer 0 match any, flags
    // are compared under the mask. Read from the declaration now.
    static std::vector<std::shared_ptr<OutputDevice>> find(const ComponentDescription &match);
    // An instance of the first device of that type and subtype; null when none.
    static std::unique_ptr<OutputDeviceInstance> openDefault(uint32_t type, uint32_t subtype);

    explicit OutputDevice(const SimulatedCard &card);
    ~OutputDevice();

    const ComponentDescription &description() const { return description_; }
    const std::string &name() const;
    // A length byte, then the name's bytes (at most 255).
    std::vector<uint8_t> nameRecord() const;
    // The display modes as atom-container bytes; empty when the card has none.
    std::vector<uint8_t> displayModeList() const;

    std::unique_ptr<OutputDeviceInstance> open() const;

  private:
    ComponentDescription description_;
    std::shared_ptr<const SimulatedCard> card_;
};

class ZUV_EXPORT OutputDeviceInstance {
  public:
    using CaptionCallback = void (*)(CaptionRecord *record, void *context);

    explicit OutputDeviceInstance(std::shared_ptr<const SimulatedCard> card);
    ~OutputDeviceInstance(); // ends output
    OutputDeviceInstance(const OutputDeviceInstance &) = delete;
    OutputDeviceInstance &operator=(const OutputDeviceInstance &) = delete;

    int32_t setClientName(const std::string &name);
    const std::string &clientName() const { return clientName_; }
    // A mode of the list, by id; not while output runs.
    int32_t setDisplayMode(int32_t modeID);
    int32_t displayMode() const { return modeID_; }
    int32_t begin();
    int32_t end();
    bool isRunning() const { return running_; }

    // The clock: ticks per second and the current count. A "counter32" card
    // counts in 32 bits and wraps; a "manual" one shows what was set last; a
    // card without a clock of its own answers 0 for both.
    bool hasClock() const;
    int32_t clockTimeScale() const;
    uint64_t clockTime() const;
    // Moves a manual clock; kOutputDeviceParamErr for other clocks.
    int32_t setManualClockTime(uint64_t ticks);
    // How often a manual clock was read, so that a test can move it only
    // once a reader has seen it.
    uint64_t manualClockReads() const { return manualReads_.load(); }

    int32_t setCaptionCallback(CaptionCallback callback, void *context);

    // Bytes of one frame of the set mode in the codec; 0 when any length is
    // taken (a codec whose layout the card does not check).
    size_t frameBytes(uint32_t codec) const;
    // One frame in one of the mode's codecs, while output runs. A named pipe
    // without a reader takes no frame (kOutputDeviceWriteErr).
    int32_t sendFrame(const void *bytes, size_t length, uint32_t codec);
    uint64_t framesSent() const { return framesSent_; }

  private:
    uint64_t clockTimeAt(uint64_t hostTime) const;
    OutputFrameTime onAirTime(uint32_t index, const SimulatedDisplayMode &mode) const;
    bool openDestination();
    void closeDestination();
    int32_t writeFrame(const OutputFrameHeader &header, const CaptionRecord &captions, const void *bytes);

    std::shared_ptr<const SimulatedCard> card_;
    std::string clientName_;
    int32_t modeID_ = 0;
    bool modeSet_ = false;
    bool running_ = false;
    int fd_ = -1;
    int frameTimesFd_ = -1;
    bool pipe_ = false;
    uint64_t destinationBytes_ = 0; // written into the file since it was opened
    CaptionCallback captionCallback_ = nullptr;
    void *captionContext_ = nullptr;
    std::mutex captionMutex_;
    std::atomic<uint64_t> manualTicks_{0};
    mutable std::atomic<uint64_t> manualReads_{0};
    uint64_t framesSent_ = 0;
};

} // namespace zuv::devices
