// What video controllers, unpackers, frames and script graphics ask of the
// render context they draw for. The output engine's render context and the
// script-graphic preview layer answer it.
#pragma once

#include "platform/gl/ZUVGLContext.h"
#include "platform/media/ZUVPixelBuffer.h"

#include <cstdint>
#include <memory>

class ZUVCendroUnpacker;

// How textures of a kind are made and filled.
struct ZUVTextureAttributes {
    int32_t storageHint = 0;     // texture storage hint; 0 sets none
    uint32_t target = 0;         // GL_TEXTURE_RECTANGLE or GL_TEXTURE_2D
    uint32_t format = 0;         // pixel format of transfers
    uint32_t internalFormat = 0; // texture internal format
    uint32_t type = 0;           // pixel type of transfers
    bool clientStorageApple = false;
    uint32_t pboUsage = 0;  // usage of pixel-buffer objects; 0: none
    uint32_t pboAccess = 0; // access when one is mapped
};

// One texture made by a render context.
struct ZUVTextureRecord {
    uint32_t name = 0;
    void *data = nullptr;          // the texture's memory block, owned by the context
    void *sharedSurface = nullptr; // shared surfaces are never used here
    uint32_t sharedSurfaceID = 0;
};

// The output's aspect and the default conversion for each clip-in-output case.
struct ZUVAspectRatioPreferences {
    bool is16to9Mode = false;
    int32_t aspect4to3in4to3 = 0;
    int32_t aspect4to3in16to9 = 0;
    int32_t aspect16to9in16to9 = 0;
    int32_t aspect16to9in4to3 = 0;
};

class ZUVCendroRenderProtocol {
  public:
    virtual ~ZUVCendroRenderProtocol() = default;

    // Output size in pixels and in OpenGL coordinates.
    virtual int32_t frameWidth() const = 0;
    virtual int32_t frameHeight() const = 0;
    virtual double glCoordWidth() const = 0;
    virtual double glCoordHeight() const = 0;
    virtual double glCoordPerXPixel() const = 0;
    virtual double glCoordPerYPixel() const = 0;
    virtual int32_t interlaceMode() const = 0;
    virtual ZUVAspectRatioPreferences aspectRatioPreferences() const = 0;
    // Adjusts the four sizes for conversion mode 0-14.
    virtual void calculateDimensionsForAspectConversion(int32_t mode, double *glWidth, double *glHeight,
                                                        int32_t *pixelWidth, int32_t *pixelHeight) = 0;

    // What frames are built with: the pixel format of the output pictures and
    // the proxy size (width 0: no proxy).
    virtual uint32_t outputPixelFormat() const = 0;
    virtual int32_t proxyWidth() const = 0;
    virtual int32_t proxyHeight() const = 0;

    // An unpacker for pictures of the buffer's kind, locked for the caller, or null.
    virtual std::shared_ptr<ZUVCendroUnpacker> unpackerForPixelBuffer(ZUVPixelBufferRef pixelBuffer) = 0;
    virtual void releaseUnpacker(const std::shared_ptr<ZUVCendroUnpacker> &unpacker) = 0;

    // The OpenGL context; callers lock it (lock()) around their GL calls.
    virtual zuv::GLContext *CGLContextObj() const = 0;
    virtual uint32_t textureTarget() const = 0;
    virtual ZUVTextureAttributes unpackTextureAttributes() const = 0;
    // Makes count textures of the size (width and height as given to GL).
    virtual void initializeTextures(ZUVTextureRecord *textures, uint32_t count, int32_t width, int32_t height,
                                    uint32_t bytesPerRow, uint32_t bytesPerPixel,
                                    const ZUVTextureAttributes &attributes, bool createIOSurface) = 0;
    virtual void deleteTextures(ZUVTextureRecord *textures, uint32_t count) = 0;
    // Fills names with count buffer names of the size for the target; all 0
    // when the context uses no pixel-buffer objects.
    virtual void initializePixelBuffers(uint32_t *names, uint32_t target, uint32_t count, size_t size,
                                        const ZUVTextureAttributes &attributes) = 0;
    virtual void enableTextureTargetFromAttributes(const ZUVTextureAttributes &attributes) = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual void pushState() = 0;
    virtual void popState() = 0;
};
