// Packets: one unit of compressed media, or an in-band command, owning its
// FFmpeg packet. Move-only.
#pragma once

#include "beam/CFTypes.h"
#include "beam/MediaType.h"
#include "beam/Time.h"
#include "platform/media/ZUVSampleBuffer.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

ZUVBEAM_CF_TRAITS(ZUVBlockBufferRef, ZUVBlockBufferRetain, ZUVBlockBufferRelease)
ZUVBEAM_CF_TRAITS(ZUVSampleBufferRef, ZUVSampleBufferRetain, ZUVSampleBufferRelease)
ZUVBEAM_CF_TRAITS(ZUVFormatDescriptionRef, ZUVFormatDescriptionRetain, ZUVFormatDescriptionRelease)

namespace zuv::beam {

struct AVPacket_Free_Deleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacket_Free_Deleter>;

class Packet {
  public:
    explicit Packet(MediaType type = kMediaTypeUnset);
    // Takes the packet over and makes it own its bytes.
    Packet(AVPacketPtr packet, MediaType type, const audio_engine::Time &timeBase);
    // A packet of byteCount zeroed bytes of its own.
    Packet(size_t byteCount, MediaType type, const audio_engine::Time &timeBase);
    // A video packet of one compressed sample; a non-empty prefix is put in
    // front of the sample's bytes and prefixWritten set.
    // With dump set, the first 25 prefixed packets of the process are also
    // written to files in the working folder for inspection.
    Packet(ZUVSampleBufferRef sampleBuffer, const audio_engine::Time &timeBase,
           const audio_engine::Time &decodeTimeOffset, const std::vector<uint8_t> &prefix,
           bool &prefixWritten, bool dump = true);
    Packet(Packet &&other) noexcept;
    Packet &operator=(Packet &&other) noexcept;
    Packet(const Packet &) = delete;
    Packet &operator=(const Packet &) = delete;
    virtual ~Packet();

    bool is_valid() const { return valid_; }
    MediaType type() const { return type_; }
    const audio_engine::Time &time_base() const { return time_base_; }
    AVPacket *av_packet() { return packet_; }
    const AVPacket *av_packet() const { return packet_; }

    audio_engine::Time pts() const { return ticks_to_time(packet_ ? packet_->pts : 0); }
    audio_engine::Time dts() const { return ticks_to_time(packet_ ? packet_->dts : 0); }
    audio_engine::Time duration() const { return ticks_to_time(packet_ ? packet_->duration : 0); }

    bool has_raw_buffer() const { return raw_buffer_ != nullptr; }
    bool has_block_buffer() const { return static_cast<bool>(block_buffer_); }

    audio_engine::Time seek_time = audio_engine::Time();

  private:
    audio_engine::Time ticks_to_time(int64_t ticks) const;
    void release();

    bool valid_ = false;
    MediaType type_;
    AVPacket *packet_ = nullptr;
    audio_engine::Time time_base_ = audio_engine::Time(0, 0, 0u, 0);
    std::unique_ptr<uint8_t[]> raw_buffer_;
    cpp_utils::CFSharedPtr<ZUVBlockBufferRef> block_buffer_;
};

std::ostream &operator<<(std::ostream &out, const Packet &packet);

namespace utils {
// The ticks of timeBase in time; throws when the time is not a whole number of ticks.
int64_t get_timestamp_for_timebase(const audio_engine::Time &time, const audio_engine::Time &timeBase);
} // namespace utils

} // namespace zuv::beam
