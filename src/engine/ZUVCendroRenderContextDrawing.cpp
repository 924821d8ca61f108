// The render context's work per frame: starting a frame, field selection,
// the end of a frame with colour program, proxy and read-back, the blit, ARB
// fragment programs and the aspect-conversion table.
#include "core/cs/ZUVCSLog.h"
#include "engine/ZUVCendroRenderContext.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gl/ZUVGLARBProgram.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

// Finishes the pending read-backs of buffer set b before anything is drawn: slots 0 and 1 serve
// the frames, 2 and 3 the proxies. Without read-back buffers a slot refers to a texture, possibly
// the one about to be cleared here, so this order must stay.
void ZUVCendroRenderContext::clearBufferToRed(float red, float green, float blue, float alpha) {
    const uint32_t b = textureBufferIndex_ & 1;
    // the read-backs started two frames ago
    endTransferTexture(b, frameHeight_);
    endTransferTexture(b + 2, proxyHeight_);
    if (multiSamples_ <= 0) {
        // The target texture alternates from frame to frame, and the closing blits may leave
        // another one attached. Both framebuffers get the same texture, so useDepthAndStencil()
        // can switch between them without losing colour already drawn.
        for (uint32_t framebuffer : {frameBuffers_[0], colorFrameBuffer_}) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, packTextureAttributes_.target,
                                   textureBuffers_[b].name, 0);
        }
    }
    // The colour alone; depth is cleared when a drawing first needs it.
    glBindFramebuffer(GL_FRAMEBUFFER, colorFrameBuffer_);
    depthAndStencil_ = depthCleared_ = false;
    checkFramebuffer();
    loadMatrices();
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE);
    glClearColor(red, green, blue, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(1, 1, 1, 1);
}

// Depth is cleared on the first switch of a frame only, so a drawing that returns after
// colour-only work still finds the earlier depth values.
void ZUVCendroRenderContext::useDepthAndStencil(bool use) {
    if (use == depthAndStencil_) return;
    depthAndStencil_ = use;
    glBindFramebuffer(GL_FRAMEBUFFER, use ? frameBuffers_[0] : colorFrameBuffer_);
    if (!use || depthCleared_) return;
    depthCleared_ = true;
    // Only the depth: the stencil holds the field pattern.
    GLboolean depthMask = GL_TRUE;
    // glClear obeys the depth write mask: with writes off it would clear nothing. The caller's
    // setting is put back afterwards.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(depthMask);
}

void ZUVCendroRenderContext::renderInterlacedField(int32_t field) {
    if (field == 0) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    useDepthAndStencil(true);
    glEnable(GL_STENCIL_TEST);
    // The field number is both reference and mask, so a pixel passes when its stencil has all bits
    // of the field set. For field 2, stencil values 2 and 3 pass, while 1 fails because 1 & 2 is
    // 0.
    glStencilFunc(GL_EQUAL, field, GLuint(field));
}

// Each stage reads the texture the stage before it wrote. With textureBufferIndex_ at 5, b is 1:
// the frame lies in texture 1, the program's result in 3 and the proxy in 5, and the read-backs
// take slots 1 and 3. The pixel buffers are filled only when clearBufferToRed() meets the same b
// again.
void ZUVCendroRenderContext::renderToPixelBuffer(ZUVPixelBufferRef outputBuffer, ZUVPixelBufferRef proxyBuffer,
                                                 uint32_t program) {
    const uint32_t b = textureBufferIndex_ & 1;
    if (multiSamples_ > 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffers_[1]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, packTextureAttributes_.target,
                               textureBuffers_[b].name, 0);
        checkFramebuffer();
        // The blit resolves the samples and needs equal rectangles for that. glReadPixels cannot
        // read a multisampled framebuffer, so the resolved one is then bound for both reading and
        // drawing.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffers_[0]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameBuffers_[1]);
        glBlitFramebuffer(0, 0, frameWidth_, frameHeight_, 0, 0, frameWidth_, frameHeight_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffers_[1]);
    }
    uint32_t source = textureBuffers_[b].name;
    if (program != 0) {
        enableARBFragmentProgram(program);
        blitTexture(source, textureBuffers_[b + 2].name, 1.0);
        disableARBFragmentProgram();
        source = textureBuffers_[b + 2].name;
    }
    // The read-back takes its pixels from the framebuffer's attachment, which is still the source
    // here. It must start before the proxy blit attaches another texture.
    beginTransferTexture(source, outputBuffer, b, frameWidth_, frameHeight_);
    if (proxyBuffer && textureBufferCount_ >= 6) {
        glViewport(0, 0, proxyWidth_, proxyHeight_);
        glUseProgram(proxyShaderProgram_);
        glUniform1i(glGetUniformLocation(proxyShaderProgram_, "image"), 0);
        // 0.75 is 4/3 divided by 16/9, the share of a 16:9 width that a 4:3 picture fills at full
        // height. Where -1 to 1 spans the viewport, a proxy 400 pixels wide shows the picture from
        // column 50 to 350.
        blitTexture(source, textureBuffers_[b + 4].name, proxyIs16to9_ ? 0.75 : 1.0);
        glUseProgram(0);
        beginTransferTexture(textureBuffers_[b + 4].name, proxyBuffer, b + 2, proxyWidth_, proxyHeight_);
        glViewport(0, 0, frameWidth_, frameHeight_);
    }
    ++textureBufferIndex_;
}

