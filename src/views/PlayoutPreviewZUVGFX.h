// PlayoutPreviewZUVGFX: one script graphic in the local playout preview. It
// owns the graphic and the frame it renders into, creates the graphic on the
// first draw in the preview's drawing context, renders one frame per draw
// into the preview's framebuffer and reads it back as the preview's picture.
// It is the graphic's render context and its delegate: unlike the output
// engine, the preview has no audio, tracks, master clock or channel, and
// those answers are empty. Textures are 2D; the storage hints and client
// storage of the attributes are kept in the record and otherwise ignored, as
// the engine's render context does. Main thread only.
#pragma once

#include "PlayoutPreviewSurface.h"
#include "ZUVCendroRenderProtocol.h"
#include "ZUVProjectNode.h"
#include "ZUVScriptGraphic.h"

#include "zuv_export.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <string>

class ZUVFrame;

class ZUV_EXPORT PlayoutPreviewZUVGFX : public ZUVCendroRenderProtocol, public ZUVScriptGraphicDelegate {
  public:
    // The graphic of the folder for the node, drawn on the surface (which
    // outlives the layer) at the size. The plug-in engine is the one the
    // script plug-in is loaded in.
    PlayoutPreviewZUVGFX(ZUVProjectNode::Ptr node, std::string path, PlayoutPreviewSurface &surface, QSize size,
                         ZUVPlugInEngine *engine = &g_plugin_engine);
    ~PlayoutPreviewZUVGFX() override;
    PlayoutPreviewZUVGFX(const PlayoutPreviewZUVGFX &) = delete;
    PlayoutPreviewZUVGFX &operator=(const PlayoutPreviewZUVGFX &) = delete;

    // Ends the graphic's playout and lets it go (also on destruction).
    void cleanUp();
    // The graphic stands on a stop frame.
    bool waitingForTrigger() const;
    void sendTrigger();
    void setInput(const ZUVProjectAttribute::Ptr &attribute, const std::string &key);
    // The layer's new size; the graphic hears of it before the next frame.
    void resizeFrame(QSize size);
    QSize size() const { return size_; }
    // Draws the next frame and reads it back into picture(). False when the
    // framebuffer cannot be made.
    bool draw();
    const QImage &picture() const { return picture_; }
    // Null before the first draw and after cleanUp.
    ZUVScriptGraphic *graphic() const { return graphic_.get(); }

    // ---- render context ----
    int32_t frameWidth() const override { return size_.width(); }
    int32_t frameHeight() const override { return size_.height(); }
    double glCoordWidth() const override { return 2.0; }
    double glCoordHeight() const override { return 2.0; }
    double glCoordPerXPixel() const override { return size_.width() > 0 ? 2.0 / size_.width() : 0; }
    double glCoordPerYPixel() const override { return size_.height() > 0 ? 2.0 / size_.height() : 0; }
    int32_t interlaceMode() const override { return 2; }
    ZUVAspectRatioPreferences aspectRatioPreferences() const override { return aspectRatioPreferences_; }
    void calculateDimensionsForAspectConversion(int32_t, double *, double *, int32_t *, int32_t *) override {}
    uint32_t outputPixelFormat() const override { return ZUVPixelFormat_BGRA; }
    int32_t proxyWidth() const override { return 0; }
    int32_t proxyHeight() const override { return 0; }
    std::shared_ptr<ZUVCendroUnpacker> unpackerForPixelBuffer(ZUVPixelBufferRef pixelBuffer) override;
    void releaseUnpacker(const std::shared_ptr<ZUVCendroUnpacker> &unpacker) override;
    zuv::GLContext *CGLContextObj() const override { return glContext_; }
    uint32_t textureTarget() const override;
    ZUVTextureAttributes unpackTextureAttributes() const override { return textureAttributes_; }
    void initializeTextures(ZUVTextureRecord *textures, uint32_t count, int32_t width, int32_t height,
                            uint32_t bytesPerRow, uint32_t bytesPerPixel, const ZUVTextureAttributes &attributes,
                            bool createIOSurface) override;
    void deleteTextures(ZUVTextureRecord *textures, uint32_t count) override;
    void initializePixelBuffers(uint32_t *names, uint32_t target, uint32_t count, size_t size,
                                const ZUVTextureAttributes &attributes) override;
    void enableTextureTargetFromAttributes(const ZUVTextureAttributes &attributes) override;
    void lock() override { surface_.context().lock(); }
    void unlock() override { surface_.context().unlock(); }
    void pushState() override;
    void popState() override;

    // ---- delegate ----
    ZUVProjectAttribute::Ptr scriptGraphicAttributeForKey(ZUVScriptGraphic *, const std::string &key) override;
    std::shared_ptr<ZUVVideoController> scriptGraphicVideoControllerForMovieAtPath(ZUVScriptGraphic *,
                                                                                  const std::string &path) override;

  private:
    void createGraphic();

    ZUVProjectNode::Ptr node_;
    std::string path_;
    PlayoutPreviewSurface &surface_;
    ZUVPlugInEngine *engine_;
    zuv::GLContext *glContext_ = nullptr; // the context of the first draw
    std::unique_ptr<ZUVScriptGraphic> graphic_;
    std::unique_ptr<ZUVFrame> frame_;
    QSize size_;
    double frameRate_ = 0.04;
    ZUVTextureAttributes textureAttributes_;
    ZUVAspectRatioPreferences aspectRatioPreferences_;
    bool didResize_ = false, cleanedUp_ = false;
    QImage picture_;
};
