/*
 * Keeps one picture as pixels in memory, as a GL texture or as a drawing callback, and makes a
 * missing form when it is asked for. The with... factories store a single source; lockTexture then
 * uploads the pixels or runs the callback, and lockBuffer gets pixels by reading that texture
 * back. Results stay in texture_ and buffer_, so later locks return them without GL work. Apart
 * from the factories and textureChanged, the image's methods may issue GL calls and need the
 * context current. imageFromData is the way in for encoded pictures, which it decodes within
 * limits.
 */
#include "platform/composition/ZUVQCImage.h"

#include "platform/media/movie/ZUVMovieProbe.h"
#include "platform/base/ZUVSystemLog.h"

#include <GL/glext.h>

#include <cstring>

namespace zuv {

// The bytes are not copied, so they must stay valid until release runs. That happens in the
// destructor, or right here when the buffer is refused, so the caller hands over the duty to
// release in both cases. Rows may be padded but not short: a width of 100 needs at least 400 row
// bytes.
QCImage::Ptr QCImage::withBuffer(const Buffer &buffer, std::function<void()> release) {
    if (!buffer.bytes || buffer.width <= 0 || buffer.height <= 0 || buffer.rowBytes < size_t(buffer.width) * 4) {
        if (release) release();
        return nullptr;
    }
    Ptr image(new QCImage);
    image->width_ = buffer.width;
    image->height_ = buffer.height;
    image->buffer_ = buffer;
    image->releaseBuffer_ = std::move(release);
    return image;
}

QCImage::Ptr QCImage::withImage(Image picture) {
    if (picture.empty() || picture.bgra.size() < size_t(picture.width) * size_t(picture.height) * 4) return nullptr;
    Ptr image(new QCImage);
    image->width_ = picture.width;
    image->height_ = picture.height;
    image->keptPixels_ = std::move(picture.bgra);
    // buffer_ points into keptPixels_, so it is filled after the move, and the vector must not be
    // resized while the image lives.
    image->buffer_ = Buffer{image->keptPixels_.data(), image->width_, image->height_, size_t(image->width_) * 4,
                            PixelFormat::BGRA8};
    return image;
}

// The size in pixels is given apart from the texture's own size in texels, because the two differ
// for '2vuy'. As with buffers, release also runs when the texture is refused.
QCImage::Ptr QCImage::withTexture(const Texture &texture, int32_t pixelsWide, int32_t pixelsHigh,
                                  std::function<void()> release) {
    if (!texture.name || pixelsWide <= 0 || pixelsHigh <= 0) {
        if (release) release();
        return nullptr;
    }
    Ptr image(new QCImage);
    image->width_ = pixelsWide;
    image->height_ = pixelsHigh;
    image->texture_ = texture;
    image->releaseTexture_ = std::move(release);
    return image;
}

// The provider is only stored here. It runs when a texture is first needed, so whatever it
// captures must stay valid until then.
QCImage::Ptr QCImage::withProvider(int32_t pixelsWide, int32_t pixelsHigh, Provider provider) {
    if (!provider || pixelsWide <= 0 || pixelsHigh <= 0) return nullptr;
    Ptr image(new QCImage);
    image->width_ = pixelsWide;
    image->height_ = pixelsHigh;
    image->provider_ = std::move(provider);
    return image;
}

QCImage::~QCImage() {
    // ownTexture_ is set only for a texture this image generated; a wrapped one is left to its
    // release callback. context_ shares ownership of the context, so it still exists when the
    // texture is deleted.
    if (ownTexture_ && context_) {
        GLContext::Lock lock(*context_);
        glDeleteTextures(1, &ownTexture_);
    }
    if (releaseTexture_) releaseTexture_();
    if (releaseBuffer_) releaseBuffer_();
}

void QCImage::textureChanged() {
    ++generation_;
    // Only pixels read back from the texture are outdated by a new drawing, and they are
    // recognised by their address in ownPixels_. A buffer that came from a caller or from
    // withImage is kept.
    if (buffer_ && buffer_->bytes == ownPixels_.data()) buffer_.reset();
}

// Returns a pointer to the image's own record, good as long as the image lives. The context is
// remembered only when a texture must be made, and the first one stays, since the destructor
// deletes the texture there.
const QCImage::Texture *QCImage::lockTexture(GLContext &context) {
    if (texture_) return &*texture_;
    if (!context_) context_ = context.shared_from_this();
    if (buffer_ && upload()) return &*texture_;
    if (provider_ && renderToTexture()) return &*texture_;
    return nullptr;
}

const QCImage::Buffer *QCImage::lockBuffer(GLContext &context) {
    if (buffer_) return &*buffer_;
    // Without a buffer the source is a texture or a provider; readBack covers both by locking the
    // texture first.
    if (readBack(context)) return &*buffer_;
    return nullptr;
}

// Pixels in memory into a texture of this image's own.
bool QCImage::upload() {
    const Buffer &buffer = *buffer_;
    // GL takes the row length in pixels, so the row bytes must divide by 4: 1032 bytes are a row
    // length of 258.
    if (buffer.rowBytes % 4) return false;
    GLint previous = 0;
    // The caller may be in the middle of drawing, so its texture binding and unpack settings are
    // saved here and put back below.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // With an unpack buffer bound, GL would take the pixel pointer for an offset into that buffer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glGenTextures(1, &ownTexture_);
    glBindTexture(GL_TEXTURE_2D, ownTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(buffer.rowBytes / 4));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // ARGB bytes are the 32-bit BGRA word read the other way round.
    const GLenum type = buffer.format == PixelFormat::ARGB8 ? GL_UNSIGNED_INT_8_8_8_8 : GL_UNSIGNED_BYTE;
    // For ARGB8 the packed type puts B in the highest byte of the word and A in the lowest, which
    // on a little-endian machine is the byte order A, R, G, B in memory.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, buffer.width, buffer.height, 0, GL_BGRA, type, buffer.bytes);
    glPopClientAttrib();
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    // Row 0 of a buffer is the top row of the picture.
    texture_ = Texture{ownTexture_, GL_TEXTURE_2D, true, width_, height_, 0};
    ownTextureFromBuffer_ = true;
    return true;
}

// Draws the provider into a texture of this image's own.
bool QCImage::renderToTexture() {
    GLint previousFramebuffer = 0, previousTexture = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGenTextures(1, &ownTexture_);
    glBindTexture(GL_TEXTURE_2D, ownTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The null pointer reserves storage without contents; the clear below fills it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // The new texture is unbound before the provider runs, so that it is not a source and the
    // drawing target at once.
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ownTexture_, 0);
    bool drawn = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (drawn) {
        // Keeps the viewport and the clear colour of the caller from being changed by this
        // drawing.
        glPushAttrib(GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT);
        glViewport(0, 0, width_, height_);
        // Transparent black, so parts the provider does not cover stay transparent.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        drawn = provider_(0, 0, width_, height_);
        glPopAttrib();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    glDeleteFramebuffers(1, &framebuffer);
    if (!drawn) {
        glDeleteTextures(1, &ownTexture_);
        // Zero keeps the destructor from deleting the name again. With texture_ still unset, the
        // next lockTexture calls the provider once more.
        ownTexture_ = 0;
        return false;
    }
    // Not flipped, unlike an uploaded buffer: GL drawing puts the bottom row of the picture at t =
    // 0.
    texture_ = Texture{ownTexture_, GL_TEXTURE_2D, false, width_, height_, 0};
    return true;
}

// The texture read back into pixels of this image's own, top row first.
bool QCImage::readBack(GLContext &context) {
    const Texture *texture = lockTexture(context);
    // The read below takes width_ columns, but a '2vuy' texture for 640 pixels has only 320 texels
    // across.
    if (!texture || texture->format == k2vuyTextureFormat) return false;
    const size_t rowBytes = size_t(width_) * 4;
    // Serves first as scratch space for the read and then holds the result.
    ownPixels_.resize(rowBytes * size_t(height_));
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousFramebuffer);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture->target, texture->name, 0);
    std::optional<Image> picture;
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        picture = readFramebufferUpright(0, 0, width_, height_, ownPixels_.data(), rowBytes);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousFramebuffer));
    glDeleteFramebuffers(1, &framebuffer);
    // buffer_ is still unset at this point, so a failed read leaves the image without a buffer and
    // a later lock tries again.
    if (!picture) return false;
    // Upright means top row first; a flipped texture holds the top row at t = 0 already.
    if (texture->flipped)
        for (int32_t row = 0; row < height_; ++row)
            std::memcpy(ownPixels_.data() + size_t(row) * rowBytes,
                        picture->bgra.data() + size_t(height_ - 1 - row) * rowBytes, rowBytes);
    else
        ownPixels_ = std::move(picture->bgra);
    // The address is taken after the move above, which may replace the vector's storage. For a
    // flipped texture 3 rows high, the loop has put picture row 2 into row 0, undoing the turn
    // made by readFramebufferUpright.
    buffer_ = Buffer{ownPixels_.data(), width_, height_, rowBytes, PixelFormat::BGRA8};
    return true;
}