// Starts a read-back and notes its destination in the slot; endTransferTexture() completes it. The
// pixels come from the bound read framebuffer, not from the texture binding, so the caller must
// have the wanted image attached there.
void ZUVCendroRenderContext::beginTransferTexture(uint32_t texture, ZUVPixelBufferRef pixelBuffer, uint32_t index,
                                                  int32_t width, int32_t height) {
    if (index >= 4 || !pixelBuffer || width <= 0 || height <= 0) return;
    ReadBackSlot &slot = slots_[index];
    if (slot.pixelBuffer) ZUVPixelBufferRelease(slot.pixelBuffer);
    slot = {};
    {
        // The frames keep their buffers locked for their whole life; the
        // buffer is retained until its read-back has finished.
        zuv::media::PixelBufferLock lock(pixelBuffer);
        slot.address = lock.bytes();
        slot.bytesPerRow = uint32_t(ZUVPixelBufferGetBytesPerRow(pixelBuffer));
        slot.rows = ZUVPixelBufferGetHeight(pixelBuffer);
    }
    if (!slot.address) return;
    // Rows count with the destination's stride, padding included: 1080 rows of 7680 bytes need
    // 8294400 bytes, and with a stride of 8192 they need 8847360.
    const size_t needed = size_t(height) * slot.bytesPerRow;
    const bool fits = slot.bytesPerRow >= uint32_t(width) * 4 && slot.rows >= height &&
                      (pixelBuffers_[index] == 0 || needed <= pixelBufferSizes_[index]);
    if (!fits) {
        ZUVCSLog("Read-back of %ix%i skipped: the pixel buffer is %ix%i with %u bytes per row", width, height,
                 ZUVPixelBufferGetWidth(pixelBuffer), slot.rows, slot.bytesPerRow);
        // The address is already noted, and endTransferTexture() takes an address for pending
        // work, so the slot has to be emptied.
        slot = {};
        return;
    }
    slot.pixelBuffer = ZUVPixelBufferRetain(pixelBuffer);
    const GLenum target = packTextureAttributes_.target;
    glBindTexture(target, texture);
    if (pixelBuffers_[index] != 0) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers_[index]);
        // The row length counts pixels of 4 bytes, so a stride of 8192 gives 2048. Rows then lie
        // in the read-back buffer as they do in the destination, and a single memcpy can move
        // them.
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(slot.bytesPerRow / 4));
        // With a pack buffer bound, the last argument is an offset and nullptr means its start.
        // The call need not wait for the pixels; mapping the buffer later does.
        glReadPixels(0, 0, width, height, packTextureAttributes_.format, packTextureAttributes_.type, nullptr);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else {
        // Without read-back buffers the frame waits in a texture. The frame's
        // target texture already holds it; any other needs a copy.
        GLint attached = 0;
        glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
        if (GLuint(attached) != texture) glCopyTexSubImage2D(target, 0, 0, 0, 0, 0, width, height);
        slot.texture = texture;
    }
    glFlush();
    glBindTexture(target, 0);
}

