// ZUVCendroUnpacker: uploads decoded pictures of one kind and size into an
// OpenGL texture of a render context, one picture per call, optionally through
// two pixel unpack buffers used in turn. The current texture shows the picture
// of the last call: the pictures go into two textures in turn, so that an
// upload never waits for a frame still drawn with the texture before.
//
// Kinds: '2vuy' and 'yuvs' (uploaded as a half-width RGBA8 texture whose texels
// hold Cb Y0 Cr Y1, 'yuvs' reordered by the texture's swizzle; the texture
// format reported is kGLTextureFormat2vuy), 'BGRA' and 32-bit ARGB. Every call
// happens on the thread that holds the render context's OpenGL context.
#pragma once

#include "preview/ZUVCendroRenderProtocol.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "platform/base/ZUVValue.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ZUV_EXPORT ZUVCendroUnpacker {
  public:
    // Null for a pixel format it cannot upload.
    static std::shared_ptr<ZUVCendroUnpacker> create(ZUVCendroRenderProtocol *renderContext,
                                                     ZUVPixelBufferRef pixelBuffer);
    ~ZUVCendroUnpacker();
    ZUVCendroUnpacker(const ZUVCendroUnpacker &) = delete;
    ZUVCendroUnpacker &operator=(const ZUVCendroUnpacker &) = delete;

    // True when pictures like this one (format, size and row length) can be uploaded by it.
    bool matchesPixelBuffer(ZUVPixelBufferRef pixelBuffer) const;
    // Uploads the picture; one that does not match is refused (logged once).
    void unpackBuffer(ZUVPixelBufferRef pixelBuffer);
    // The texture holding the picture of the last upload.
    uint32_t currentTexture() const { return textures[current_].name; }
    // "textureTarget", "texture", "textureFormat", "textureWidth", "textureHeight".
    void writeAttributes(zuv::Value &attributes) const;
    // The texture's format as "textureFormat" names it.
    uint32_t textureFormat() const { return textureFormat_; }

    bool locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }

    // The geometry the unpacker was made for.
    uint32_t pixelFormat() const { return pixelFormat_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint32_t bytesPerRow() const { return bytesPerRow_; }
    uint32_t bytesPerPixel() const { return bytesPerPixel_; }
    uint32_t uploadCount() const { return bufferIndex; }
    // The unpack buffer names (0 without unpack buffers).
    const uint32_t *unpackBuffers() const { return pixelBuffers; }

  private:
    ZUVCendroUnpacker() = default;

    bool locked_ = false;
    uint32_t pixelBuffers[2] = {};
    int32_t width_ = 0, height_ = 0;
    uint32_t bytesPerRow_ = 0, bytesPerPixel_ = 0;
    uint32_t bufferIndex = 0;
    uint32_t textureCount = 2;
    uint32_t current_ = 0; // the texture of the last upload
    ZUVTextureRecord textures[2];
    ZUVTextureAttributes attributes;
    ZUVCendroRenderProtocol *renderContext = nullptr;
    // Pixel format and the texture as GL sees it: texels per row and bytes per texel.
    uint32_t pixelFormat_ = 0;
    uint32_t textureFormat_ = 0;
    int32_t texelWidth_ = 0;
    uint32_t bytesPerTexel_ = 0;
    bool refusalLogged_ = false;
};

// A render context's unpackers: a request gets the first one that is not
// taken and matches the picture, else a new one; either comes locked for the
// caller until released. The pool only grows. Safe from any thread; new
// unpackers are made outside the pool's lock, since making one takes the
// render context's lock, which the caller may hold.
class ZUV_EXPORT ZUVCendroUnpackerPool {
  public:
    // Null for a picture no unpacker can upload.
    std::shared_ptr<ZUVCendroUnpacker> unpackerForPixelBuffer(ZUVCendroRenderProtocol *renderContext,
                                                              ZUVPixelBufferRef pixelBuffer);
    void releaseUnpacker(const std::shared_ptr<ZUVCendroUnpacker> &unpacker);
    size_t count() const;
    // Drops every unpacker (their textures go on the render context's lock).
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ZUVCendroUnpacker>> unpackers_;
};

// Pixel buffer objects for a render context: count names of buffers of size
// bytes for the target, with the attributes' usage; all 0 when the
// attributes ask for none (pboUsage 0). The context is locked by the caller.
ZUV_EXPORT void ZUVInitializePixelBufferObjects(uint32_t *names, uint32_t target, uint32_t count, size_t size,
                                                const ZUVTextureAttributes &attributes);

// The textures of a render context's initializeTextures: count zeroed
// textures of the size (0: the context's frame size) with linear filtering
// and clamped edges, for rows of bytesPerRow (at least the width's pixels).
// The driver keeps their only copy: no block is kept in the records. The
// context is locked by the caller.
ZUV_EXPORT void ZUVInitializeTextureRecords(ZUVCendroRenderProtocol &context, ZUVTextureRecord *textures,
                                            uint32_t count, int32_t width, int32_t height, uint32_t bytesPerRow,
                                            uint32_t bytesPerPixel, const ZUVTextureAttributes &attributes);

// Logs "OpenGL error %04x (%s) in <place> (<number>)" with the error's name.
ZUV_EXPORT void ZUVLogOpenGLError(uint32_t error, const char *place, int32_t number);
// Stores the number under the key of a dictionary value; false when it is no dictionary.
ZUV_EXPORT bool DictionarySetValue(zuv::Value &dictionary, const char *key, int32_t value);
ZUV_EXPORT zuv::Value DictionaryCreateEmpty();
