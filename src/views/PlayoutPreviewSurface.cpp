/*
 * Owns a GL context and one framebuffer in it, with a colour texture and a depth and stencil
 * buffer. A picture takes three steps: bind() at the wanted size, draw, then readBack() into a
 * QImage. Neither call locks the context, so the caller holds the lock from before bind() until
 * readBack() returns.
 */
#include "views/PlayoutPreviewSurface.h"

#include <GL/gl.h>
#include <GL/glext.h>

std::unique_ptr<PlayoutPreviewSurface> PlayoutPreviewSurface::create(std::string *error) {
    auto context = zuv::GLContext::create(error);
    if (!context) return nullptr;
    std::unique_ptr<PlayoutPreviewSurface> surface(new PlayoutPreviewSurface);
    surface->context_ = std::move(context);
    return surface;
}

PlayoutPreviewSurface::~PlayoutPreviewSurface() {
    // The names can only be deleted with their context current. The lock ends with this body,
    // before the members and thus the context are destroyed.
    zuv::GLContext::Lock lock(*context_);
    releaseFramebuffer();
}

void PlayoutPreviewSurface::releaseFramebuffer() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (depthStencil_) glDeleteRenderbuffers(1, &depthStencil_);
    if (colour_) glDeleteTextures(1, &colour_);
    // Zeroed names make a repeated call harmless and make the next bind() build anew.
    framebuffer_ = depthStencil_ = colour_ = 0;
    size_ = QSize();
}

bool PlayoutPreviewSurface::bind(QSize size) {
    if (size.isEmpty()) return false;
    // Drawing repeatedly at 1920 × 1080 reuses one framebuffer; a new size replaces it. After a
    // failed attempt size_ is empty, so the next call tries again.
    if (size != size_ || !framebuffer_) {
        releaseFramebuffer();
        const int largest = context_->maxTextureSize();
        if (size.width() > largest || size.height() > largest) return false;
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &depthStencil_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.width(), size.height());
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Clears errors left by the allocation, so that a later glGetError() does not report them
        // for another call.
        while (glGetError() != GL_NO_ERROR) {
        }
        if (!complete) {
            releaseFramebuffer();
            return false;
        }
        size_ = size;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, size_.width(), size_.height());
    return true;
}

QImage PlayoutPreviewSurface::readBack() {
    // An ARGB32 pixel is a 32-bit word with alpha on top, which is what GL_BGRA with the reversed
    // 8888 type writes, so no conversion is needed.
    QImage picture(size_, QImage::Format_ARGB32);
    if (picture.isNull()) return picture;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Counted in pixels, not bytes: a line of 7680 bytes is 1920 pixels.
    glPixelStorei(GL_PACK_ROW_LENGTH, int(picture.bytesPerLine() / 4));
    // GL's rows run bottom up: the picture is turned upright after reading.
    glReadPixels(0, 0, size_.width(), size_.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, picture.bits());
    // Pack settings belong to the context and would skew the rows of later reads.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return picture.mirrored(false, true);
}
