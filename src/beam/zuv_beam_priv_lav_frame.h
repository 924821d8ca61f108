// Frames: one unit of decoded media, or an in-band command, owning its FFmpeg frame. Move-only.
#pragma once

#include "beam/MediaType.h"
#include "beam/Time.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace zuv::beam::lav {

class Frame {
  public:
    explicit Frame(MediaType type = kMediaTypeUnset);
    Frame(Frame &&other) noexcept;
    Frame &operator=(Frame &&other) noexcept;
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;
    virtual ~Frame();

    AVFrame *av_frame() { return frame_; }
    const AVFrame *av_frame() const { return frame_; }
    MediaType type() const { return type_; }
    void set_type(MediaType type) { type_ = type; }

    audio_engine::Time seek_time = audio_engine::Time();

  private:
    AVFrame *frame_ = nullptr;
    MediaType type_;
};

} // namespace zuv::beam::lav
