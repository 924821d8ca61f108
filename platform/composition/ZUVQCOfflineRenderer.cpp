/*
 * Draws a composition into a framebuffer on a GL context of its own and reads back frames or
 * output values. create makes the context, framebuffer, composition, renderer and scratch memory
 * in that order and returns null at the first failure, leaving the cleanup to the destructor. Both
 * ways to get a frame lock the context, draw through renderFrame and unbind the framebuffer before
 * they return.
 */
#include "platform/composition/ZUVQCOfflineRenderer.h"

#include "platform/composition/ZUVQCComposition.h"
#include "platform/composition/ZUVQCImage.h"
#include "platform/base/ZUVSystemLog.h"

#include <GL/glext.h>

#include <cstdlib>
#include <utility>

namespace zuv {
namespace {
void logLine(const char *text) { systemlog::log(3, "QCOfflineRenderer", text); }
} // namespace

std::unique_ptr<QCOfflineRenderer> QCOfflineRenderer::create(const std::string &path, uint32_t pixelsWide,
                                                             uint32_t pixelsHigh) {
    if (pixelsWide < kMinimumSide || pixelsHigh < kMinimumSide || path.empty()) return nullptr;
    // Each early return below destroys a half-built renderer, which the destructor can handle
    // because unset names are 0. The lock is declared later and so is released before the
    // destructor takes its own.
    std::unique_ptr<QCOfflineRenderer> renderer(new QCOfflineRenderer);
    renderer->width_ = pixelsWide;
    renderer->height_ = pixelsHigh;
    // The framebuffer lives in a context, so the context comes first.
    renderer->context_ = GLContext::create();
    if (!renderer->context_) {
        logLine("Cannot create OpenGL context");
        return nullptr;
    }
    GLContext::Lock lock(*renderer->context_);
    const int largest = renderer->context_->maxTextureSize();
    bool complete = false;
    // A size beyond the limit leaves complete false and ends in the same message as a framebuffer
    // GL rejects.
    if (pixelsWide <= uint32_t(largest) && pixelsHigh <= uint32_t(largest)) {
        glGenTextures(1, &renderer->colour_);
        glBindTexture(GL_TEXTURE_RECTANGLE, renderer->colour_);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, GLsizei(pixelsWide), GLsizei(pixelsHigh), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glGenRenderbuffers(1, &renderer->depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderer->depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32, GLsizei(pixelsWide), GLsizei(pixelsHigh));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &renderer->framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, renderer->framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, renderer->colour_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderer->depth_);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Clears errors left by the setup, so that they are not blamed on later calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!complete) {
        logLine("Cannot create OpenGL pixel buffer");
        return nullptr;
    }
    QCComposition::Ptr composition = QCComposition::compositionWithFile(path);
    if (!composition) {
        logLine("Cannot create QCRenderer");
        return nullptr;
    }
    renderer->renderer_ = std::make_shared<QCRenderer>(std::move(composition), renderer->context_);
    renderer->scratchRowBytes_ = rowBytesForWidth(pixelsWide);
    // Page-aligned, as GL reads into it fastest.
    const size_t bytes = size_t(renderer->scratchRowBytes_) * pixelsHigh;
    // aligned_alloc wants a size that is a multiple of the alignment. At 100 x 100, a row of 400
    // bytes becomes 448, and the total of 44800 is rounded up to 45056.
    renderer->scratch_ = static_cast<uint8_t *>(std::aligned_alloc(4096, (bytes + 4095) & ~size_t(4095)));
    if (!renderer->scratch_) return nullptr;
    return renderer;
}

QCOfflineRenderer::~QCOfflineRenderer() {
    std::free(scratch_);
    if (!context_) return;
    GLContext::Lock lock(*context_);
    // The renderer goes first, while the context is locked and still exists.
    renderer_.reset();
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (colour_) glDeleteTextures(1, &colour_);
}

std::vector<std::string> QCOfflineRenderer::inputKeys() const { return renderer_->inputKeys(); }
std::vector<std::string> QCOfflineRenderer::outputKeys() const { return renderer_->outputKeys(); }
bool QCOfflineRenderer::setValue(const Value &value, const std::string &inputKey) {
    return renderer_->setValue(value, inputKey);
}

// Draws one frame into the framebuffer, which stays bound for reading while the context is locked.
bool QCOfflineRenderer::renderFrame(double time) {
    // The caller must hold the context's lock and unbind the framebuffer afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, GLsizei(width_), GLsizei(height_));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A first frame at 0 sets the clocks that count from their first execution to the composition's time.
    if (!std::exchange(started_, true) && time != 0 && !renderer_->renderAtTime(0, Value(Value::Dictionary{})))
        return false;
    // If the first request is for time 5, frames 0 and 5 are drawn; a request for 7 after that
    // draws only 7. The extra frame is tried once, even if it fails.
    return renderer_->renderAtTime(time, Value(Value::Dictionary{}));
}

Value QCOfflineRenderer::outputValueForKey(const std::string &key, double time) {
    GLContext::Lock lock(*context_);
    const bool rendered = renderFrame(time);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A frame that fails gives a null value, not the output of an earlier frame.
    return rendered ? renderer_->valueForOutputKey(key) : Value();
}

std::optional<Image> QCOfflineRenderer::bitmapImageForTime(double time) {
    GLContext::Lock lock(*context_);
    std::optional<Image> picture;
    // Reading has to happen before the unbinding below. The scratch memory is shared by all
    // frames, so calls must not overlap.
    if (renderFrame(time))
        picture = readFramebufferUpright(0, 0, int32_t(width_), int32_t(height_), scratch_, scratchRowBytes_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return picture;
}

} // namespace zuv
