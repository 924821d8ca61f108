// The narrow VideoMasterHD driver interface the Deltacast capture device
// relies on: API information, boards and their properties, receive streams
// and their properties, slots (one received frame each: buffer, system time,
// audio, time code and caption extraction), VBI capture lines and counters.
// Property identifiers, result codes and record layouts are the board's own.
//
// No VideoMasterHD software exists on this system: the only backend is the
// simulated board (ZUVSimulatedVideoMaster.h). At its first use
// videoMasterDriver() installs the boards the simulated-cards file declares;
// without a backend it is null and the API information cannot be read.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zuv::videomaster {

// Result codes: 0 is success. A caption extraction answering
// kErrorSlotCaptionsMissing (5) found no captions in the slot.
using Result = uint32_t;
constexpr Result kNoError = 0;
constexpr Result kErrorSlotCaptionsMissing = 5;

// Opaque handles of an open board, stream or locked slot; 0 is none.
using Handle = uint64_t;
constexpr Handle kNoHandle = 0;

// Board properties.
constexpr uint32_t kBoardPropertyBoardType = 0x1000004;
constexpr uint32_t kBoardPropertyNbRxChannels = 0x100000D;
constexpr uint32_t kBoardPropertyClearedAtSetup = 0x100000F; // set to 0 before a mode
constexpr uint32_t kBoardPropertyClockSystem = 0x2000004;
constexpr uint32_t kBoardPropertyInterface = 0x2000005;
constexpr uint32_t kInterface3GA4251 = 4; // VHD_INTERFACE_3G_A_425_1
// The status property of receive channel i is kBoardPropertyRx0Status + i
// (ChnIdx2BpStatus); this numbering is the simulated board's.
constexpr uint32_t kBoardPropertyRx0Status = 0x1000010;

// Receive channel status bits.
constexpr uint32_t kChannelStatusNoSignal = 0x2;
constexpr uint32_t kChannelStatusUnrecognizedStandard = 0x4;
constexpr uint32_t kChannelStatusCorrupted = 0x8;

// Streams: the receive stream type of channel i is kStreamTypeRx0 + i
// (GetRxStreamType, channels 0 to 7; the simulated board's numbering) and the
// processing mode the device opens them with.
constexpr uint32_t kStreamTypeRx0 = 0;
constexpr uint32_t kStreamProcessingSDIRaw = 0x2000001;

// Stream properties.
constexpr uint32_t kStreamPropertyTransferScheme = 0x1000002; // VHD_CORE_SP_TRANSFER_SCHEME
constexpr uint32_t kStreamPropertySlotsCount = 0x1000005;     // slots received
constexpr uint32_t kStreamPropertySlotsDropped = 0x1000006;
constexpr uint32_t kStreamPropertyBufferPacking = 0x100000A; // VHD_CORE_SP_BUFFER_PACKING
constexpr uint32_t kStreamPropertyFieldMerge = 0x100000E;    // VHD_CORE_SP_FIELD_MERGE
constexpr uint32_t kStreamPropertyVideoStandard = 0x2000001;

// Board types (boardNameFromBoardType:).
constexpr uint32_t kBoardTypeHD = 0, kBoardTypeHDKey = 1, kBoardTypeSD = 2, kBoardTypeSDKey = 3,
                   kBoardTypeDVI = 4, kBoardTypeCodec = 5, kBoardType3G = 6, kBoardType3GKey = 7;

// Slot buffer 0: the picture.
constexpr uint32_t kSlotBufferVideo = 0;

// Audio: 4 groups of 4 channels.
constexpr int kAudioGroups = 4;
constexpr int kAudioChannelsPerGroup = 4;
constexpr uint32_t kAudioChannelModeMono = 1;
constexpr uint32_t kAudioBufferFormat16 = 1; // 2 bytes a sample
constexpr uint32_t kAudioBufferFormat24 = 3; // 3 bytes a sample

struct AudioChannel {
    uint32_t mode = 0;         // kAudioChannelModeMono
    uint32_t bufferFormat = 0; // kAudioBufferFormat16 or 24
    uint32_t dataSize = 0;     // room on entry, bytes extracted on return
    uint8_t *data = nullptr;
};

