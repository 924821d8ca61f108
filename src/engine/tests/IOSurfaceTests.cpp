// Pictures of shared surfaces drawn into the frame, and composition renderers
// asked for through the render context.
#include "engine/ZUVCendroIOSurface.h"
#include "engine/ZUVCendroRenderContext.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/gl/ZUVGLSharedSurface.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Returns null if the GL context cannot be created, so callers assert on the result. The sizes and
// the profile are set before createContext(), the backing buffer and interlace mode after it, and
// finalizeContext() comes last. The tests drop the context before they release out.
std::shared_ptr<ZUVCendroRenderContext> preparedContext(int32_t width, int32_t height, ZUVPixelBufferRef out) {
    auto context = ZUVCendroRenderContext::create();
    context->setFrameWidth(width);
    context->setFrameHeight(height);
    context->setVirtualWidth(width);
    context->setVirtualHeight(height);
    EXPECT_TRUE(context->loadProfileFromFileAtPath(std::string(ZUV_TEST_SOURCE_DIR) + "/Resources/Standard.profile"));
    if (!context->createContext()) return nullptr;
    context->prepareContextWithBackingPixelBuffer(out, nullptr);
    context->setInterlaceMode(2, {});
    context->finalizeContext();
    return context;
}

} // namespace

TEST(CendroIOSurface, DrawsTheSurfaceUprightBlendedByItsAlpha) {
    zuvCS_initXPL();
    const int32_t width = 8, height = 4;
    ZUVPixelBufferRef out = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(width, height, ZUVPixelFormat_BGRA, &out), ZUVPixelBufferSuccess);
    ZUVPixelBufferLockBaseAddress(out, 0);
    auto context = preparedContext(width, height, out);
    ASSERT_TRUE(context);
    auto shared = zuv::GLSharedSurface::create(width, height);
    ASSERT_TRUE(shared);
    // top row opaque red, every other row half-transparent green (B, G, R, A)
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The row offset uses the surface's own bytesPerRow(), which may be more than width *
            // 4.
            uint8_t *p = shared->baseAddress() + size_t(y) * shared->bytesPerRow() + size_t(x) * 4;
            // Green stays at its full 255 beside an alpha of 128, so the colour is not
            // premultiplied. The blend itself has to scale it, which the values checked at the end
            // show.
            const uint8_t pixel[4] = {0, uint8_t(y == 0 ? 0 : 255), uint8_t(y == 0 ? 255 : 0), uint8_t(y == 0 ? 255 : 128)};
            std::memcpy(p, pixel, 4);
        }
    // An ID that belongs to no surface must give null and not an object without a texture.
    EXPECT_FALSE(ZUVCendroIOSurface::initWithIOSurfaceID(shared->globalID() + 1, context));
    auto surface = ZUVCendroIOSurface::initWithIOSurfaceID(shared->globalID(), context);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->textureWidth(), uint32_t(width));
    EXPECT_EQ(surface->textureHeight(), uint32_t(height));
    // A rectangle texture is addressed in pixels and not from 0 to 1, so code that draws it has to
    // use the width and height checked above.
    EXPECT_EQ(surface->textureTarget(), uint32_t(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(surface->ioSurfaceID(), shared->globalID());
    ZUVPixelBufferRef scratch = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(width, height, ZUVPixelFormat_BGRA, &scratch), ZUVPixelBufferSuccess);
    ZUVPixelBufferLockBaseAddress(scratch, 0);
    {
        // The context stays locked for the clear, the drawing and the state query, and the lock
        // ends with this block, before the surface and the context are let go.
        zuv::GLContext::Lock lock(*context->CGLContextObj());
        // Frame 0 is the one with the surface and the one aimed at out. The two after it are plain
        // blue and go to scratch, so they cannot overwrite the pixels read below.
        for (int frame = 0; frame < 3; ++frame) {
            context->clearBufferToRed(0, 0, 1, 1); // blue underneath
            if (frame == 0) surface->render();
            context->renderToPixelBuffer(frame == 0 ? out : scratch, nullptr, 0);
        }
        // render() has to leave blending switched off again, otherwise whatever is drawn next in
        // this context would be blended too.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    const uint8_t *pixels = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(out));
    const size_t row = ZUVPixelBufferGetBytesPerRow(out);
    EXPECT_EQ(pixels[2], 255); // line 0: red
    EXPECT_EQ(pixels[0], 0);
    const uint8_t *below = pixels + 2 * row + 4;
    // Source alpha 128 of 255 gives green 255 * 128 / 255 = 128 and leaves blue 255 * 127 / 255 =
    // 127. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(below[1], 128, 1); // half green over blue
    EXPECT_NEAR(below[0], 127, 1);
    surface.reset();
    ZUVPixelBufferUnlockBaseAddress(scratch, 0);
    ZUVPixelBufferRelease(scratch);
    context.reset();
    ZUVPixelBufferUnlockBaseAddress(out, 0);
    ZUVPixelBufferRelease(out);
}

namespace {
// Answers null to both kinds of request and just notes what it was asked, so the context's own
// answers stay null while the notes show that the request arrived and whether the context was
// locked at that moment.
class LockCheckingProvider : public zuv::CompositionRendererProvider {
  public:
    std::shared_ptr<zuv::CompositionRenderer> rendererForFile(const std::string &path, zuv::GLContext &context) override {
        files.push_back(path);
        locked = context.isLockedByCurrentThread();
        return nullptr;
    }
    std::shared_ptr<zuv::CompositionRenderer> rendererForData(const zuv::Value::Data &data, zuv::GLContext &) override {
        dataSizes.push_back(data.size());
        return nullptr;
    }
    std::vector<std::string> files;
    std::vector<size_t> dataSizes;
    bool locked = false;
};
} // namespace

TEST(CendroRenderContextCompositions, AskTheRegistryOnTheContextUnderItsLock) {
    ZUVPixelBufferRef out = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(4, 4, ZUVPixelFormat_BGRA, &out), ZUVPixelBufferSuccess);
    auto context = preparedContext(4, 4, out);
    ASSERT_TRUE(context);
    // Asked before a provider of this test is registered: the answer is null, and the request must
    // not turn up in the provider's list, which is why files has a single entry below.
    EXPECT_FALSE(context->quartzComposerRendererForFile("/none/Render Scaled.qtz"));
    auto provider = std::make_shared<LockCheckingProvider>();
    zuv::CompositionRendererRegistry::registerProvider(provider);
    EXPECT_FALSE(context->quartzComposerRendererForFile("/none/Render Scaled.qtz"));
    EXPECT_FALSE(context->quartzComposerRendererForData(zuv::Value::Data(3, 0)));
    // The registry is reached through static functions and outlives this test, so the provider is
    // taken out before the checks, where an assertion could not leave it behind for other tests.
    zuv::CompositionRendererRegistry::unregisterProvider(provider);
    EXPECT_EQ(provider->files, std::vector<std::string>{"/none/Render Scaled.qtz"});
    EXPECT_EQ(provider->dataSizes, std::vector<size_t>{3});
    EXPECT_TRUE(provider->locked);
    // Together with the provider's note this shows that the lock is held just for the request and
    // is given back afterwards.
    EXPECT_FALSE(context->CGLContextObj()->isLockedByCurrentThread());
    context.reset();
    ZUVPixelBufferRelease(out);
}
