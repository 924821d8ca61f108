/*
 * Gives controllers and unpackers a fixed description of the textures they should make, and
 * carries out their GL housekeeping on the surface's context. It holds no textures or unpackers
 * itself: callers pass in the records and names to fill or delete. Drawing code brackets its
 * changes with pushState() and popState(), which must pair up.
 */
#include "views/PlayoutPreviewRenderContext.h"

#include "preview/ZUVCendroUnpacker.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

namespace {
// The platform's texture storage hints, kept in the attribute record as the
// callers expect them; the headless context has no such storage.
constexpr int32_t kStorageSharedHint = 0x85BF;
} // namespace

PlayoutPreviewRenderContext::PlayoutPreviewRenderContext(PlayoutPreviewSurface &surface, QSize size)
    : glContext_(&surface.context()), surface_(surface), size_(size) {
    textureAttributes_.storageHint = kStorageSharedHint;
    textureAttributes_.target = GL_TEXTURE_2D;
    textureAttributes_.format = GL_BGRA;
    textureAttributes_.internalFormat = GL_RGBA;
    textureAttributes_.type = GL_UNSIGNED_INT_8_8_8_8;
    textureAttributes_.clientStorageApple = true;
    aspectRatioPreferences_.is16to9Mode = true;
}

PlayoutPreviewRenderContext::~PlayoutPreviewRenderContext() = default;

uint32_t PlayoutPreviewRenderContext::outputPixelFormat() const {
    return ZUVPixelFormat_BGRA;
}

uint32_t PlayoutPreviewRenderContext::textureTarget() const {
    return GL_TEXTURE_2D;
}

std::shared_ptr<ZUVCendroUnpacker>
PlayoutPreviewRenderContext::unpackerForPixelBuffer(ZUVPixelBufferRef pixelBuffer) {
    return ZUVCendroUnpacker::create(this, pixelBuffer);
}

// Nothing to return: unpackerForPixelBuffer() keeps no reference to what it creates, so an
// unpacker ends with its last holder.
void PlayoutPreviewRenderContext::releaseUnpacker(const std::shared_ptr<ZUVCendroUnpacker> &) {}

void PlayoutPreviewRenderContext::initializeTextures(ZUVTextureRecord *textures, uint32_t count,
                                                     int32_t width, int32_t height, uint32_t bytesPerRow,
                                                     uint32_t bytesPerPixel,
                                                     const ZUVTextureAttributes &attributes, bool) {
    ZUVInitializeTextureRecords(*this, textures, count, width, height, bytesPerRow, bytesPerPixel, attributes);
}

void PlayoutPreviewRenderContext::deleteTextures(ZUVTextureRecord *textures, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // The data pointer must come from malloc or be null, as it goes to free(). Clearing the
        // record makes a second call on it harmless.
        if (textures[i].name) glDeleteTextures(1, &textures[i].name);
        std::free(textures[i].data);
        textures[i] = {};
    }
}

void PlayoutPreviewRenderContext::initializePixelBuffers(uint32_t *names, uint32_t target, uint32_t count,
                                                         size_t size,
                                                         const ZUVTextureAttributes &attributes) {
    ZUVInitializePixelBufferObjects(names, target, count, size, attributes);
}

void PlayoutPreviewRenderContext::enableTextureTargetFromAttributes(const ZUVTextureAttributes &attributes) {
    // With both targets enabled, fixed-function GL samples the rectangle texture and ignores the
    // 2D one, so the other target has to be switched off.
    const GLenum other = attributes.target == GL_TEXTURE_2D ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    glEnable(attributes.target);
    glDisable(other);
}

void PlayoutPreviewRenderContext::pushState() {
    // The attributes go first because they include the current matrix mode, which the loop
    // changes. They do not include the matrices, so each stack is pushed as well. GL guarantees
    // only two entries for the projection and texture stacks, so nested calls may overflow them.
    glPushAttrib(0xFFFFF);
    for (GLenum mode : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glPushMatrix();
    }
}

void PlayoutPreviewRenderContext::popState() {
    for (GLenum mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    // Last, so that the caller's matrix mode returns after the loop has changed it.
    glPopAttrib();
}