void ZUVCendroRenderContext::endTransferTexture(uint32_t index, int32_t height) {
    if (index >= 4 || !slots_[index].address) return;
    ReadBackSlot &slot = slots_[index];
    if (pixelBuffers_[index] != 0) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers_[index]);
        const void *mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, packTextureAttributes_.pboAccess);
        if (mapped) {
            // A negative height becomes 0 first, since it would convert to a huge size_t. The copy
            // is then held to the smaller of read-back buffer and destination.
            const size_t bytes = std::min(size_t(std::max(height, 0)) * slot.bytesPerRow, pixelBufferSizes_[index]);
            std::memcpy(slot.address, mapped, std::min(bytes, size_t(slot.rows) * slot.bytesPerRow));
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        } else {
            ZUVCSLog("Error: Could not map pack buffer");
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else {
        const GLenum target = packTextureAttributes_.target;
        glBindTexture(target, slot.texture);
        GLint width = 0, rows = 0;
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &rows);
        // the whole texture is read: it must fit the destination
        if (uint32_t(width) * 4 <= slot.bytesPerRow && rows <= slot.rows) {
            glPixelStorei(GL_PACK_ROW_LENGTH, GLint(slot.bytesPerRow / 4));
            glGetTexImage(target, 0, packTextureAttributes_.format, packTextureAttributes_.type, slot.address);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        }
        glBindTexture(target, 0);
    }
    // Reached also when the mapping failed or the texture did not fit; the destination then keeps
    // its former content.
    ZUVPixelBufferRelease(slot.pixelBuffer);
    slot = {};
}

// Draws through whichever fragment or shader program is active. State is not restored: the
// destination stays attached, which the read-back relies on, and depth test, stencil test, scissor
// and blending stay off.
void ZUVCendroRenderContext::blitTexture(uint32_t source, uint32_t destination, double halfWidth) {
    const GLenum target = packTextureAttributes_.target;
    glEnable(target);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, destination, 0);
    glBindTexture(target, source);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    const bool rectangle = target != GL_TEXTURE_2D;
    // Rectangle textures are addressed in texels, GL_TEXTURE_2D from 0 to 1: the far corner of a
    // 1920 x 1080 frame is (1920, 1080) or (1, 1). The frame size holds for the proxy too, as its
    // source is a full frame and the viewport does the scaling.
    const double s = rectangle ? frameWidth_ : 1.0, t = rectangle ? frameHeight_ : 1.0;
    glBegin(GL_QUADS);
    glTexCoord2d(0, t);
    glVertex2d(-halfWidth, -1);
    glTexCoord2d(s, t);
    glVertex2d(halfWidth, -1);
    glTexCoord2d(s, 0);
    glVertex2d(halfWidth, 1);
    glTexCoord2d(0, 0);
    glVertex2d(-halfWidth, 1);
    glEnd();
    glBindTexture(target, 0);
}

// The caller frees the returned name with deleteARBFragmentProgram(). 0 means ARB programs are
// unavailable, and renderToPixelBuffer() takes it as no colour program.
uint32_t ZUVCendroRenderContext::compileARBFragmentProgram(const std::string &source) {
    const auto &arb = zuv::glARBProgramProcs();
    if (!arb.available()) return 0;
    std::string text = source;
    // RECT is replaced wherever it stands, so "texture[0], RECT" becomes "texture[0], 2D", and an
    // identifier containing the word changes as well. The search resumes just past the two
    // inserted characters.
    if (textureTarget_ == GL_TEXTURE_2D)
        for (size_t at = text.find("RECT"); at != std::string::npos; at = text.find("RECT", at + 2))
            text.replace(at, 4, "2D");
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    GLuint program = 0;
    arb.genPrograms(1, &program);
    arb.bindProgram(GL_FRAGMENT_PROGRAM_ARB, program);
    arb.programString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
    arb.bindProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    return program;
}

uint32_t ZUVCendroRenderContext::compileARBFragmentProgramWithContentsOfFile(const std::string &path) {
    // Program texts are ASCII: whatever the file's encoding, its bytes serve.
    auto text = zuv::readFileBytes(path);
    return text ? compileARBFragmentProgram(*text) : 0;
}

void ZUVCendroRenderContext::enableARBFragmentProgram(uint32_t program) {
    const auto &arb = zuv::glARBProgramProcs();
    if (!arb.available()) return;
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    arb.bindProgram(GL_FRAGMENT_PROGRAM_ARB, program);
}

void ZUVCendroRenderContext::disableARBFragmentProgram() {
    const auto &arb = zuv::glARBProgramProcs();
    if (!arb.available()) return;
    arb.bindProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
}

void ZUVCendroRenderContext::deleteARBFragmentProgram(uint32_t program) {
    const auto &arb = zuv::glARBProgramProcs();
    if (program != 0 && arb.available()) arb.deletePrograms(1, &program);
}

// --- aspect conversion

