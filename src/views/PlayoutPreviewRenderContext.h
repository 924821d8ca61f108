// PlayoutPreviewRenderContext: the local preview's render context, which its
// movies and script graphics draw for. It draws into the preview's
// framebuffer (PlayoutPreviewSurface) at the content's size; textures are 2D.
// The platform's storage hints and client storage in the texture attributes
// are kept as the callers expect them and otherwise ignored, as the engine's
// render context does. Unpackers are made afresh for each caller, which owns
// them. GL calls come with the surface's context locked (lock()).
#pragma once

#include "views/PlayoutPreviewSurface.h"
#include "preview/ZUVCendroRenderProtocol.h"

#include "platform/base/zuv_export.h"

#include <QSize>

class ZUV_EXPORT PlayoutPreviewRenderContext : public ZUVCendroRenderProtocol {
  public:
    // The surface outlives the context.
    PlayoutPreviewRenderContext(PlayoutPreviewSurface &surface, QSize size);
    ~PlayoutPreviewRenderContext() override;
    PlayoutPreviewRenderContext(const PlayoutPreviewRenderContext &) = delete;
    PlayoutPreviewRenderContext &operator=(const PlayoutPreviewRenderContext &) = delete;

    PlayoutPreviewSurface &surface() const { return surface_; }
    QSize size() const { return size_; }
    void setSize(QSize size) { size_ = size; }

    int32_t frameWidth() const override { return size_.width(); }
    int32_t frameHeight() const override { return size_.height(); }
    double glCoordWidth() const override { return 2.0; }
    double glCoordHeight() const override { return 2.0; }
    double glCoordPerXPixel() const override { return size_.width() > 0 ? 2.0 / size_.width() : 0; }
    double glCoordPerYPixel() const override { return size_.height() > 0 ? 2.0 / size_.height() : 0; }
    int32_t interlaceMode() const override { return 2; }
    ZUVAspectRatioPreferences aspectRatioPreferences() const override { return aspectRatioPreferences_; }
    void calculateDimensionsForAspectConversion(int32_t, double *, double *, int32_t *, int32_t *) override {}
    uint32_t outputPixelFormat() const override;
    int32_t proxyWidth() const override { return 0; }
    int32_t proxyHeight() const override { return 0; }
    std::shared_ptr<ZUVCendroUnpacker> unpackerForPixelBuffer(ZUVPixelBufferRef pixelBuffer) override;
    void releaseUnpacker(const std::shared_ptr<ZUVCendroUnpacker> &unpacker) override;
    zuv::GLContext *CGLContextObj() const override { return glContext_; }
    uint32_t textureTarget() const override;
    ZUVTextureAttributes unpackTextureAttributes() const override { return textureAttributes_; }
    void initializeTextures(ZUVTextureRecord *textures, uint32_t count, int32_t width, int32_t height,
                            uint32_t bytesPerRow, uint32_t bytesPerPixel,
                            const ZUVTextureAttributes &attributes, bool createIOSurface) override;
    void deleteTextures(ZUVTextureRecord *textures, uint32_t count) override;
    void initializePixelBuffers(uint32_t *names, uint32_t target, uint32_t count, size_t size,
                                const ZUVTextureAttributes &attributes) override;
    void enableTextureTargetFromAttributes(const ZUVTextureAttributes &attributes) override;
    void lock() override { surface_.context().lock(); }
    void unlock() override { surface_.context().unlock(); }
    void pushState() override;
    void popState() override;

  protected:
    // The context handed out; a script graphic's layer takes it at its first draw.
    zuv::GLContext *glContext_ = nullptr;

  private:
    PlayoutPreviewSurface &surface_;
    QSize size_;
    ZUVTextureAttributes textureAttributes_;
    ZUVAspectRatioPreferences aspectRatioPreferences_;
};
