/*
 * Reads a BMFont text descriptor into a table of glyphs indexed by byte, then measures and draws
 * text with that table. Loading takes the descriptor's lines strictly in order and reports failure
 * as a status, while measuring and drawing abort on a null argument. The drawing function aligns
 * its start through the two measuring functions, then moves the modelview matrix along as its pen
 * and puts it back at the end. A loaded font owns its glyph table and the texture name given to
 * it, and the free function releases both.
 */
#include "plugins/ScriptedGL/font/xglTextureFont.h"

#include "plugins/ScriptedGL/xglContext.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Measuring and drawing without a context, font or text is a programming error.
void require(const void *argument, const char *name) {
    // An explicit check rather than assert(), so it also holds in builds that define NDEBUG.
    if (argument) return;
    std::fprintf(stderr, "xglTextureFont: assertion failed: %s\n", name);
    std::abort();
}

} // namespace

// Overwrites the font without freeing anything, so a font that still holds glyphs must go through
// xglTextureFont_free first.
int32_t xglTextureFont_init(const xglContext *gl, xglTextureFont *font) {
    if (!gl || !font) return 1;
    std::memset(font, 0, sizeof *font);
    return 0;
}

int32_t xglTextureFontPrv_initFromBMFile(const xglContext *gl, xglTextureFont *font, FILE *file, GLuint texture) {
    if (!gl || !font) return 1;
    // Zeroed before the first read, so after any failure below glyphs and texture are null or 0
    // and the font can still be passed to xglTextureFont_free.
    std::memset(font, 0, sizeof *font);
    if (!file) return 14;
    // The info line: nothing of it is used.
    for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {
    }
    int common[10] = {};
    if (std::fscanf(file,
                    "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=%d packed=%d alphaChnl=%d redChnl=%d "
                    "greenChnl=%d blueChnl=%d\n",
                    &common[0], &common[1], &common[2], &common[3], &common[4], &common[5], &common[6], &common[7],
                    &common[8], &common[9]) != 10)
        return 18;
    font->lineHeight = uint32_t(common[0]);
    font->base = uint32_t(common[1]);
    font->scaleWidth = uint32_t(common[2]);
    font->scaleHeight = uint32_t(common[3]);
    font->pages = uint32_t(common[4]);
    // The file name is read to its end and dropped: the texture comes from the caller.
    int page = 0, read = -1;
    // %n does not count towards fscanf's result, so a line that breaks off after the id would
    // still return 1. Only read leaving -1 proves that the file name was reached.
    if (std::fscanf(file, "page id=%d file=%*s%n\n", &page, &read) != 1 || read < 0) return 18;
    int count = 0;
    if (std::fscanf(file, "chars count=%d\n", &count) != 1) return 18;
    font->count = uint32_t(count);
    // calloc gives characters the descriptor doesn't list a width of 0, which drawing treats as a
    // blank.
    font->glyphs = static_cast<xglGlyph *>(std::calloc(kXglGlyphCount, sizeof(xglGlyph)));
    if (!font->glyphs) return 11;
    for (uint32_t line = 0; line < font->count; ++line) {
        int v[10] = {};
        // Fields are parted by at least one space each.
        if (std::fscanf(file,
                        "char id=%d%*[ ]x=%d%*[ ]y=%d%*[ ]width=%d%*[ ]height=%d%*[ ]xoffset=%d%*[ ]yoffset=%d%*[ ]"
                        "xadvance=%d%*[ ]page=%d%*[ ]chnl=%d\n",
                        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) != 10) {
            // font->texture is still 0 here, so this frees the glyphs but leaves the caller's
            // texture alone.
            xglTextureFont_free(gl, font);
            return 2;
        }
        if (v[0] < 0 || v[0] >= kXglGlyphCount) continue; // no glyph of a byte
        // The id picks the slot and the channel in v[9] is dropped. If an id comes twice, the
        // later line wins.
        font->glyphs[v[0]] = xglGlyph{v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
    }
    // Set last: from here on the font owns the texture, and on every failure before it the caller
    // keeps it.
    font->texture = texture;
    return 0;
}

int32_t xglTextureFont_initFromBM(const xglContext *gl, xglTextureFont *font, const char *path, GLuint texture) {
    if (!gl || !font) return 1;
    std::memset(font, 0, sizeof *font);
    FILE *file = path ? std::fopen(path, "r") : nullptr;
    if (!file) return 14;
    const int32_t status = xglTextureFontPrv_initFromBMFile(gl, font, file, texture);
    std::fclose(file);
    return status;
}

void xglTextureFont_free(const xglContext *gl, xglTextureFont *font) {
    if (!font) return;
    // Deleting the texture needs a context, but the glyphs are freed without one too. The memset
    // below makes a second call harmless.
    if (font->texture && gl && gl->deleteTextures) gl->deleteTextures(1, &font->texture);
    std::free(font->glyphs);
    std::memset(font, 0, sizeof *font);
}

int32_t xglTextureFont_getTextWidth(const xglContext *gl, const xglTextureFont *font, const char *text) {
    require(gl, "cgl_ctx");
    require(font, "_font");
    require(text, "_text");
    int64_t widest = 0, line = 0;
    // Unsigned bytes keep characters above 127 at indexes 128 to 255; a signed char could index
    // before the table. The terminating zero closes the last line just as a newline closes the
    // others: for widths 8, 10 and 7, "AB\nC" gives lines of 18 and 7, so widest is 18.
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text);; ++c) {
        if (*c == '\n' || *c == 0) {
            if (line > widest) widest = line;
            line = 0;
            if (*c == 0) break;
            continue;
        }
        if (font->glyphs) line += font->glyphs[*c].width;
    }
    if (widest <= 0) return 0;
    return xglTruncate(double(float(widest) - font->charSpacing));
}

