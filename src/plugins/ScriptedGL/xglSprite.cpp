/*
 * Keeps sprites as fixed-size arrays of frames and draws the current one as a textured quad. A
 * texture-atlas sprite refers to an OpenGL texture by name and its frames hold texture
 * coordinates; a memory-atlas sprite's frames share a pixel buffer, from which each draw uploads a
 * temporary texture. Both kinds end in the same quad routine. The atlas size has to be set before
 * frames are appended, since appending computes coordinates or offsets from it. Functions return 0
 * on success and a small positive code otherwise; a draw that lacks an entry point or a usable
 * frame also returns 0.
 */
#include "plugins/ScriptedGL/xglSprite.h"

#include "plugins/ScriptedGL/xglContext.h"

#include <cstdlib>
#include <new>

namespace {

// The bytes an upload of the frame reads from its atlas, rows atlasWidth pixels apart.
uint64_t frameEnd(uint64_t offset, uint16_t width, uint16_t height, uint16_t atlasWidth) {
    // An empty rectangle reads nothing. Without this line a height of 0 would make height - 1
    // negative and wrap to a huge row count.
    if (!width || !height) return offset;
    // The last row counts only its own width. A 2 x 3 frame in an atlas 10 pixels wide ends (2 *
    // 10 + 2) * 4 = 88 bytes after its offset.
    return offset + (uint64_t(height - 1) * atlasWidth + width) * 4;
}

} // namespace

xglAtlasPixels::~xglAtlasPixels() { std::free(pixels); }

int32_t xglSpriteFrame_init(xglSpriteFrame *frame) {
    if (!frame) return 1;
    *frame = xglSpriteFrame{};
    return 0;
}

// Resetting the frame drops its share of the atlas pixels. The struct itself belongs to the caller
// and can be used again.
int32_t xglSpriteFrame_free(xglSpriteFrame *frame) { return xglSpriteFrame_init(frame); }

int32_t xglSpriteFrame_blit(const xglContext *gl, const xglSpriteFrame *frame, float x, float y) {
    if (!gl || !frame) return 1;
    if (!gl->begin || !gl->end || !gl->texCoord2d || !gl->vertex3i) return 0;
    // Position and offset are added before truncation: 10.6 + 0.7 gives 11, where truncating each
    // first would give 10.
    const GLint left = xglTruncate(double(x + frame->dx)), top = xglTruncate(double(y + frame->dy));
    // Adding to the truncated corner keeps the quad exactly width by height pixels. The sum is
    // unsigned because a corner near INT32_MAX would overflow a signed one.
    const GLint right = GLint(uint32_t(left) + frame->width), bottom = GLint(uint32_t(top) + frame->height);
    gl->begin(GL_QUADS);
    gl->texCoord2d(frame->u0, frame->v1);
    gl->vertex3i(left, bottom, 0);
    gl->texCoord2d(frame->u0, frame->v0);
    gl->vertex3i(left, top, 0);
    gl->texCoord2d(frame->u1, frame->v0);
    gl->vertex3i(right, top, 0);
    gl->texCoord2d(frame->u1, frame->v1);
    gl->vertex3i(right, bottom, 0);
    gl->end();
    return 0;
}

int32_t xglSprite_alloc(xglSprite **out, int32_t kind, uint16_t width, uint16_t height, uint16_t capacity) {
    if (!out) return 1;
    *out = nullptr;
    auto *sprite = new (std::nothrow) xglSprite{};
    if (!sprite) return 11;
    // A capacity of 0 still allocates one slot, so frames is not null; the stored capacity stays 0
    // and appending is refused.
    sprite->frames = new (std::nothrow) xglSpriteFrame[capacity ? capacity : 1]{};
    if (!sprite->frames) {
        delete sprite;
        return 11;
    }
    sprite->kind = kind;
    sprite->width = width;
    sprite->height = height;
    sprite->capacity = capacity;
    *out = sprite;
    return 0;
}

int32_t xglSprite_allocTexAtlasSprite(xglSprite **out, uint16_t width, uint16_t height, uint16_t capacity) {
    return xglSprite_alloc(out, kXglSpriteTexAtlas, width, height, capacity);
}

