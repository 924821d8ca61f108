/*
 * Finds a shared surface by id, allocates a rectangle texture of its size once, and on each draw
 * copies the surface's current pixels into it before drawing one blended quad. Creation and
 * destruction take the context's lock themselves, while render() relies on its caller holding it.
 * The shared pointer to the render context keeps that context alive until the texture has been
 * deleted.
 */
#include "engine/ZUVCendroIOSurface.h"

#include <GL/gl.h>
#include <GL/glext.h>

std::shared_ptr<ZUVCendroIOSurface> ZUVCendroIOSurface::initWithIOSurfaceID(
    uint32_t surfaceID, std::shared_ptr<ZUVCendroRenderContext> context) {
    if (!context || !context->CGLContextObj()) return nullptr;
    auto surface = zuv::GLSharedSurface::lookup(surfaceID);
    // drawn as BGRA: a surface of another pixel format is not taken
    if (!surface || surface->pixelFormat() != zuv::GLSharedSurface::kPixelFormatBGRA) return nullptr;
    std::shared_ptr<ZUVCendroIOSurface> out(new ZUVCendroIOSurface);
    out->renderContext_ = std::move(context);
    out->surface_ = std::move(surface);
    out->surfaceID_ = surfaceID;
    out->textureTarget_ = GL_TEXTURE_RECTANGLE;
    out->textureWidth_ = uint32_t(out->surface_->width());
    out->textureHeight_ = uint32_t(out->surface_->height());
    zuv::GLContext::Lock lock(*out->renderContext_->CGLContextObj());
    glGenTextures(1, &out->textureName_);
    glBindTexture(GL_TEXTURE_RECTANGLE, out->textureName_);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer only reserves storage; render() fills it with glTexSubImage2D, so size and
    // format here must match the ones used there.
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, GLsizei(out->textureWidth_), GLsizei(out->textureHeight_), 0,
                 GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return out;
}

ZUVCendroIOSurface::~ZUVCendroIOSurface() {
    zuv::GLContext::Lock lock(*renderContext_->CGLContextObj());
    glDeleteTextures(1, &textureName_);
}

void ZUVCendroIOSurface::render() {
    const float width = float(textureWidth_), height = float(textureHeight_);
    renderContext_->enableTextureTarget(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, textureName_);
    // the surface as it is now
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(surface_->bytesPerRow() / 4));
    glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, GLsizei(textureWidth_), GLsizei(textureHeight_), GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, surface_->baseAddress());
    // Row length is global unpack state: left set, it would skew later uploads on this context
    // that expect tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, height);
    glVertex2f(-1, -1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glTexCoord2f(width, 0);
    glVertex2f(1, 1);
    glTexCoord2f(width, height);
    glVertex2f(1, -1);
    glEnd();
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDisable(GL_TEXTURE_RECTANGLE);
    glDisable(GL_BLEND);
}
