// One libav codec context shared by the muxer and an encoder, with the mutex
// under which either touches it. The holder owns the context; it closes and
// frees it when the last holder goes, and keeps the output's format context
// alive as long as it lives.
#pragma once

#include <memory>
#include <mutex>

extern "C" {
struct AVCodecContext;
struct AVFormatContext;
}

namespace zuv::beam::utils {

class AVCodecContextHolder {
  public:
    // Takes the context over (may be null); formatContext may be empty.
    explicit AVCodecContextHolder(AVCodecContext *context,
                                  std::shared_ptr<AVFormatContext> formatContext = nullptr);
    ~AVCodecContextHolder();
    AVCodecContextHolder(const AVCodecContextHolder &) = delete;
    AVCodecContextHolder &operator=(const AVCodecContextHolder &) = delete;

    AVCodecContext *context() const { return context_; }
    std::mutex &mutex() { return mutex_; }
    void set_close_on_destruction(bool close) { close_on_destruction_ = close; }

  private:
    AVCodecContext *context_;
    std::mutex mutex_;
    bool close_on_destruction_ = true;
    std::shared_ptr<AVFormatContext> format_context_;
};

} // namespace zuv::beam::utils
