// Renders a composition file off screen, on a GL context of its own, into a
// framebuffer of a given size (a colour texture and a 32-bit depth buffer),
// and hands out single frames as pictures or the values of its outputs at a
// given time. A renderer is used from one thread at a time.
#pragma once

#include "platform/gl/ZUVGLContext.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuv {

class QCRenderer;

class ZUV_EXPORT QCOfflineRenderer {
  public:
    static constexpr uint32_t kMinimumSide = 16;

    // initWithCompositionPath:pixelsWide:pixelsHigh: null for a side below 16
    // or an empty path (nothing logged), or when the framebuffer ("Cannot
    // create OpenGL pixel buffer"), the context ("Cannot create OpenGL
    // context") or the renderer ("Cannot create QCRenderer") cannot be made.
    static std::unique_ptr<QCOfflineRenderer> create(const std::string &path, uint32_t pixelsWide, uint32_t pixelsHigh);
    ~QCOfflineRenderer();
    QCOfflineRenderer(const QCOfflineRenderer &) = delete;
    QCOfflineRenderer &operator=(const QCOfflineRenderer &) = delete;

    std::vector<std::string> inputKeys() const;
    std::vector<std::string> outputKeys() const;
    bool setValue(const Value &value, const std::string &inputKey);
    // The times are the composition's own: clocks that count from their first
    // execution start at 0, whatever time the first frame asked for.
    // Renders one frame at the time; the output's value when that succeeds, else null.
    Value outputValueForKey(const std::string &key, double time);
    // bitmapImageForTime: one frame at the time, upright (top row first), as
    // rows of B, G, R, A bytes: the 32-bit ARGB pixel in the host's order, as
    // GL reads it with GL_BGRA and GL_UNSIGNED_INT_8_8_8_8_REV. None when the
    // frame cannot be drawn or read.
    std::optional<Image> bitmapImageForTime(double time);

    uint32_t pixelsWide() const { return width_; }
    uint32_t pixelsHigh() const { return height_; }
    // Bytes per scratch row: the smallest multiple of 64 not below width x 4.
    uint32_t scratchBufferRowBytes() const { return scratchRowBytes_; }
    static uint32_t rowBytesForWidth(uint32_t width) { return (width * 4 + 63) & ~uint32_t(63); }

  private:
    QCOfflineRenderer() = default;
    bool renderFrame(double time);

    uint32_t width_ = 0, height_ = 0;
    std::shared_ptr<GLContext> context_;
    GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0;
    std::shared_ptr<QCRenderer> renderer_;
    uint8_t *scratch_ = nullptr;
    uint32_t scratchRowBytes_ = 0;
    bool started_ = false;
};

} // namespace zuv
