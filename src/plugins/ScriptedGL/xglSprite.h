// Sprites: a position and a table of frames cut from one atlas, a texture
// (kind 2) or the pixel buffer of a decoded 8-bit RGBA image (kind 3), whose
// current frame is drawn as one textured quad on a y-down projection.
// Status results: 0 success, 1 missing argument, 2 sprite full, 4 wrong kind,
// 6 index out of range, 11 out of memory.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>

struct xglContext;

enum : int32_t { kXglSpriteTexAtlas = 2, kXglSpriteMemAtlas = 3 };

// The pixels of a memory atlas, shared by every frame cut from it and by the
// image object that decoded them.
struct xglAtlasPixels {
    uint8_t *pixels = nullptr;
    uint64_t bytes = 0;
    ~xglAtlasPixels();
};

struct xglSpriteFrame {
    std::shared_ptr<const xglAtlasPixels> atlas; // kind 3
    int32_t offset;                              // kind 3: byte offset of the top-left pixel
    float dx, dy;
    uint16_t width, height;
    double u0, v0, u1, v1;
};

struct xglSprite {
    int32_t kind;
    GLuint texture;
    uint16_t atlasWidth, atlasHeight;
    float x, y;
    uint16_t width, height;
    uint16_t capacity;
    uint16_t frameCount;
    uint16_t currentFrame;
    xglSpriteFrame *frames;
};

int32_t xglSpriteFrame_init(xglSpriteFrame *frame);
int32_t xglSpriteFrame_free(xglSpriteFrame *frame);
int32_t xglSpriteFrame_blit(const xglContext *gl, const xglSpriteFrame *frame, float x, float y);

int32_t xglSprite_alloc(xglSprite **out, int32_t kind, uint16_t width, uint16_t height, uint16_t capacity);
int32_t xglSprite_allocTexAtlasSprite(xglSprite **out, uint16_t width, uint16_t height, uint16_t capacity);
int32_t xglSprite_copy(const xglSprite *sprite, xglSprite **out);
int32_t xglSprite_free(xglSprite *sprite);
int32_t xglSprite_setTexture(xglSprite *sprite, GLuint texture, uint16_t atlasWidth, uint16_t atlasHeight);
int32_t xglSprite_setSize(xglSprite *sprite, uint16_t width, uint16_t height);
int32_t xglSprite_getFrameCount(const xglSprite *sprite, uint16_t *count);
int32_t xglSprite_appendTexAtlasFrame(xglSprite *sprite, uint16_t width, uint16_t height, float dx, float dy,
                                      int32_t x, int32_t y);
// A frame whose rectangle does not lie inside the atlas buffer is refused (1).
int32_t xglSprite_appendMemAtlasFrame(xglSprite *sprite, const std::shared_ptr<const xglAtlasPixels> &pixels,
                                      uint16_t width, uint16_t height, float dx, float dy, int32_t x, int32_t y);
int32_t xglSprite_setCurrentFrame(xglSprite *sprite, uint16_t index);
int32_t xglSprite_addCurrentFrame(xglSprite *sprite, uint16_t step);
int32_t xglSprite_setPosition(xglSprite *sprite, float x, float y);
int32_t xglSprite_addPosition(xglSprite *sprite, float dx, float dy);
int32_t xglSprite_blit(const xglContext *gl, const xglSprite *sprite);
