// Images as they flow between the patches of a composition.
//
// An image has one or more representations:
//   - a buffer: pixels in memory (BGRA8 or ARGB8, as bytes in that order),
//     with its row bytes and a release callback the image calls when it goes;
//   - a texture: a GL texture name, its target (2D or rectangle), whether its
//     rows run top down (flipped), its size in texels (a '2vuy' texture of
//     format 0x8A1F holds two pixels per texel, so it is half the picture's
//     width) and a release callback;
//   - a provider: a call that draws the image into given bounds of the bound
//     framebuffer.
// A representation that is asked for and missing is made from another
// (upload, read-back, render to texture) and kept with the image; images
// live for a frame or as long as their producer keeps them.
//
// A patch reading an input image locks it as a texture or a buffer, binds the
// texture while it draws and unlocks it after. All of this happens on the
// rendering thread with the renderer's context current.
#pragma once

#include "platform/gl/ZUVGLContext.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "platform/base/zuv_export.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuv {

class ZUV_EXPORT QCImage {
  public:
    using Ptr = std::shared_ptr<QCImage>;
    enum class PixelFormat { BGRA8, ARGB8 };
    static constexpr uint32_t k2vuyTextureFormat = 0x8A1F;

    struct Buffer {
        const uint8_t *bytes = nullptr;
        int32_t width = 0, height = 0;
        size_t rowBytes = 0;
        PixelFormat format = PixelFormat::BGRA8;
    };
    struct Texture {
        GLuint name = 0;
        GLenum target = GL_TEXTURE_2D;
        bool flipped = false;
        // Texels; a '2vuy' texture holds two pixels per texel across.
        int32_t texelsWide = 0, texelsHigh = 0;
        uint32_t format = 0;
    };
    // Draws the image over (x, y, width, height) of the bound framebuffer, in pixels.
    using Provider = std::function<bool(int32_t x, int32_t y, int32_t width, int32_t height)>;

    static Ptr withBuffer(const Buffer &buffer, std::function<void()> release = {});
    // Pixels copied from a picture in memory (rows of B, G, R, A).
    static Ptr withImage(Image image);
    static Ptr withTexture(const Texture &texture, int32_t pixelsWide, int32_t pixelsHigh,
                           std::function<void()> release = {});
    static Ptr withProvider(int32_t pixelsWide, int32_t pixelsHigh, Provider provider);
    ~QCImage();
    QCImage(const QCImage &) = delete;
    QCImage &operator=(const QCImage &) = delete;

    int32_t pixelsWide() const { return width_; }
    int32_t pixelsHigh() const { return height_; }

    // Bumped whenever the contents change in place.
    uint64_t generation() const { return generation_; }

    // The image as a texture (made on the context, which is current, when
    // missing); null when it cannot be.
    const Texture *lockTexture(GLContext &context);
    // The image as BGRA8 pixels in memory, top row first (read back when
    // missing); null when it cannot be.
    const Buffer *lockBuffer(GLContext &context);
    // The pixels in memory the image was made from or read back into; null
    // while it has none (nothing is read back).
    const Buffer *heldBuffer() const { return buffer_ ? &*buffer_ : nullptr; }
    void unlock() {}
    // Enables and binds the texture on the current texture unit, with the
    // texture matrix that maps 0 ... 1 (bottom up) onto it.
    bool bindTexture(GLContext &context);
    void unbindTexture();

    // For producers that keep their image from frame to frame and draw new
    // contents into its texture: drops the representations made from the old
    // contents and bumps the generation.
    void textureChanged();

  private:
    QCImage() = default;
    bool upload();
    bool renderToTexture();
    bool readBack(GLContext &context);

    int32_t width_ = 0, height_ = 0;
    uint64_t generation_ = 0;
    std::shared_ptr<GLContext> context_; // of the objects the image made itself
    std::optional<Buffer> buffer_;
    std::function<void()> releaseBuffer_;
    std::optional<Texture> texture_;
    std::function<void()> releaseTexture_;
    Provider provider_;
    // Representations this image made itself.
    GLuint ownTexture_ = 0;
    std::vector<uint8_t> ownPixels_;
    std::vector<uint8_t> keptPixels_;
    bool ownTextureFromBuffer_ = false;
};

// The pixels of (x, y, width, height) of the bound read framebuffer as a
// picture, top row first, read through scratch rows of rowBytes (at least
// width x 4, a multiple of 4) that GL fills bottom row first. None on a GL error.
ZUV_EXPORT std::optional<Image> readFramebufferUpright(int32_t x, int32_t y, int32_t width, int32_t height,
                                                      uint8_t *scratch, size_t rowBytes);

// Limits for images read from untrusted data: the largest side and the most
// bytes of decoded pixels.
struct QCImageLimits {
    int32_t maximumSide = 0;
    size_t maximumBytes = size_t(256) << 20;
};

// An image stored in a file's port state (TIFF, PNG or JPEG data); null with a
// log line when it does not decode or breaks the limits.
ZUV_EXPORT QCImage::Ptr imageFromData(const uint8_t *bytes, size_t length, const QCImageLimits &limits,
                                      const std::string &what);

} // namespace zuv
