// What hosts of the "TextTexture" plug-in pass and receive: its selectors,
// their parameter records and the instance record in the locals block.
//
// The host hands the plug-in its OpenGL context (a zuv::GLContext) with
// 'sgin'; the plug-in locks it around its own GL calls.
#pragma once

#include "platform/text/TextRenderer.h" // the style bits of 'test'
#include "platform/gl/ZUVGLContext.h"
#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kTextSGInit = ZUV_FOURCC('s', 'g', 'i', 'n'),
    kTextSGFree = ZUV_FOURCC('s', 'g', 'f', 'r'),
    kTextSGRender = ZUV_FOURCC('s', 'g', 'r', 'e'),
    kTextUpdate = ZUV_FOURCC('t', 'e', 'u', 'p'),
    kTextShowPanel = ZUV_FOURCC('t', 'e', 's', 'p'),
    kTextSetSize = ZUV_FOURCC('t', 'e', 'f', 's'),
    kTextSetColor = ZUV_FOURCC('t', 'e', 'c', 'o'),
    kTextSetAlpha = ZUV_FOURCC('t', 'e', 'o', 'p'),
    kTextSetFont = ZUV_FOURCC('t', 'e', 'f', 'o'),
    kTextSetPosition = ZUV_FOURCC('t', 'e', 'p', 'o'),
    kTextSetAlignment = ZUV_FOURCC('t', 'e', 'a', 'l'),
    kTextSetStyle = ZUV_FOURCC('t', 'e', 's', 't'),
    kTextSetQuality = ZUV_FOURCC('t', 'e', 'q', 'u'),
    kTextSetShadow = ZUV_FOURCC('t', 'e', 's', 's'),
    kTextSetShadowBlur = ZUV_FOURCC('t', 'e', 's', 'b'),
    kTextSetShadowPosx = ZUV_FOURCC('t', 'e', 's', 'x'),
    kTextSetShadowPosy = ZUV_FOURCC('t', 'e', 's', 'y'),
    kTextSetShadowPos = ZUV_FOURCC('t', 's', 'p', 'o'),
    kTextSetShadowColor = ZUV_FOURCC('t', 'e', 's', 'c'),
    kTextSetShadowAlpha = ZUV_FOURCC('t', 'e', 's', 'a'),
    kTextSetSizeWithHeight = ZUV_FOURCC('f', 's', 'w', 'h'),
    kTextGetTextureData = ZUV_FOURCC('g', 't', 'i', 'd'),
    kTextGetTextBoundaries = ZUV_FOURCC('t', 'x', 'g', 'b'),
    kTextTextureUpdate = ZUV_FOURCC('t', 'x', 'u', 'p'),
    kTextSetLineMultiple = ZUV_FOURCC('t', 's', 'l', 'm'),
    kTextSetLetterSpacing = ZUV_FOURCC('t', 's', 'l', 's'),
    kTextSetUnderlineStyle = ZUV_FOURCC('t', 's', 'u', 's'),
    kTextSetTextIndent = ZUV_FOURCC('t', 's', 'l', 'i'),
    kTextSetLineHeight = ZUV_FOURCC('t', 's', 'l', 'h'),
    kTextTestFont = ZUV_FOURCC('t', 't', 'f', 't'),
    kTextGetFontName = ZUV_FOURCC('t', 'g', 'f', 's'),
};

constexpr int kTextMaxTiles = 32;

#pragma pack(push, 1)
// Parameter records (after the 12-byte header) of the selectors with more
// than one value; the others take one int32_t or float.
struct TextSGInitParams {
    zuv::GLContext *m_context;
};
struct TextUpdateParams {
    const char *m_text;
    int32_t m_width, m_height;
};
struct TextSetFontParams {
    const char *m_font; // in; out: the PostScript name of the font found (the instance's memory)
    int32_t m_font_ok;  // out
};
struct TextTestFontParams {
    const char *m_font;
};
struct TextGetFontNameParams {
    const char *m_font;
    const char *m_stlye;
    const char *m_fontname; // out: the instance's memory
};
struct TextTextureDataParams {
    int32_t m_tex_id, m_tex_w, m_tex_h;
};
struct TextColorParams { // 'teco' and 'tesc'
    float m_red, m_green, m_blue;
};
struct TextPositionParams {
    int32_t m_posx, m_posy;
};
struct TextQualityParams {
    int32_t m_antialias, m_smooth, m_subpixel, m_quantize;
};
struct TextShadowPositionParams {
    float m_posx, m_posy;
};
struct TextBoundariesParams {
    int32_t m_width, m_height; // out
};
#pragma pack(pop)

// One texture of the text bitmap; tiles lie side by side from the left.
struct TextTextureTile {
    uint32_t texture, width, height;
};

// The instance record (the locals block). Texts are UTF-8 in the instance's managed memory.
struct TextTextureLocals {
    zuv::GLContext *context;
    uint32_t bitmapWidth, bitmapHeight;
    int32_t maxTileWidth;
    uint32_t tileCount;
    TextTextureTile *tiles[kTextMaxTiles];
    uint8_t rebuild, panel;
    uint32_t boxWidth, boxHeight;
    char *text;
    float frameX, frameY, frameWidth, frameHeight;
    char *fontName;
    float fontSize;
    float descent;
    float red, green, blue, alpha;
    char *fontNameReply;
    uint32_t style;
    float letterSpacing;
    int32_t underlineStyle;
    int32_t alignment;
    float shadowLeft, shadowBottom;
    uint8_t antialias, smoothing, subpixelPositioning, subpixelQuantization, shadow;
    float shadowRed, shadowGreen, shadowBlue, shadowAlpha;
    float shadowX, shadowY, shadowBlur;
    float lineMultiple, indent, lineHeight;
    int32_t suggestedWidth, suggestedHeight;
};

static_assert(sizeof(TextSGInitParams) == 8 && sizeof(TextUpdateParams) == 16 && sizeof(TextSetFontParams) == 12);
static_assert(sizeof(TextTestFontParams) == 8 && sizeof(TextGetFontNameParams) == 24);
static_assert(sizeof(TextColorParams) == 12 && sizeof(TextPositionParams) == 8 &&
              sizeof(TextQualityParams) == 16);
static_assert(sizeof(TextShadowPositionParams) == 8 && sizeof(TextBoundariesParams) == 8);
static_assert(sizeof(TextTextureLocals) == 440 && offsetof(TextTextureLocals, tiles) == 24 &&
              offsetof(TextTextureLocals, text) == 296 && offsetof(TextTextureLocals, suggestedHeight) == 436);
