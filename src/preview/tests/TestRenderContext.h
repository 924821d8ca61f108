// A small render context for the tests: output format and proxy size for
// frames, and, when asked for, a headless OpenGL context with 2D textures and
// optional pixel unpack buffers for unpackers.
#pragma once

#include "preview/ZUVCendroRenderProtocol.h"
#include "preview/ZUVCendroUnpacker.h"
#include "platform/gl/ZUVGLContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <vector>

// Stands in for the engine's render side so that unpackers can be created, pooled and read back in
// a test. Frame geometry is fixed at 1920 by 1080, while output format and proxy size come from
// the options. With OpenGL asked for, the constructor makes the context, and an unpacker then
// calls back here for texture attributes, texture and buffer creation, and locking. Tests must
// check hasGL() before anything that touches GL, since a failed creation leaves only an error
// text.
class TestRenderContext : public ZUVCendroRenderProtocol {
  public:
    struct Options {
        uint32_t outputPixelFormat = ZUVPixelFormat_BGRA;
        int32_t proxyWidth = 0, proxyHeight = 0;
        bool openGL = false;
        bool unpackBuffers = true;
    };
    // The context is made in the body because glError_ is declared after gl_ and must be
    // constructed before create() can write to it.
    explicit TestRenderContext(Options options) : options_(options) {
        if (options.openGL) gl_ = zuv::GLContext::create(&glError_);
    }
    // Empties the pool while the GL context and this class's overrides still exist for any cleanup
    // that calls back.
    ~TestRenderContext() override { pool_.clear(); }

    bool hasGL() const { return gl_ != nullptr; }
    const std::string &glError() const { return glError_; }

    int32_t frameWidth() const override { return 1920; }
    int32_t frameHeight() const override { return 1080; }
    double glCoordWidth() const override { return 2.0; }
    double glCoordHeight() const override { return 2.0 * 1080 / 1920; }
    double glCoordPerXPixel() const override { return 2.0 / 1920; }
    // 1.125 / 1080 equals 2.0 / 1920, so pixels are square in GL coordinates.
    double glCoordPerYPixel() const override { return glCoordHeight() / 1080; }
    int32_t interlaceMode() const override { return 2; }
    ZUVAspectRatioPreferences aspectRatioPreferences() const override { return {}; }
    // Leaves the output arguments untouched, so a caller must not rely on them being set.
    void calculateDimensionsForAspectConversion(int32_t, double *, double *, int32_t *, int32_t *) override {}
    uint32_t outputPixelFormat() const override { return options_.outputPixelFormat; }
    int32_t proxyWidth() const override { return options_.proxyWidth; }
    int32_t proxyHeight() const override { return options_.proxyHeight; }

    std::shared_ptr<ZUVCendroUnpacker> unpackerForPixelBuffer(ZUVPixelBufferRef pixelBuffer) override {
        return pool_.unpackerForPixelBuffer(this, pixelBuffer);
    }
    void releaseUnpacker(const std::shared_ptr<ZUVCendroUnpacker> &unpacker) override { pool_.releaseUnpacker(unpacker); }

    zuv::GLContext *CGLContextObj() const override { return gl_.get(); }
    uint32_t textureTarget() const override { return GL_TEXTURE_2D; }
    ZUVTextureAttributes unpackTextureAttributes() const override {
        ZUVTextureAttributes a;
        a.target = GL_TEXTURE_2D;
        a.format = GL_BGRA;
        a.internalFormat = GL_RGBA8;
        a.type = GL_UNSIGNED_INT_8_8_8_8; // 32-bit ARGB, as the engine's profile has it
        // A usage of 0 selects direct uploads; the tests then expect unpack buffer names of 0.
        a.pboUsage = options_.unpackBuffers ? GL_STREAM_DRAW : 0;
        a.pboAccess = GL_WRITE_ONLY;
        return a;
    }
    void initializeTextures(ZUVTextureRecord *textures, uint32_t count, int32_t width, int32_t height,
                            uint32_t, uint32_t, const ZUVTextureAttributes &a, bool) override {
        for (uint32_t i = 0; i < count; ++i) {
            textures[i] = {};
            glGenTextures(1, &textures[i].name);
            glBindTexture(a.target, textures[i].name);
            // There are no mipmaps, and GL's default minifying filter would leave such a texture
            // incomplete.
            glTexParameteri(a.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(a.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(a.target, 0, GLint(a.internalFormat), width, height, 0, a.format, a.type, nullptr);
        }
        glBindTexture(a.target, 0);
    }
    // The names stay in the records after deletion, so they must not be used again.
    void deleteTextures(ZUVTextureRecord *textures, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i)
            glDeleteTextures(1, &textures[i].name);
    }
    void initializePixelBuffers(uint32_t *names, uint32_t target, uint32_t count, size_t size,
                                const ZUVTextureAttributes &a) override {
        ZUVInitializePixelBufferObjects(names, target, count, size, a);
    }
    void enableTextureTargetFromAttributes(const ZUVTextureAttributes &a) override { glEnable(a.target); }
    // Needs a context made with the openGL option, as gl_ is null otherwise.
    void lock() override { gl_->lock(); }
    void unlock() override { gl_->unlock(); }
    void pushState() override {}
    void popState() override {}

  private:
    Options options_;
    std::shared_ptr<zuv::GLContext> gl_;
    std::string glError_;
    ZUVCendroUnpackerPool pool_;
};