int32_t xglSprite_copy(const xglSprite *sprite, xglSprite **out) {
    if (!sprite || !out) return 1;
    const int32_t status = xglSprite_alloc(out, sprite->kind, sprite->width, sprite->height, sprite->capacity);
    if (status) return status;
    xglSprite *copy = *out;
    // Copies unused slots too, since the current frame may be any slot below the capacity. Memory
    // frames share their pixels with the original, and both sprites name the same texture.
    for (uint16_t i = 0; i < sprite->capacity; ++i) copy->frames[i] = sprite->frames[i];
    copy->frameCount = sprite->frameCount;
    copy->texture = sprite->texture;
    copy->atlasWidth = sprite->atlasWidth;
    copy->atlasHeight = sprite->atlasHeight;
    copy->x = sprite->x;
    copy->y = sprite->y;
    copy->currentFrame = sprite->currentFrame;
    return 0;
}

// Leaves the OpenGL texture alone: the sprite only holds its name, and there is no context here to
// delete it with.
int32_t xglSprite_free(xglSprite *sprite) {
    if (!sprite) return 1;
    delete[] sprite->frames;
    delete sprite;
    return 0;
}

int32_t xglSprite_setTexture(xglSprite *sprite, GLuint texture, uint16_t atlasWidth, uint16_t atlasHeight) {
    if (!sprite) return 1;
    sprite->texture = texture;
    sprite->atlasWidth = atlasWidth;
    sprite->atlasHeight = atlasHeight;
    return 0;
}

int32_t xglSprite_setSize(xglSprite *sprite, uint16_t width, uint16_t height) {
    if (!sprite) return 1;
    sprite->width = width;
    sprite->height = height;
    return 0;
}

int32_t xglSprite_getFrameCount(const xglSprite *sprite, uint16_t *count) {
    if (!sprite || !count) return 1;
    *count = sprite->frameCount;
    return 0;
}

int32_t xglSprite_appendTexAtlasFrame(xglSprite *sprite, uint16_t width, uint16_t height, float dx, float dy,
                                      int32_t x, int32_t y) {
    if (!sprite) return 1;
    if (sprite->kind != kXglSpriteTexAtlas) return 4;
    if (sprite->frameCount >= sprite->capacity) return 2;
    xglSpriteFrame &frame = sprite->frames[sprite->frameCount];
    frame = xglSpriteFrame{};
    frame.dx = dx;
    frame.dy = dy;
    frame.width = width;
    frame.height = height;
    // Doubles avoid integer division: in an atlas 256 wide, x 64 and width 32 give u0 = 0.25 and
    // u1 = 0.375. A later change of atlas size does not recompute them.
    const double w = sprite->atlasWidth, h = sprite->atlasHeight;
    frame.u0 = double(x) / w;
    frame.v0 = double(y) / h;
    frame.u1 = (double(x) + width) / w;
    frame.v1 = (double(y) + height) / h;
    ++sprite->frameCount;
    return 0;
}

int32_t xglSprite_appendMemAtlasFrame(xglSprite *sprite, const std::shared_ptr<const xglAtlasPixels> &pixels,
                                      uint16_t width, uint16_t height, float dx, float dy, int32_t x, int32_t y) {
    if (!sprite || !pixels || !pixels->pixels) return 1;
    if (sprite->kind != kXglSpriteMemAtlas) return 4;
    if (sprite->frameCount >= sprite->capacity) return 2;
    // Only a rectangle inside the atlas and its buffer: a draw never reads past it.
    if (x < 0 || y < 0 || int64_t(x) + width > sprite->atlasWidth) return 1;
    // Computed in 64 bits so that a large y cannot wrap: x 2, y 3 in an atlas 100 wide gives (2 +
    // 300) * 4 = 1208. The result must also fit the frame's 32-bit offset.
    const uint64_t offset = (uint64_t(x) + uint64_t(y) * sprite->atlasWidth) * 4;
    if (frameEnd(offset, width, height, sprite->atlasWidth) > pixels->bytes || offset > INT32_MAX) return 1;
    xglSpriteFrame &frame = sprite->frames[sprite->frameCount];
    frame = xglSpriteFrame{};
    frame.atlas = pixels;
    frame.offset = int32_t(offset);
    frame.dx = dx;
    frame.dy = dy;
    frame.width = width;
    frame.height = height;
    // The frame is uploaded as a texture of its own, so its coordinates run to the full extent.
    frame.u1 = frame.v1 = 1;
    ++sprite->frameCount;
    return 0;
}

