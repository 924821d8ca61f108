// The simulated VideoMasterHD backend: boards declared in code whose receive
// channels carry a signal a test sets (status bits, the standard on the
// wire, time code, captions) and whose streams hand out one slot per slot
// interval with a picture of the selected standard and 16 channels of audio.
// setVideoMasterDriver() makes it the process's VideoMaster driver.
//
// A receive channel may instead be fed by movies (the kit's movie reading,
// ZUVVirtualDeviceFrameProvider): from StartStream on, each slot is the next
// frame of the movies that fit the stream's mode, one per frame period, with
// their audio on the first channels, their time code and their captions
// (CEA-608 pairs, or the cc_data of caption packets).
//
// The board keeps a record of what it is asked (properties, stream types,
// capture lines, open handles) for tests. All members may be called from any
// thread.
#pragma once

#include "inputkit/drivers/ZUVVideoMasterDriver.h"
#include "platform/base/zuv_export.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace zuv::videomaster {

struct SimulatedBoardSpec {
    uint32_t boardType = kBoardType3G;
    uint32_t receiveChannels = 2;
    // Per receive channel: the folder of the movies that are its signal
    // (absent or "": the signal a test sets), and whether it is plugged.
    std::vector<std::string> movies;
    std::vector<bool> plugged;
};

// What a receive channel carries.
struct SimulatedSignal {
    uint32_t status = 0;                   // kChannelStatus bits
    std::optional<uint32_t> standard;      // none: the stream's selected standard
    std::optional<Timecode> timecode;      // none: time code extraction fails
    std::vector<uint8_t> captions;         // empty: no captions in the slot (result 5)
    std::optional<uint32_t> captionCount;  // a byte count reported over the bytes given
    std::optional<uint32_t> audioCount;    // a byte count reported over the room given
};

class ZUVSimulatedMovieSlots;
}
class VRQFrame;
namespace zuv::videomaster {

class ZUV_EXPORT ZUVSimulatedVideoMaster : public Driver {
  public:
    explicit ZUVSimulatedVideoMaster(std::vector<SimulatedBoardSpec> boards = {});

    // Test side.
    void setApiInfoFails(bool fails);
    void setSlotInterval(std::chrono::microseconds interval);
    void setSignal(uint32_t channel, SimulatedSignal signal);
    // The picture size of a standard and packing: rows × row bytes.
    static uint32_t pictureBytes(uint32_t standard, uint32_t packing);
    // The record.
    std::map<uint32_t, uint32_t> boardProperties() const;
    std::map<uint32_t, uint32_t> streamProperties() const; // of the last stream opened
    std::vector<uint32_t> openedStreamTypes() const;
    std::optional<CaptureLines> captureLines() const; // of the last stream opened
    size_t openHandles() const;                         // boards and streams not closed
    size_t lockedSlots() const;                         // slots not unlocked
    size_t startedStreams() const;

    // The driver.
    Result GetApiInfo(uint32_t &apiVersion, uint32_t &numberOfBoards) override;
    Result OpenBoardHandle(uint32_t boardIndex, Handle &board) override;
    Result CloseBoardHandle(Handle board) override;
    Result GetBoardProperty(Handle board, uint32_t property, uint32_t &value) override;
    Result SetBoardProperty(Handle board, uint32_t property, uint32_t value) override;
    Result OpenStreamHandle(Handle board, uint32_t streamType, uint32_t processingMode, Handle &stream) override;
    Result CloseStreamHandle(Handle stream) override;
    Result GetStreamProperty(Handle stream, uint32_t property, uint32_t &value) override;
    Result SetStreamProperty(Handle stream, uint32_t property, uint32_t value) override;
    Result StartStream(Handle stream) override;
    Result StopStream(Handle stream) override;
    Result VbiSetCaptureLines(Handle stream, const CaptureLines &lines) override;
    Result LockSlotHandle(Handle stream, Handle &slot) override;
    Result UnlockSlotHandle(Handle slot) override;
    Result GetSlotBuffer(Handle slot, uint32_t bufferType, const uint8_t *&buffer, uint32_t &size) override;
    Result GetSlotSystemTime(Handle slot, uint64_t &systemTime) override;
    Result SlotExtractAudio(Handle slot, AudioInfo &audio) override;
    Result SlotExtractTimecode(Handle slot, Timecode &timecode) override;
    Result SlotExtractClosedCaptions(Handle slot, CaptionSlot &captions) override;
    uint32_t GetNbSamples(uint32_t videoStandard, uint32_t clockDivisor, uint32_t interface, uint32_t frame) override;
    uint32_t GetBlockSize(uint32_t bufferFormat, uint32_t channelMode) override;

    // Result codes the simulated board answers.
    static constexpr Result kErrorInvalidHandle = 8;
    static constexpr Result kErrorInvalidProperty = 9;
    static constexpr Result kErrorStreamNotRunning = 23;

  private:
    struct Stream {
        uint32_t board = 0, channel = 0;
        bool started = false;
        std::map<uint32_t, uint32_t> properties;
        uint64_t slots = 0;
        std::shared_ptr<ZUVSimulatedMovieSlots> movies;
    };
    struct Slot {
        uint32_t channel = 0;
        uint32_t standard = 0, clockDivisor = 0;
        uint64_t number = 0;
        std::vector<uint8_t> picture;
        // From a movie: 16-bit samples of each channel, time code, captions.
        bool fromMovie = false;
        std::vector<std::vector<uint8_t>> audio;
        std::optional<Timecode> timecode;
        std::vector<uint8_t> captions;
    };

    static void fillSlotFromMovie(Slot &slot, const VRQFrame &frame);

    mutable std::mutex mutex_;
    std::vector<SimulatedBoardSpec> boards_;
    bool apiInfoFails_ = false;
    std::chrono::microseconds slotInterval_{1000};
    std::map<uint32_t, SimulatedSignal> signals_;
    std::map<Handle, uint32_t> openBoards_; // handle → board index
    std::map<uint32_t, uint32_t> boardProperties_;
    std::map<Handle, Stream> streams_;
    std::map<Handle, Slot> slots_;
    std::vector<uint32_t> openedStreamTypes_;
    std::map<uint32_t, uint32_t> lastStreamProperties_;
    std::optional<CaptureLines> captureLines_;
    size_t startedStreams_ = 0;
    Handle nextHandle_ = 1;
};

// The Deltacast boards of the simulated-cards file (ZUVSimulatedCards.h):
// each card with the manufacturer "DELT" and a "Capture" dictionary is a 3G
// board with one receive channel per declared input (VideoInputs when
// larger), each fed by its input's movies; an unplugged input reports no
// signal. Null when the file declares no such card.
ZUV_EXPORT std::shared_ptr<ZUVSimulatedVideoMaster> makeSimulatedCardsVideoMaster();

} // namespace zuv::videomaster