int32_t xglTextureFont_getTextHeight(const xglContext *gl, const xglTextureFont *font, const char *text) {
    require(gl, "cgl_ctx");
    require(font, "_font");
    require(text, "_text");
    if (!*text) return 0;
    // A trailing newline counts as a further line: "A\n" is two lines, which with lineHeight 20
    // and lineSpacing 2 makes 44.
    uint32_t lines = 1;
    for (const char *c = text; *c; ++c)
        if (*c == '\n') ++lines;
    return xglTruncate(double(float(lines) * (float(font->lineHeight) + font->lineSpacing)));
}

void xglTextureFontPrv_calcAlignedTextPos(const xglContext *gl, const xglTextureFont *font, int32_t align,
                                          const char *text, float *x, float *y) {
    require(font, "_font");
    require(text, "_text");
    const int32_t width = xglTextureFont_getTextWidth(gl, font, text);
    const int32_t height = xglTextureFont_getTextHeight(gl, font, text);
    // The low bits choose the horizontal shift and the 0x70 bits the vertical one, independently;
    // other values leave that coordinate as it is. For a width of 51, 4 moves x from 100 to 75 and
    // 2 moves it to 49.
    switch (align & 0x7) {
    case 4: *x -= float(width >> 1); break;
    case 2: *x -= float(width); break;
    }
    switch (align & 0x70) {
    case 0x40: *y -= float(height >> 1); break;
    case 0x20: *y -= float(height); break;
    }
}

void xglTextureFont_drawTextAt(const xglContext *gl, xglTextureFont *font, int32_t align, float x, float y,
                               const char *text) {
    require(gl, "cgl_ctx");
    require(font, "_font");
    require(text, "_text");
    // Checked before any state changes, so a missing entry point draws nothing and leaves no
    // attribute push unmatched.
    if (!gl->pushAttrib || !gl->popAttrib || !gl->enable || !gl->disable || !gl->matrixMode || !gl->getFloatv ||
        !gl->loadMatrixf || !gl->bindTexture || !gl->translatef || !gl->begin || !gl->end || !gl->texCoord2f ||
        !gl->vertex3i)
        return;
    gl->pushAttrib(GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_ENABLE_BIT | GL_LIST_BIT);
    gl->enable(GL_TEXTURE_2D);
    gl->disable(GL_DEPTH_TEST);
    gl->disable(GL_LIGHTING);
    gl->matrixMode(GL_MODELVIEW);
    // glPushAttrib saves the matrix mode but not the matrix itself, so the matrix is kept in the
    // font.
    gl->getFloatv(GL_MODELVIEW_MATRIX, font->savedMatrix);
    gl->bindTexture(GL_TEXTURE_2D, font->texture);
    xglTextureFontPrv_calcAlignedTextPos(gl, font, align, text, &x, &y);
    gl->translatef(x, y, 0);
    // Sum of the horizontal moves on this line, so that a newline can return to its start: after
    // steps of 9 and 11 it moves by -20.
    float advanced = 0;
    const float lineAdvance = float(font->lineHeight) + font->lineSpacing;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c && font->glyphs; ++c) {
        if (*c == '\t') continue;
        if (*c == '\n') {
            gl->translatef(-advanced, lineAdvance, 0);
            advanced = 0;
            continue;
        }
        const xglGlyph &g = font->glyphs[*c];
        if (g.width == 0) {
            gl->translatef(float(font->base), 0, 0);
            advanced += float(font->base);
            continue;
        }
        // Pixels of the image become fractions of its size: x 64 and width 16 in a 256 wide image
        // give 0.25 and 0.3125. The 64-bit sums keep large descriptor values from overflowing.
        const float u0 = float(g.x) / float(font->scaleWidth), v0 = float(g.y) / float(font->scaleHeight);
        const float u1 = float(int64_t(g.x) + g.width) / float(font->scaleWidth);
        const float v1 = float(int64_t(g.y) + g.height) / float(font->scaleHeight);
        const GLint left = g.xoffset, top = g.yoffset;
        const GLint right = GLint(uint32_t(g.xoffset) + uint32_t(g.width));
        const GLint bottom = GLint(uint32_t(g.yoffset) + uint32_t(g.height));
        gl->begin(GL_QUADS);
        gl->texCoord2f(u0, v1);
        gl->vertex3i(left, bottom, 0);
        gl->texCoord2f(u0, v0);
        gl->vertex3i(left, top, 0);
        gl->texCoord2f(u1, v0);
        gl->vertex3i(right, top, 0);
        gl->texCoord2f(u1, v1);
        gl->vertex3i(right, bottom, 0);
        gl->end();
        // Signed: a small xadvance moves back a little.
        const float step = float(int64_t(g.xadvance) - int64_t(g.xoffset)) + font->charSpacing;
        gl->translatef(step, 0, 0);
        advanced += step;
    }
    // Must come before glPopAttrib, which may switch to another matrix mode and so make this load
    // replace the wrong matrix.
    gl->loadMatrixf(font->savedMatrix);
    gl->popAttrib();
}

float xglTextureFont_getLineSpacing(const xglTextureFont *font) {
    require(font, "_font");
    return font->lineSpacing;
}
// Feeds both the text height and the newline step, so it also shifts vertically aligned text.
// Loading a font resets it to 0, so set it afterwards.
void xglTextureFont_setLineSpacing(xglTextureFont *font, float spacing) {
    require(font, "_font");
    font->lineSpacing = spacing;
}
float xglTextureFont_getCharSpacing(const xglTextureFont *font) {
    require(font, "_font");
    return font->charSpacing;
}
void xglTextureFont_setCharSpacing(xglTextureFont *font, float spacing) {
    require(font, "_font");
    font->charSpacing = spacing;
}
