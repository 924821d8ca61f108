// A prepared engine render context for the tests that draw into it: the
// shipped profiles, frame buffers locked for their whole life as the
// engine's frames keep theirs, and frames drawn as the render stage draws them.
#pragma once

#include "engine/ZUVCendroRenderContext.h"
#include "platform/media/ZUVPixelBuffer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>

namespace rendertest {

inline const std::string kResources = std::string(ZUV_TEST_SOURCE_DIR) + "/Resources/";

// A pixel buffer locked for its whole life, as the engine's frames keep theirs.
struct Buffer {
    ZUVPixelBufferRef ref = nullptr;
    Buffer(int32_t width, int32_t height, uint32_t format) {
        EXPECT_EQ(ZUVPixelBufferCreate(width, height, format, &ref), ZUVPixelBufferSuccess);
        ZUVPixelBufferLockBaseAddress(ref, 0);
    }
    ~Buffer() {
        ZUVPixelBufferUnlockBaseAddress(ref, 0);
        ZUVPixelBufferRelease(ref);
    }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    const uint8_t *pixel(int32_t x, int32_t y) const {
        return static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(ref)) +
               size_t(y) * ZUVPixelBufferGetBytesPerRow(ref) + size_t(x) * 4;
    }
    std::array<uint8_t, 4> at(int32_t x, int32_t y) const {
        const uint8_t *p = pixel(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
};

struct RigSetup {
    std::string profile = "Standard";
    int32_t width = 64, height = 16;
    int32_t proxyWidth = 0, proxyHeight = 0;
    int32_t multiSamples = 0;
    bool scriptGraphic = false;
    bool proxyIs16to9 = false;
    int32_t interlaceMode = 2;
    std::set<int32_t> protectedLines;
    uint32_t outputPixelFormat = ZUVPixelFormat_BGRA;
    std::string profilePath; // instead of a shipped profile
};

// A prepared and finalised context with the first frame's buffers as backing store.
struct Rig {
    std::shared_ptr<ZUVCendroRenderContext> context = ZUVCendroRenderContext::create();
    std::unique_ptr<Buffer> output, proxy;
    RigSetup setup;

    explicit Rig(RigSetup s) : setup(std::move(s)) {
        context->setFrameWidth(setup.width);
        context->setFrameHeight(setup.height);
        context->setVirtualWidth(setup.width);
        context->setVirtualHeight(setup.height);
        context->setProxyWidth(setup.proxyWidth);
        context->setProxyHeight(setup.proxyHeight);
        context->setProxyIs16to9(setup.proxyIs16to9);
        const std::string path =
            setup.profilePath.empty() ? kResources + setup.profile + ".profile" : setup.profilePath;
        EXPECT_TRUE(context->loadProfileFromFileAtPath(path)) << path;
        context->setMultiSamples(setup.multiSamples);
        context->setScriptGraphic(setup.scriptGraphic);
        context->setOutputPixelFormat(setup.outputPixelFormat);
        if (!context->createContext()) {
            ADD_FAILURE() << "no OpenGL context";
            return;
        }
        output = newOutput();
        if (setup.proxyWidth > 0) proxy = newProxy();
        context->prepareContextWithBackingPixelBuffer(output->ref, proxy ? proxy->ref : nullptr);
        context->setInterlaceMode(setup.interlaceMode, setup.protectedLines);
        context->finalizeContext();
    }
    std::unique_ptr<Buffer> newOutput() const {
        return std::make_unique<Buffer>(setup.width, setup.height, setup.outputPixelFormat);
    }
    std::unique_ptr<Buffer> newProxy() const {
        return std::make_unique<Buffer>(setup.proxyWidth, setup.proxyHeight, setup.outputPixelFormat);
    }
    bool ok() const { return context->CGLContextObj() != nullptr; }

    // One frame as the render stage draws it; draw runs once per field.
    template <typename Draw>
    void frame(Buffer &out, Buffer *proxyOut, uint32_t program, Draw draw, float alpha = 1) {
        zuv::GLContext::Lock lock(*context->CGLContextObj());
        context->clearBufferToRed(0, 0, 0, alpha);
        if (setup.interlaceMode == 2) {
            draw();
        } else {
            context->renderInterlacedField(setup.interlaceMode == 1 ? 1 : 2);
            draw();
            context->flush();
            context->renderInterlacedField(setup.interlaceMode == 1 ? 2 : 1);
            draw();
            context->renderInterlacedField(0);
        }
        context->renderToPixelBuffer(out.ref, proxyOut ? proxyOut->ref : nullptr, program);
    }
    // Two empty frames, after which the last frame's pixels are in its buffers.
    void finish() {
        Buffer scratch(setup.width, setup.height, setup.outputPixelFormat);
        for (int i = 0; i < 2; ++i) frame(scratch, nullptr, 0, [] {});
    }
};

inline void quad(double x0, double y0, double x1, double y1) {
    glBegin(GL_QUADS);
    glVertex2d(x0, y0);
    glVertex2d(x1, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
    glEnd();
}

// The whole viewport in one colour, in the context's unit coordinates.
inline void fullQuad(float r, float g, float b, float a = 1) {
    glColor4f(r, g, b, a);
    quad(-1, -1, 1, 1);
}

} // namespace rendertest