namespace {

struct AspectSizes {
    const ZUVCendroRenderContext &context;
    double &width, &height;
    int32_t &pixelWidth, &pixelHeight;
};

constexpr double kR43 = 4.0 / 3.0, kR169 = 16.0 / 9.0;
using AspectStep = void (*)(AspectSizes &);

// Steps with Frame in their name start from the frame's size; the other pixel steps rework a size
// left by an earlier step, so their place in a list matters. Fractions are cut off: 1000 * 4/3
// gives 1333.
void widthFullFrame(AspectSizes &s) { s.pixelWidth = s.context.frameWidth(); }
void heightFullFrame(AspectSizes &s) { s.pixelHeight = s.context.frameHeight(); }
void width4to3FrameHeight(AspectSizes &s) { s.pixelWidth = int32_t(s.context.frameHeight() * kR43); }
void width4to3FrameWidth(AspectSizes &s) { s.pixelWidth = int32_t(s.context.frameWidth() * kR43); }
void height4to3Frame(AspectSizes &s) { s.pixelHeight = int32_t(s.context.frameHeight() * kR43); }
void width4to3Width(AspectSizes &s) { s.pixelWidth = int32_t(s.pixelWidth * kR43); }
void width4to3Height(AspectSizes &s) { s.pixelWidth = int32_t(s.pixelHeight * kR43); }
void height16to9Width(AspectSizes &s) { s.pixelHeight = int32_t(s.pixelWidth / kR169); }
void width16to9Height(AspectSizes &s) { s.pixelWidth = int32_t(s.pixelHeight * kR169); }
void height16to9Height(AspectSizes &s) { s.pixelHeight = int32_t(s.pixelHeight * kR169); }
// The closing steps convert finished pixel sizes to GL units. They come last, because a later
// change of the pixels would not reach width or height.
void nativeWidth(AspectSizes &s) { s.width = s.pixelWidth * s.context.glCoordPerXPixel(); }
void nativeHeight(AspectSizes &s) { s.height = s.pixelHeight * s.context.glCoordPerYPixel(); }
void virtualWidth(AspectSizes &s) { s.width = s.pixelWidth * s.context.glCoordPerVirtualXPixel(); }

// Unfilled steps are null. Mode 0 on a 1920 x 1080 frame takes width 1440 from the height, height
// 810 from that width, then replaces the width by 1920, leaving 1920 x 810. Each list sets a size
// from the frame before another step reads it, so the caller's initial pixel sizes have no
// influence.
struct AspectMode {
    AspectStep steps[5];
};

// Indexed by conversion mode; a list ends at the first null step.
const AspectMode kAspectModes[] = {
    /* 0 */ {{width4to3FrameHeight, height16to9Width, widthFullFrame, nativeWidth, nativeHeight}},
    /* 1 */ {{heightFullFrame, width16to9Height, nativeWidth, nativeHeight}},
    /* 2 */ {{heightFullFrame, width16to9Height, width4to3Width, nativeWidth, nativeHeight}},
    /* 3 */ {{heightFullFrame, width4to3Height, virtualWidth, nativeHeight}},
    /* 4 */ {{widthFullFrame, height4to3Frame, nativeWidth, nativeHeight}},
    /* 5 */ {{widthFullFrame, heightFullFrame, height16to9Height, nativeWidth, nativeHeight}},
    /* 6 */ {{widthFullFrame, height4to3Frame, nativeWidth, nativeHeight}},
    /* 7 */ {{height4to3Frame, width4to3Height, virtualWidth, nativeHeight}},
    /* 8 */ {{width4to3FrameHeight, height16to9Width, widthFullFrame, nativeWidth, nativeHeight}},
    /* 9 */ {{heightFullFrame, width16to9Height, nativeWidth, nativeHeight}},
    /* 10 */ {{width4to3FrameWidth, heightFullFrame, nativeWidth, nativeHeight}},
    /* 11 */ {{width4to3FrameWidth, height4to3Frame, nativeWidth, nativeHeight}},
    /* 12 */ {{heightFullFrame, width4to3Height, virtualWidth, nativeHeight}},
};

} // namespace

// An unknown mode or a null pointer leaves the outputs untouched, so the caller needs usable
// values in them beforehand.
void ZUVCendroRenderContext::calculateDimensionsForAspectConversion(int32_t mode, double *glWidth, double *glHeight,
                                                                    int32_t *pixelWidth, int32_t *pixelHeight) {
    if (mode < 0 || size_t(mode) >= std::size(kAspectModes) || !glWidth || !glHeight || !pixelWidth ||
        !pixelHeight)
        return;
    AspectSizes sizes{*this, *glWidth, *glHeight, *pixelWidth, *pixelHeight};
    for (AspectStep step : kAspectModes[mode].steps)
        if (step) step(sizes);
}
