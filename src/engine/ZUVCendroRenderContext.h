// ZUVCendroRenderContext: the engine's one OpenGL context and its frame store.
// Every track's video, composition and script graphic of a frame is drawn into
// it; the finished frame is read back into the frame's output and proxy pixel
// buffers through two alternating pairs of pixel-pack buffers, so that a
// frame's pixels are in its buffers once the second frame after it has begun.
//
// Set-up: set the sizes, load a profile, createContext,
// prepareContextWithBackingPixelBuffer, setInterlaceMode, finalizeContext.
// Per frame, under lock(): clearBufferToRed, draw (per field with
// renderInterlacedField), renderToPixelBuffer. The projection is flipped
// vertically, so that line 0 of a read-back picture is the top of the picture.
#pragma once

#include "preview/ZUVCendroRenderProtocol.h"
#include "preview/ZUVCendroUnpacker.h"
#include "platform/composition/ZUVCompositionRenderer.h"
#include "platform/gl/ZUVGLContext.h"
#include "platform/media/ZUVPixelBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// What the pixel format of a context asks for. The headless context always
// has what the render targets need; the list is kept as given.
enum ZUVGLPixelFormatAttribute : int32_t {
    ZUVGLPixelFormatAccelerated = 1,
    ZUVGLPixelFormatNoRecovery,
    ZUVGLPixelFormatDepthSize, // followed by the number of bits
    ZUVGLPixelFormatAlphaSize, // followed by the number of bits
    ZUVGLPixelFormatAllowOfflineRenderers,
};

class ZUV_EXPORT ZUVCendroRenderContext : public ZUVCendroRenderProtocol {
  public:
    static std::shared_ptr<ZUVCendroRenderContext> create();
    ~ZUVCendroRenderContext() override;
    ZUVCendroRenderContext(const ZUVCendroRenderContext &) = delete;
    ZUVCendroRenderContext &operator=(const ZUVCendroRenderContext &) = delete;

    // --- configuration, before the context is prepared
    void setFrameWidth(int32_t width) { frameWidth_ = width; }
    void setFrameHeight(int32_t height) { frameHeight_ = height; }
    void setVirtualWidth(int32_t width) { virtualWidth_ = width; }
    void setVirtualHeight(int32_t height) { virtualHeight_ = height; }
    void setProxyWidth(int32_t width) { proxyWidth_ = width; }
    void setProxyHeight(int32_t height) { proxyHeight_ = height; }
    void setProxyIs16to9(bool value) { proxyIs16to9_ = value; }
    void setMultiSamples(int32_t samples) { multiSamples_ = samples; }
    void setOfflineRenderers(bool value) { offlineRenderers_ = value; }
    void setScriptGraphic(bool value) { scriptGraphic_ = value; }
    void setFullRangeRGB(bool value) { fullRangeRGB_ = value; }
    void setOutputPixelFormat(uint32_t format) { outputPixelFormat_ = format; }
    void setAspectRatioPreferences(const ZUVAspectRatioPreferences &preferences);

    // Reads a profile (property-list dictionary); false, with nothing changed,
    // when the file is no readable dictionary. Missing keys read as 0 / NO.
    bool loadProfileFromFileAtPath(const std::string &path);

    // createContext: the fixed attribute list, no shared context.
    bool createContext();
    // The pixel-buffer flag asks for an off-screen buffer attached to the
    // context; the headless context draws only into framebuffer objects and
    // needs none.
    bool createContextWithPixelFormatAttributes(const std::vector<int32_t> &attributes, bool usingPixelBuffer,
                                                ZUVCendroRenderContext *sharedContext);

    // Textures and read-back buffers sized for these buffers, then prepareContext.
    void prepareContextWithBackingPixelBuffer(ZUVPixelBufferRef outputBuffer, ZUVPixelBufferRef proxyBuffer);
    // Framebuffers, renderbuffers and the proxy program.
    void prepareContext();
    // For modes 0 and 1 writes the field pattern into the stencil buffer:
    // 2 on even lines, 1 on odd lines, 0 on protected lines.
    void setInterlaceMode(int32_t mode, const std::set<int32_t> &protectingLines);
    // Matrices and coordinate units.
    void finalizeContext();

