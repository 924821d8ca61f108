/*
 * Ties an FFmpeg frame's lifetime to one C++ object: failed allocation throws, and a move leaves
 * the source with a null frame and an unset type.
 */
#include "beam/zuv_beam_priv_lav_frame.h"

#include <new>
#include <utility>

namespace zuv::beam::lav {

Frame::Frame(MediaType type) : frame_(av_frame_alloc()), type_(type) {
    if (!frame_) throw std::bad_alloc();
}

Frame::Frame(Frame &&other) noexcept
    : seek_time(other.seek_time), frame_(std::exchange(other.frame_, nullptr)),
      type_(std::exchange(other.type_, kMediaTypeUnset)) {}

Frame &Frame::operator=(Frame &&other) noexcept {
    // Without this check a self-move would free the frame it is about to keep.
    if (this != &other) {
        av_frame_free(&frame_);
        seek_time = other.seek_time;
        frame_ = std::exchange(other.frame_, nullptr);
        type_ = std::exchange(other.type_, kMediaTypeUnset);
    }
    return *this;
}

Frame::~Frame() {
    av_frame_free(&frame_);
}

} // namespace zuv::beam::lav
