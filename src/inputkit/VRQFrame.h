// VRQFrame: one captured frame as a device hands it to its delegate: the
// picture ('2vuy' or 'v210' rows), the interleaved PCM of one frame period,
// the captions of the frame, four time codes with their validity, the
// running time stamp and the device clock's time stamp.
//
// The three buffers are shared and may be read and replaced from any thread
// (each access is atomic); the scalar fields are plain: a device fills them
// before it hands the frame on, and the receiver only reads them.
#pragma once

#include "core/cs/ZUVCSTimecode.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Flags of a frame.
enum : uint32_t {
    kVRQFrameFlagHardwareFrame = 0x1, // a card delivered the picture
    kVRQFrameFlagCEA608 = 0x4,        // closedCaptionData holds bare CEA-608 byte pairs
    kVRQFrameFlagCEA708 = 0x8,        // closedCaptionData holds a 'ccdp' atom with a SMPTE 334 packet
};

// Four-character codes of the two picture formats.
enum : uint32_t {
    kVRQPixelFormat2vuy = 0x32767579, // '2vuy': 8-bit 4:2:2, bytes U Y0 V Y1
    kVRQPixelFormatV210 = 0x76323130, // 'v210': 10-bit 4:2:2, 6 pixels in 16 bytes
};

class ZUV_EXPORT VRQFrame {
  public:
    using Ptr = std::shared_ptr<VRQFrame>;
    // An immutable byte buffer shared by the frame and its readers.
    using Data = std::shared_ptr<const std::vector<uint8_t>>;

    // A frame with every field zero, every buffer null and every time code invalid.
    static Ptr create();
    static Data makeData(std::vector<uint8_t> bytes);

    Data videoData() const;
    void setVideoData(Data data);
    Data audioData() const;
    void setAudioData(Data data);
    Data closedCaptionData() const;
    void setClosedCaptionData(Data data);

    uint32_t width() const { return width_; }
    void setWidth(uint32_t width) { width_ = width; }
    uint32_t height() const { return height_; }
    void setHeight(uint32_t height) { height_ = height; }
    uint32_t pixelFormat() const { return pixelFormat_; }
    void setPixelFormat(uint32_t pixelFormat) { pixelFormat_ = pixelFormat; }
    uint32_t bytesPerRow() const { return bytesPerRow_; }
    void setBytesPerRow(uint32_t bytesPerRow) { bytesPerRow_ = bytesPerRow; }
    int64_t timestamp() const { return timestamp_; }
    void setTimestamp(int64_t timestamp) { timestamp_ = timestamp; }
    int64_t duration() const { return duration_; }
    void setDuration(int64_t duration) { duration_ = duration; }
    int64_t hardwareReferenceClockTimestamp() const { return hardwareReferenceClockTimestamp_; }
    void setHardwareReferenceClockTimestamp(int64_t value) { hardwareReferenceClockTimestamp_ = value; }
    int64_t hardwareReferenceClockDuration() const { return hardwareReferenceClockDuration_; }
    void setHardwareReferenceClockDuration(int64_t value) { hardwareReferenceClockDuration_ = value; }

    ZUVCSTimecodeValue RP188LTCTimecode() const { return RP188LTCTimecode_; }
    void setRP188LTCTimecode(ZUVCSTimecodeValue value) { RP188LTCTimecode_ = value; }
    ZUVCSTimecodeValue RP188VITCTimecode() const { return RP188VITCTimecode_; }
    void setRP188VITCTimecode(ZUVCSTimecodeValue value) { RP188VITCTimecode_ = value; }
    ZUVCSTimecodeValue LTCTimecode() const { return LTCTimecode_; }
    void setLTCTimecode(ZUVCSTimecodeValue value) { LTCTimecode_ = value; }
    ZUVCSTimecodeValue RS422Timecode() const { return RS422Timecode_; }
    void setRS422Timecode(ZUVCSTimecodeValue value) { RS422Timecode_ = value; }
    bool validRP188LTCTimecode() const { return validRP188LTCTimecode_; }
    void setValidRP188LTCTimecode(bool valid) { validRP188LTCTimecode_ = valid; }
    bool validRP188VITCTimecode() const { return validRP188VITCTimecode_; }
    void setValidRP188VITCTimecode(bool valid) { validRP188VITCTimecode_ = valid; }
    bool validLTCTimecode() const { return validLTCTimecode_; }
    void setValidLTCTimecode(bool valid) { validLTCTimecode_ = valid; }
    bool validRS422Timecode() const { return validRS422Timecode_; }
    void setValidRS422Timecode(bool valid) { validRS422Timecode_ = valid; }

    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    uint32_t referenceFlags() const { return referenceFlags_; }
    void setReferenceFlags(uint32_t flags) { referenceFlags_ = flags; }
    uint32_t LTCFlags() const { return LTCFlags_; }
    void setLTCFlags(uint32_t flags) { LTCFlags_ = flags; }
    int32_t closedCaptionLineNumber() const { return closedCaptionLineNumber_; }
    void setClosedCaptionLineNumber(int32_t line) { closedCaptionLineNumber_ = line; }

  private:
    VRQFrame() = default;
    // A buffer field read or replaced under the buffers' lock.
    Data load(const Data &field) const;
    void store(Data &field, Data data);

    mutable std::mutex buffersMutex_;
    Data videoData_, audioData_, closedCaptionData_;
    uint32_t width_ = 0, height_ = 0, pixelFormat_ = 0, bytesPerRow_ = 0;
    int64_t timestamp_ = 0, duration_ = 0;
    int64_t hardwareReferenceClockTimestamp_ = 0, hardwareReferenceClockDuration_ = 0;
    ZUVCSTimecodeValue RP188LTCTimecode_ = 0, RP188VITCTimecode_ = 0, LTCTimecode_ = 0, RS422Timecode_ = 0;
    bool validRP188LTCTimecode_ = false, validRP188VITCTimecode_ = false;
    bool validLTCTimecode_ = false, validRS422Timecode_ = false;
    uint32_t flags_ = 0, referenceFlags_ = 0, LTCFlags_ = 0;
    int32_t closedCaptionLineNumber_ = 0;
};