struct AudioGroup {
    AudioChannel channels[kAudioChannelsPerGroup];
};

struct AudioInfo {
    AudioGroup groups[kAudioGroups];
};

// The time-code record: the device sets `source` 0 and `reserved` all ones.
struct Timecode {
    uint32_t source = 0;
    uint32_t reserved = 0xFFFFFFFFu;
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
};

// The caption record (108 bytes): type, the two lines, the byte count the
// board writes, then the bytes.
constexpr uint32_t kCaptionTypeLine21 = 0; // 525 lines, lines 21 and 284
constexpr uint32_t kCaptionTypeCEA708 = 2; // HD, SMPTE 334
constexpr size_t kCaptionDataBytes = 92;
struct CaptionSlot {
    uint32_t type = 0;
    uint32_t line1 = 0;
    uint32_t line2 = 0;
    uint32_t byteCount = 0;
    uint8_t data[kCaptionDataBytes] = {};
};
static_assert(sizeof(CaptionSlot) == 108);

// The VBI capture-line table (768 bytes): entries of line number, 0, 1;
// unused entries zero.
struct CaptureLine {
    uint32_t lineNumber = 0;
    uint32_t reserved = 0;
    uint32_t captureFromY = 0;
};
constexpr size_t kCaptureLineEntries = 64;
struct CaptureLines {
    CaptureLine entries[kCaptureLineEntries];
};
static_assert(sizeof(CaptureLines) == 768);

class Driver {
public:
    virtual ~Driver() = default;

    // API information: version and number of boards.
    virtual Result GetApiInfo(uint32_t &apiVersion, uint32_t &numberOfBoards) = 0;

    // Boards.
    virtual Result OpenBoardHandle(uint32_t boardIndex, Handle &board) = 0;
    virtual Result CloseBoardHandle(Handle board) = 0;
    virtual Result GetBoardProperty(Handle board, uint32_t property, uint32_t &value) = 0;
    virtual Result SetBoardProperty(Handle board, uint32_t property, uint32_t value) = 0;

    // Receive streams.
    virtual Result OpenStreamHandle(Handle board, uint32_t streamType, uint32_t processingMode,
                                    Handle &stream) = 0;
    virtual Result CloseStreamHandle(Handle stream) = 0;
    virtual Result GetStreamProperty(Handle stream, uint32_t property, uint32_t &value) = 0;
    virtual Result SetStreamProperty(Handle stream, uint32_t property, uint32_t value) = 0;
    virtual Result StartStream(Handle stream) = 0;
    virtual Result StopStream(Handle stream) = 0;
    virtual Result VbiSetCaptureLines(Handle stream, const CaptureLines &lines) = 0;

    // Slots: lock the next received frame, read it, unlock it.
    virtual Result LockSlotHandle(Handle stream, Handle &slot) = 0;
    virtual Result UnlockSlotHandle(Handle slot) = 0;
    // The slot's buffer stays valid until the slot is unlocked.
    virtual Result GetSlotBuffer(Handle slot, uint32_t bufferType, const uint8_t *&buffer, uint32_t &size) = 0;
    virtual Result GetSlotSystemTime(Handle slot, uint64_t &systemTime) = 0;
    // Fills each channel's buffer up to its dataSize and sets dataSize.
    virtual Result SlotExtractAudio(Handle slot, AudioInfo &audio) = 0;
    virtual Result SlotExtractTimecode(Handle slot, Timecode &timecode) = 0;
    virtual Result SlotExtractClosedCaptions(Handle slot, CaptionSlot &captions) = 0;

    // Audio sizing: samples in one frame of a standard, bytes a sample.
    virtual uint32_t GetNbSamples(uint32_t videoStandard, uint32_t clockDivisor, uint32_t interface,
                                  uint32_t frame) = 0;
    virtual uint32_t GetBlockSize(uint32_t bufferFormat, uint32_t channelMode) = 0;
};

// The installed backend; null when there is no VideoMasterHD software.
ZUV_EXPORT std::shared_ptr<Driver> videoMasterDriver();
// Installs a backend (null removes it); returns the one it replaces.
ZUV_EXPORT std::shared_ptr<Driver> setVideoMasterDriver(std::shared_ptr<Driver> driver);

} // namespace zuv::videomaster