    // --- per frame, by the render stage, under lock()
    // Finishes the read-backs started two frames ago, binds the frame's
    // colour alone as the drawing target and clears it; the field pattern stays.
    void clearBufferToRed(float red, float green, float blue, float alpha);
    // The drawing target: the frame's colour alone (which lets the renderer
    // skip what an opaque layer hides) or with the depth and stencil buffer,
    // for the field passes and for drawings that may test depth. The depth is
    // cleared at its first use in a frame.
    void useDepthAndStencil(bool use);
    bool usesDepthAndStencil() const { return depthAndStencil_; }
    // 0: draw everywhere (the target stays); 1: odd lines only; 2: even lines
    // only (both with the depth and stencil buffer).
    void renderInterlacedField(int32_t field);
    // Resolves, applies the colour program (0: none), scales down into the
    // proxy and starts the read-backs; proxyBuffer may be null.
    void renderToPixelBuffer(ZUVPixelBufferRef outputBuffer, ZUVPixelBufferRef proxyBuffer, uint32_t program);
    void beginTransferTexture(uint32_t texture, ZUVPixelBufferRef pixelBuffer, uint32_t index, int32_t width,
                              int32_t height);
    void endTransferTexture(uint32_t index, int32_t height);
    // Copies the source texture upright into the destination through the
    // current framebuffer, over x from -halfWidth to +halfWidth.
    void blitTexture(uint32_t source, uint32_t destination, double halfWidth);

    // ARB fragment programs: "RECT" becomes "2D" for 2D render textures.
    uint32_t compileARBFragmentProgram(const std::string &source);
    // 0 when the file cannot be read.
    uint32_t compileARBFragmentProgramWithContentsOfFile(const std::string &path);
    void enableARBFragmentProgram(uint32_t program);
    void disableARBFragmentProgram();
    void deleteARBFragmentProgram(uint32_t program);

    // --- services
    // Saves or restores every GL attribute and the matrices; stateStack counts the depth.
    void pushState() override;
    void popState() override;
    void lock() override;
    void unlock() override;
    void flush();
    void enableTextureTarget(uint32_t target);
    void enableTextureTargetFromAttributes(const ZUVTextureAttributes &attributes) override;
    void enableUnpackTextureTarget();

    std::shared_ptr<ZUVCendroUnpacker> unpackerForPixelBuffer(ZUVPixelBufferRef pixelBuffer) override;
    void releaseUnpacker(const std::shared_ptr<ZUVCendroUnpacker> &unpacker) override;
    size_t unpackerCount() const;

    // Renderers of the composition runtime on this context; null when none takes the composition.
    std::shared_ptr<zuv::CompositionRenderer> quartzComposerRendererForFile(const std::string &path);
    std::shared_ptr<zuv::CompositionRenderer> quartzComposerRendererForData(const zuv::Value::Data &data);

    void initializeTextures(ZUVTextureRecord *textures, uint32_t count, int32_t width, int32_t height,
                            uint32_t bytesPerRow, uint32_t bytesPerPixel, const ZUVTextureAttributes &attributes,
                            bool createIOSurface) override;
    void deleteTextures(ZUVTextureRecord *textures, uint32_t count) override;
    void initializePixelBuffers(uint32_t *names, uint32_t target, uint32_t count, size_t size,
                                const ZUVTextureAttributes &attributes) override;

    // Runs the step list of conversion modes 0 to 12 (other modes change nothing).
    void calculateDimensionsForAspectConversion(int32_t mode, double *glWidth, double *glHeight,
                                                int32_t *pixelWidth, int32_t *pixelHeight) override;

    // --- accessors
    zuv::GLContext *CGLContextObj() const override { return context_.get(); }
    std::shared_ptr<zuv::GLContext> openGLContext() const { return context_; }
    const std::vector<int32_t> &pixelFormat() const { return pixelFormat_; }
    uint32_t textureTarget() const override { return textureTarget_; }
    int32_t frameWidth() const override { return frameWidth_; }
    int32_t frameHeight() const override { return frameHeight_; }
    int32_t virtualWidth() const { return virtualWidth_; }
    int32_t virtualHeight() const { return virtualHeight_; }
    int32_t proxyWidth() const override { return proxyWidth_; }
    int32_t proxyHeight() const override { return proxyHeight_; }
    int32_t multiSamples() const { return multiSamples_; }
    bool offlineRenderers() const { return offlineRenderers_; }
    bool checkFBOStatus() const { return checkFBOStatus_; }
    bool multiThreaded() const { return multiThreaded_; }
    bool fullRangeRGB() const { return fullRangeRGB_; }
    bool scriptGraphic() const { return scriptGraphic_; }
    bool proxyIs16to9() const { return proxyIs16to9_; }
    bool prepared() const { return prepared_; }
    int32_t interlaceMode() const override { return interlaceMode_; }
    uint32_t outputPixelFormat() const override { return outputPixelFormat_; }
    ZUVTextureAttributes packTextureAttributes() const { return packTextureAttributes_; }
    ZUVTextureAttributes unpackTextureAttributes() const override { return unpackTextureAttributes_; }
    ZUVAspectRatioPreferences aspectRatioPreferences() const override;
    const std::string &vendor() const { return vendor_; }
    const std::string &renderer() const { return renderer_; }
    const std::string &version() const { return version_; }
    const std::vector<std::string> &extensions() const { return extensions_; }
    double glCoordWidth() const override { return glCoordWidth_; }
    double glCoordHeight() const override { return glCoordHeight_; }
    double glCoordPerXPixel() const override { return glCoordPerXPixel_; }
    double glCoordPerYPixel() const override { return glCoordPerYPixel_; }
    double glCoordPerVirtualXPixel() const { return glCoordPerVirtualXPixel_; }
    double glCoordPerVirtualYPixel() const { return glCoordPerVirtualYPixel_; }
    // 4/3, 16/9, frame width / height, virtual width / height.
    const double *aspectRatios() const { return aspectRatios_; }
    int32_t stateStack() const { return stateStack_; }
    uint32_t textureBufferIndex() const { return textureBufferIndex_; }
    uint32_t frameBufferCount() const { return frameBufferCount_; }
    uint32_t renderBufferCount() const { return renderBufferCount_; }
    uint32_t pixelBufferCount() const { return pixelBufferCount_; }
    uint32_t textureBufferCount() const { return textureBufferCount_; }
    const ZUVTextureRecord &textureBuffer(uint32_t index) const { return textureBuffers_[index % 6]; }
    uint32_t frameBuffer(uint32_t index) const { return frameBuffers_[index % 3]; }
    uint32_t proxyShaderProgram() const { return proxyShaderProgram_; }
    // True while read-back slot index (0..3) waits for its frame to finish.
    bool readBackPending(uint32_t index) const { return index < 4 && slots_[index].address != nullptr; }

