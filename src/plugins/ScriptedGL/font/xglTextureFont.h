// Bitmap texture fonts: a BMFont text descriptor that places the glyphs of
// one image, measured and drawn with immediate-mode textured quads on a y-down
// projection. Status results: 0 success, 1 missing argument, 2 bad char line,
// 11 out of memory, 14 descriptor not opened, 18 descriptor header mismatch.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>

struct xglContext;

struct xglGlyph {
    int32_t x, y, width, height, xoffset, yoffset, xadvance, page;
};

struct xglTextureFont {
    uint32_t base;
    uint32_t lineHeight;
    uint32_t scaleWidth;
    uint32_t scaleHeight;
    uint32_t pages;
    GLuint texture;
    uint32_t count;
    xglGlyph *glyphs; // 256 records by character code
    GLfloat savedMatrix[16];
    float lineSpacing;
    float charSpacing;
};

constexpr int32_t kXglGlyphCount = 256;

int32_t xglTextureFont_init(const xglContext *gl, xglTextureFont *font);
int32_t xglTextureFont_initFromBM(const xglContext *gl, xglTextureFont *font, const char *path, GLuint texture);
// The same from a descriptor already open (not closed here).
int32_t xglTextureFontPrv_initFromBMFile(const xglContext *gl, xglTextureFont *font, FILE *file, GLuint texture);
void xglTextureFont_free(const xglContext *gl, xglTextureFont *font);

int32_t xglTextureFont_getTextWidth(const xglContext *gl, const xglTextureFont *font, const char *text);
int32_t xglTextureFont_getTextHeight(const xglContext *gl, const xglTextureFont *font, const char *text);
void xglTextureFontPrv_calcAlignedTextPos(const xglContext *gl, const xglTextureFont *font, int32_t align,
                                          const char *text, float *x, float *y);
void xglTextureFont_drawTextAt(const xglContext *gl, xglTextureFont *font, int32_t align, float x, float y,
                               const char *text);

float xglTextureFont_getLineSpacing(const xglTextureFont *font);
void xglTextureFont_setLineSpacing(xglTextureFont *font, float spacing);
float xglTextureFont_getCharSpacing(const xglTextureFont *font);
void xglTextureFont_setCharSpacing(xglTextureFont *font, float spacing);