// Leaves the texture enabled and the texture matrix changed, so a successful call needs
// unbindTexture after drawing. The matrix mode ends as GL_MODELVIEW, whatever it was before.
bool QCImage::bindTexture(GLContext &context) {
    const Texture *texture = lockTexture(context);
    if (!texture) return false;
    glEnable(texture->target);
    glBindTexture(texture->target, texture->name);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Rectangle textures are addressed in texels.
    if (texture->target == GL_TEXTURE_RECTANGLE) glScaled(texture->texelsWide, texture->texelsHigh, 1);
    // The last scale acts on a coordinate first, so t becomes 1 - t and is then stretched to
    // texels for a rectangle: with 480 rows, t = 0.25 becomes 0.75 and then 360.
    if (texture->flipped) {
        glTranslated(0, 1, 0);
        glScaled(1, -1, 1);
    }
    glMatrixMode(GL_MODELVIEW);
    return true;
}

void QCImage::unbindTexture() {
    // Allows the call after a bindTexture that failed for want of a texture.
    if (!texture_) return;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(texture_->target, 0);
    glDisable(texture_->target);
}

// Reads into the padded scratch rows, then copies them in reverse order into a tightly packed
// picture. scratch must hold height rows of rowBytes each, and the caller's pack settings are
// restored.
std::optional<Image> readFramebufferUpright(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t *scratch,
                                           size_t rowBytes) {
    const size_t pictureRowBytes = size_t(width) * 4;
    if (width <= 0 || height <= 0 || rowBytes < pictureRowBytes || rowBytes % 4) return std::nullopt;
    // Clears errors left by earlier calls, so that the check after the read speaks for this read
    // alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint rowLength = 0, alignment = 4, packBuffer = 0;
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    // With a pack buffer bound, scratch would be taken for an offset into that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(rowBytes / 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, scratch);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    // Checked after the pack settings are restored, so a failed read leaves them as they were too.
    if (glGetError() != GL_NO_ERROR) return std::nullopt;
    // Scratch row i (GL's bottom row first) becomes picture row height - 1 - i.
    Image picture;
    picture.width = width;
    picture.height = height;
    // Row padding is dropped: at width 3 and 16 row bytes, GL writes rows 4 pixels apart and 12
    // bytes of each are copied.
    picture.bgra.resize(pictureRowBytes * size_t(height));
    for (int32_t i = 0; i < height; ++i)
        std::memcpy(picture.bgra.data() + size_t(height - 1 - i) * pictureRowBytes, scratch + size_t(i) * rowBytes,
                    pictureRowBytes);
    return picture;
}

QCImage::Ptr imageFromData(const uint8_t *bytes, size_t length, const QCImageLimits &limits, const std::string &what) {
    ImageLimits bounds;
    bounds.maximumSide = limits.maximumSide;
    // Decoded pixels take 4 bytes each, so the default of 256 MiB allows 67108864 pixels.
    bounds.maximumPixels = limits.maximumBytes / 4;
    std::optional<Image> picture = decodeImage(bytes, length, bounds);
    if (!picture) {
        // One message covers both kinds of refusal, as decodeImage gives no reason. The shift
        // rounds down to whole MiB, so a limit below 1 MiB is logged as 0.
        systemlog::log(4, "QCComposition",
                       "The image of " + what + " was refused: it does not decode, or is larger than " +
                           std::to_string(limits.maximumSide) + " pixels a side or " +
                           std::to_string(limits.maximumBytes >> 20) + " MiB of pixels");
        return nullptr;
    }
    return QCImage::withImage(std::move(*picture));
}

} // namespace zuv