  private:
    ZUVCendroRenderContext() = default;
    // A read-back that was started and not yet finished.
    struct ReadBackSlot {
        uint8_t *address = nullptr;
        uint32_t bytesPerRow = 0;
        int32_t rows = 0;                     // rows the destination holds
        uint32_t texture = 0;                 // the copy, without pixel-pack buffers
        ZUVPixelBufferRef pixelBuffer = nullptr; // retained while the read-back is pending
    };
    void checkFramebuffer() const;
    void saveMatrices();
    void loadMatrices();
    void buildProxyProgram();
    void releaseGL();

    ZUVTextureAttributes packTextureAttributes_, unpackTextureAttributes_;
    mutable std::mutex aspectMutex_;
    ZUVAspectRatioPreferences aspectRatioPreferences_;
    uint32_t textureTarget_ = 0;
    int32_t frameWidth_ = 0, frameHeight_ = 0;
    int32_t virtualWidth_ = 0, virtualHeight_ = 0;
    int32_t proxyWidth_ = 0, proxyHeight_ = 0;
    int32_t multiSamples_ = 0;
    uint32_t frameBuffers_[3] = {};
    uint32_t colorFrameBuffer_ = 0; // the frame's colour attachment alone
    bool depthAndStencil_ = false, depthCleared_ = false; // this frame's target
    uint32_t renderBuffers_[3] = {};
    ZUVTextureRecord textureBuffers_[6];
    uint32_t pixelBuffers_[4] = {};
    size_t pixelBufferSizes_[4] = {};
    uint32_t textureBufferIndex_ = 0;
    uint32_t bufferBytesPerRow_ = 0, proxyBufferBytesPerRow_ = 0;
    uint32_t frameBufferCount_ = 0, renderBufferCount_ = 0, pixelBufferCount_ = 0, textureBufferCount_ = 0;
    uint32_t proxyShaderProgram_ = 0;
    ReadBackSlot slots_[4];
    bool offlineRenderers_ = false, checkFBOStatus_ = false, multiThreaded_ = false;
    bool prepared_ = false;
    bool scriptGraphic_ = false;
    bool fullRangeRGB_ = false;
    bool proxyIs16to9_ = false;
    int32_t interlaceMode_ = 0;
    uint32_t outputPixelFormat_ = ZUVPixelFormat_BGRA;
    std::shared_ptr<zuv::GLContext> context_;
    std::vector<int32_t> pixelFormat_;
    double projectionMatrix_[16] = {}, modelViewMatrix_[16] = {}, colorMatrix_[16] = {}, textureMatrix_[16] = {};
    std::atomic<double> glCoordWidth_{0}, glCoordHeight_{0}, glCoordPerYPixel_{0}, glCoordPerXPixel_{0};
    std::atomic<double> glCoordPerVirtualYPixel_{0}, glCoordPerVirtualXPixel_{0};
    double aspectRatios_[4] = {};
    ZUVCendroUnpackerPool unpackBuffers_;
    std::string vendor_, renderer_, version_;
    std::vector<std::string> extensions_;
    int32_t stateStack_ = 0;
};