int32_t xglSprite_setCurrentFrame(xglSprite *sprite, uint16_t index) {
    if (!sprite) return 1;
    // The limit is the capacity, not the frame count, so a slot can be selected before its frame
    // is appended.
    if (index >= sprite->capacity) return 6;
    sprite->currentFrame = index;
    return 0;
}

int32_t xglSprite_addCurrentFrame(xglSprite *sprite, uint16_t step) {
    if (!sprite) return 1;
    const uint16_t next = uint16_t(sprite->currentFrame + step);
    // Running past the end restarts at slot 0 and drops the excess: with capacity 4, slot 3 plus
    // step 3 gives 0, not 2.
    sprite->currentFrame = next >= sprite->capacity ? 0 : next;
    return 0;
}

int32_t xglSprite_setPosition(xglSprite *sprite, float x, float y) {
    if (!sprite) return 1;
    sprite->x = x;
    sprite->y = y;
    return 0;
}

int32_t xglSprite_addPosition(xglSprite *sprite, float dx, float dy) {
    if (!sprite) return 1;
    sprite->x += dx;
    sprite->y += dy;
    return 0;
}

int32_t xglSprite_blit(const xglContext *gl, const xglSprite *sprite) {
    if (!gl || !sprite) return 1;
    if (sprite->currentFrame >= sprite->capacity) return 0; // no slot: nothing to draw
    const xglSpriteFrame &frame = sprite->frames[sprite->currentFrame];
    if (sprite->kind == kXglSpriteTexAtlas) {
        if (gl->bindTexture) gl->bindTexture(GL_TEXTURE_2D, sprite->texture);
        return xglSpriteFrame_blit(gl, &frame, sprite->x, sprite->y);
    }
    if (sprite->kind != kXglSpriteMemAtlas || !frame.atlas) return 0;
    // The atlas width may have changed since the frame was appended.
    if (frameEnd(uint64_t(frame.offset), frame.width, frame.height, sprite->atlasWidth) > frame.atlas->bytes)
        return 0;
    // Every entry point is checked before the first call, so a missing one cannot leave a texture
    // behind or pixel-store state changed.
    if (!gl->genTextures || !gl->bindTexture || !gl->texParameteri || !gl->pixelStorei || !gl->texImage2D ||
        !gl->deleteTextures || !gl->getIntegerv)
        return 0;
    GLuint name = 0;
    gl->genTextures(1, &name);
    gl->bindTexture(GL_TEXTURE_2D, name);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default minifying filter expects mipmaps; with only level 0 uploaded, the texture would
    // be incomplete and not be applied.
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Makes OpenGL step a whole atlas row between the frame's rows, though it reads only the
    // frame's width from each.
    gl->pixelStorei(GL_UNPACK_ROW_LENGTH, sprite->atlasWidth);
    // Rows of 4-byte pixels: no skipping and no padding beyond what the bound check counted.
    GLint saved[3] = {0, 0, 4};
    const GLenum names[3] = {GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};
    const GLint plain[3] = {0, 0, 4};
    for (int i = 0; i < 3; ++i) {
        // Each value is saved before it is overwritten and put back after the upload, so the
        // script's own unpack settings survive the draw.
        gl->getIntegerv(names[i], &saved[i]);
        gl->pixelStorei(names[i], plain[i]);
    }
    gl->texImage2D(GL_TEXTURE_2D, 0, 4, frame.width, frame.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   frame.atlas->pixels + frame.offset);
    for (int i = 0; i < 3; ++i) gl->pixelStorei(names[i], saved[i]);
    xglSpriteFrame_blit(gl, &frame, sprite->x, sprite->y);
    gl->bindTexture(GL_TEXTURE_2D, 0);
    // Deleting straight after the draw is fine, because OpenGL carries out commands in order and
    // the quad was issued before.
    gl->deleteTextures(1, &name);
    return 0;
}
