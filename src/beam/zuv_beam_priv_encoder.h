// Base of the library's encoders: keeps the encoded packets in a queue for the muxer.
#pragma once

#include "beam/AVCodecContextHolder.h"
#include "beam/CircularFifo.h"
#include "beam/Time.h"
#include "platform/media/ZUVSampleBuffer.h"
#include "beam/zuv_beam_priv_packet.h"

#include <memory>
#include <string>

extern "C" {
struct AVCodec;
struct AVCodecContext;
}

namespace zuv::beam {

class Encoder {
  public:
    using CodecContextHolder = std::shared_ptr<utils::AVCodecContextHolder>;

    Encoder(std::string name, uint64_t packetQueueSize);
    virtual ~Encoder();

    virtual const AVCodec *av_codec() const { return nullptr; }
    virtual void initialize_encoder(CodecContextHolder codecContext) = 0;
    virtual audio_engine::Time packet_duration() const = 0;
    virtual void encode(ZUVSampleBufferRef sampleBuffer) = 0;
    virtual void flush() = 0;
    virtual uint32_t preferred_input_format() const { return 0; }
    virtual bool uses_hardware_encoder() const { return false; }
    virtual audio_engine::Time delay() const { return audio_engine::Time::kZero(); }

    // False when the queue is full; the caller logs and drops the packet.
    bool push_packet(Packet &&packet) { return packets_.push_element(std::move(packet)); }
    // False when the queue is empty; never waits.
    bool pop_packet(Packet &packet) { return packets_.pop(packet); }
    uint64_t packet_queue_size() const { return packets_.capacity(); }
    uint64_t packet_queue_had_num_elements() const { return packets_.element_count(); }
    const std::string &name() const { return name_; }

  private:
    frame_bender::CircularFifo<Packet> packets_;
    std::string name_;
};

} // namespace zuv::beam
