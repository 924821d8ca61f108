/*
 * Ends a shared codec context's life: the destructor frees it under the mutex unless that was
 * switched off, and only then drops the format context reference.
 */
#include "beam/AVCodecContextHolder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zuv::beam::utils {

AVCodecContextHolder::AVCodecContextHolder(AVCodecContext *context, std::shared_ptr<AVFormatContext> formatContext)
    : context_(context), format_context_(std::move(formatContext)) {}

AVCodecContextHolder::~AVCodecContextHolder() {
    if (close_on_destruction_) {
        std::lock_guard lock(mutex_);
        avcodec_free_context(&context_); // closes an open codec, then frees
    }
    format_context_.reset();
}

} // namespace zuv::beam::utils
