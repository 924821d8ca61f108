// The "TextTexture" bundle: a text laid out with Pango into a Cairo bitmap,
// uploaded as textures side by side into the host's OpenGL context and drawn
// there as textured quads.
#include "plugins/TextTexture/TextTexturePlugIn.h"

#include "platform/text/TextRenderer.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <glib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace zuv::plugin;

namespace {

// Fixes the locals type for the calls below. The result can be null: initInstance and
// answerFreeInstance then do nothing and still answer success, while answerOwn answers a parameter
// error.
TextTextureLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<TextTextureLocals>(entry);
}

// Only writes the log message; the caller still has to leave the step and choose its own return
// code.
void logError(ZUVPlugInEntry *entry, const char *text) { ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogError, text); }

// The -1 makes GLib read up to the terminating zero, so the text must not be null. The callers
// here test for null before they get this far.
bool isUTF8(const char *text) { return g_utf8_validate(text, -1, nullptr); }

// A copy of the text in the instance's managed memory, or null.
char *copyText(ZUVPlugInEntry *entry, const std::string &text) {
    void *copy = nullptr;
    // The extra byte holds the terminating zero, so an empty string still takes a block of one
    // byte and is told apart from null, which means the allocation failed.
    if (ZUVPlugInEnginePrv_memAlloc(entry, uint32_t(text.size() + 1), &copy, __FILE__, __LINE__) != ZUVPLUGIN_NOERR)
        return nullptr;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return static_cast<char *>(copy);
}

// Takes the pointer by reference so that the field itself becomes null. A second release then does
// nothing, and later null tests on the field see that no text is held.
void release(ZUVPlugInEntry *entry, char *&text) {
    if (text) ZUVPlugInEngine_memFree(entry, text);
    text = nullptr;
}

// Stores a changed value and marks the bitmap for rebuilding; an equal value changes nothing.
template <typename... Pairs> void change(TextTextureLocals *l, Pairs... pairs) {
    // The test stops at the first value that differs, and then the whole group is stored. With red
    // 1, green 1, blue 1 held and 1, 0, 1 passed in, green differs, so all three are written and
    // one rebuild is marked.
    if (((*pairs.first == pairs.second) && ...)) return;
    ((*pairs.first = pairs.second), ...);
    l->rebuild = 1;
}
// T is deduced from the field and from the value, and the two must agree exactly. That is why
// callers convert first, as in float(i(0)) for the font size or lowByte for the one-byte flags.
template <typename T> std::pair<T *, T> to(T &field, T value) { return {&field, value}; }

// The assignment overwrites the text pointers and tile slots without freeing them, so this is for
// locals that own nothing yet. Running it on a used instance would lose its copies and textures.
void setDefaults(ZUVPlugInEntry *entry, TextTextureLocals *l) {
    *l = TextTextureLocals{};
    l->rebuild = 1;
    // Either copy can come back null when memory runs out. settingsOf replaces null with an empty
    // string, and build leaves early when the text itself is null.
    l->text = copyText(entry, "");
    l->fontName = copyText(entry, "Helvetica");
    l->fontSize = 48;
    l->red = l->green = l->blue = l->alpha = 1;
    l->shadowAlpha = 1.0f / 3;
    l->shadowX = 5;
    l->shadowY = 5;
    l->shadowBlur = 3;
    l->lineMultiple = 1;
}

// Deletes every tile's texture (with a context) and frees the tile records.
ZUVErr freeTextures(ZUVPlugInEntry *entry, TextTextureLocals *l) {
    // Held through a pointer because the lock is optional: it is taken only with a context, and
    // then lasts until the function returns, so it covers the deletions in the loop.
    std::unique_ptr<zuv::GLContext::Lock> lock;
    if (l->context) lock = std::make_unique<zuv::GLContext::Lock>(*l->context);
    // The reference lets the loop null the slot in the array itself. All slots are visited, not
    // just the first tileCount, because a shorter text leaves older tiles behind the ones in use.
    for (TextTextureTile *&tile : l->tiles) {
        if (!tile) continue;
        if (l->context && tile->texture) glDeleteTextures(1, &tile->texture);
        ZUVPlugInEngine_memFree(entry, tile);
        tile = nullptr;
    }
    l->tileCount = 0;
    l->bitmapWidth = l->bitmapHeight = 0;
    // With nothing to draw, the bitmap counts as up to date. Otherwise render would run build
    // again on each frame for an empty text; the next changed setting raises the flag again.
    l->rebuild = 0;
    // The tile records are gone in both cases; the error only tells that there was no context in
    // which to delete textures. Both callers ignore the result.
    return l->context ? ZUVPLUGIN_NOERR : ZUVPLUGIN_NO_OPENGL_CONTEXT_ERR;
}

// Reached from the bundle's own free selector and from the standard instance release. Pointers and
// slots are nulled on the way, so the second run finds nothing left to free.
void freeInstance(ZUVPlugInEntry *entry, TextTextureLocals *l) {
    release(entry, l->text);
    release(entry, l->fontName);
    release(entry, l->fontNameReply);
    freeTextures(entry, l);
}

// Gathers the layout inputs for the renderer. Null strings become empty ones here, so a failed
// copy in the locals does not reach the renderer as a null pointer.
zuv::text::TextSettings settingsOf(const TextTextureLocals *l) {
    zuv::text::TextSettings s;
    s.text = l->text ? l->text : "";
    s.boxWidth = l->boxWidth;
    s.fontName = l->fontName ? l->fontName : "";
    s.fontSize = l->fontSize;
    s.style = l->style;
    s.letterSpacing = l->letterSpacing;
    s.underlineStyle = l->underlineStyle;
    s.alignment = l->alignment;
    s.lineMultiple = l->lineMultiple;
    s.indent = l->indent;
    s.lineHeight = l->lineHeight;
    s.red = l->red, s.green = l->green, s.blue = l->blue, s.alpha = l->alpha;
    s.antialias = l->antialias, s.smoothing = l->smoothing;
    s.subpixelPositioning = l->subpixelPositioning, s.subpixelQuantization = l->subpixelQuantization;
    s.shadow = l->shadow;
    s.shadowX = l->shadowX, s.shadowY = l->shadowY, s.shadowBlur = l->shadowBlur;
    s.shadowRed = l->shadowRed, s.shadowGreen = l->shadowGreen, s.shadowBlue = l->shadowBlue;
    s.shadowAlpha = l->shadowAlpha;
    return s;
}

// Uploads the bitmap as tiles of at most the maximum tile width, side by side.
void uploadTiles(ZUVPlugInEntry *entry, TextTextureLocals *l, const zuv::text::TextBitmap &bitmap) {
    // Taken here and dropped on return. The caller must have checked the context, since it is
    // dereferenced without a test.
    zuv::GLContext::Lock lock(*l->context);
    // In fixed-function OpenGL an enabled rectangle target takes precedence over the 2D target, so
    // it is switched off before 2D textures are used.
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glEnable(GL_TEXTURE_2D);
    uint32_t width = uint32_t(bitmap.width), uploaded = 0;
    int count = 0;
    // Each pass covers the next stretch of columns. A bitmap 10000 wide with a limit of 4096 gives
    // tiles of 4096, 4096 and 1808, and count ends at 3. A pass that breaks off does not raise
    // count.
    for (; uploaded < width; ++count) {
        if (count == kTextMaxTiles) {
            logError(entry, "makeTex: Text is too long");
            // Cuts the width down to what the tiles hold, so that bitmapWidth, and with it the
            // panel drawn by render, ends where the visible text ends.
            width = uploaded;
            break;
        }
        const uint32_t tileWidth = std::min(uint32_t(l->maxTileWidth), width - uploaded);
        TextTextureTile *&tile = l->tiles[count];
        // Tile records are kept from one build to the next. A missing one is allocated zeroed, so
        // its texture name starts at 0; an existing one only gives up its old texture.
        if (!tile) {
            void *record = nullptr;
            if (ZUVPlugInEnginePrv_memZalloc(entry, sizeof(TextTextureTile), &record, __FILE__, __LINE__) !=
                ZUVPLUGIN_NOERR)
                break;
            tile = static_cast<TextTextureTile *>(record);
        } else if (tile->texture) {
            glDeleteTextures(1, &tile->texture);
            // Zero stands for no texture. If glGenTextures then yields no name, the slot does not
            // keep the name that was just deleted.
            tile->texture = 0;
        }
        tile->width = tileWidth;
        tile->height = uint32_t(bitmap.height);
        glGenTextures(1, &tile->texture);
        if (!tile->texture) {
            logError(entry, "makeTex: could not create texture");
            break;
        }
        glBindTexture(GL_TEXTURE_2D, tile->texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The default minification filter expects mipmaps. As only level 0 is uploaded, the
        // texture would be incomplete without this and would not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // With the default repeat mode, linear filtering at a tile's border would mix in texels
        // from its opposite edge and show a seam between neighbouring tiles.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // OpenGL counts the row length in pixels while the stride is in bytes, at 4 bytes a pixel.
        // It is the length of the whole bitmap row, padding included, and not that of the tile.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, bitmap.stride / 4);
        // Starts each row at the tile's first column, so the pixel pointer stays the same for all
        // tiles. In the 10000 wide example the skips are 0, 4096 and 8192.
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, GLint(uploaded));
        // Cairo's words hold A R G B from the high byte down: BGRA bytes on this little-endian machine
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(tileWidth), bitmap.height, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, bitmap.pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        uploaded += tileWidth;
    }
    // Unpack settings belong to the context, which the host uses too. Left as they are, they would
    // garble the next texture upload made by other code.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // Counts finished tiles only. Slots beyond it may still hold textures from a longer text;
    // render passes over them, and they are reused by a later build or deleted by freeTextures.
    l->tileCount = uint32_t(count);
    l->bitmapWidth = width;
    l->bitmapHeight = uint32_t(bitmap.height);
}

// Builds the bitmap and its textures. A build that stops early leaves the rebuild flag set.
ZUVErr build(ZUVPlugInEntry *entry, TextTextureLocals *l) {
    // Cleared before the early exits, so a build that gives up does not leave the previous text's
    // size to be reported by the boundaries selector.
    l->suggestedWidth = l->suggestedHeight = 0;
    if (!l->context) {
        logError(entry, "makeTex: no openGL context");
        return ZUVPLUGIN_NO_OPENGL_CONTEXT_ERR;
    }
    // Null text is no error: it is the state after freeInstance or a failed copy. An empty string
    // is handled separately below, where the old textures are dropped.
    if (!l->text) return ZUVPLUGIN_NOERR;
    if (!*l->text) {
        freeTextures(entry, l);
        return ZUVPLUGIN_UNKNOWN_ERR;
    }
    // With a limit of 0 each tile would be empty and the upload would not advance. The limit is
    // set when the host hands over a context.
    if (l->maxTileWidth < 1) return ZUVPLUGIN_UNKNOWN_ERR;
    zuv::text::TextBitmap bitmap;
    const zuv::text::BuildResult result = zuv::text::renderText(settingsOf(l), bitmap);
    // Copied before the result is looked at, so the suggested size is passed on even when the
    // frame turns out empty and no texture is made.
    l->suggestedWidth = bitmap.suggestedWidth;
    l->suggestedHeight = bitmap.suggestedHeight;
    switch (result) {
    case zuv::text::BuildResult::Built: break;
    // An empty frame counts as success: the old textures go, and freeTextures clears the rebuild
    // flag. The failures below return without touching the tiles, so the last good image can still
    // be drawn.
    case zuv::text::BuildResult::EmptyFrame: freeTextures(entry, l); return ZUVPLUGIN_NOERR;
    case zuv::text::BuildResult::NoLayout:
        logError(entry, "prepareString: could not create paragraph style");
        return ZUVPLUGIN_UNKNOWN_ERR;
    case zuv::text::BuildResult::NoMemory:
        logError(entry, "makeTex: Could not allocate memory");
        return ZUVPLUGIN_MEMALLOC_ERR;
    case zuv::text::BuildResult::NoSurface:
        logError(entry, "makeTex: Could not create CGContextRef");
        return ZUVPLUGIN_UNKNOWN_ERR;
    }
    // Stored only for a built bitmap, because render places the quads by these measures and they
    // have to match the tiles that are on the card.
    l->frameX = bitmap.frameX, l->frameY = bitmap.frameY;
    l->frameWidth = bitmap.frameWidth, l->frameHeight = bitmap.frameHeight;
    l->descent = bitmap.descent;
    l->shadowLeft = bitmap.shadowLeft, l->shadowBottom = bitmap.shadowBottom;
    uploadTiles(entry, l, bitmap);
    l->rebuild = 0;
    return ZUVPLUGIN_NOERR;
}

// Draws at the origin of the host's current modelview matrix, in the host's current colour. It
// builds first if a setting has changed, so several setters in a row cost one build.
void render(ZUVPlugInEntry *entry, TextTextureLocals *l, int32_t avoidTextOffset) {
    if (!l->context) return;
    // The result is not looked at: after a failed build the earlier tiles may still be there and
    // are drawn, and after an empty text the next check ends the call. It runs before the lock
    // below, since build takes its own.
    if (l->rebuild) build(entry, l);
    if (!l->tiles[0] || !l->tiles[0]->texture) return;
    zuv::GLContext::Lock lock(*l->context);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    // Moves the origin to the anchor of the text. For a frame 200 wide, alignment 2 shifts by -100
    // and centres it, alignment 1 shifts by -200 so that it ends at the origin, and other values
    // leave it starting there.
    if (l->alignment == 2) glTranslatef(-l->frameWidth / 2, 0, 0);
    else if (l->alignment == 1) glTranslatef(-l->frameWidth, 0, 0);
    // The shadow can make the bitmap larger on the left and at the bottom. Shifting back by those
    // margins keeps the text itself in the same place whether the shadow is on or off.
    if (l->shadow) {
        glTranslatef(-l->shadowLeft, 0, 0);
        glTranslatef(0, -l->shadowBottom, 0);
    }
    if (avoidTextOffset == 0) glTranslatef(0, -l->fontSize, 0);
    // Rounded up to a whole unit. With font size 48, a descent of 10.3 and avoidTextOffset 0, the
    // two steps move y by -48 and -11, together -59.
    glTranslatef(0, -std::ceil(l->descent), 0);
    const auto W = float(l->bitmapWidth), H = float(l->bitmapHeight);
    if (l->panel) {
        // Saves the current colour so that the panel's half-transparent grey does not tint the
        // text quads drawn after it.
        glPushAttrib(GL_CURRENT_BIT);
        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
        // Unbinds the texture so that the panel is a plain coloured area. It spans the whole
        // bitmap and is drawn first, so the text lies on top.
        glBindTexture(GL_TEXTURE_2D, 0);
        glBegin(GL_QUADS);
        glVertex2f(0, 0);
        glVertex2f(0, H);
        glVertex2f(W, H);
        glVertex2f(W, 0);
        glEnd();
        glPopAttrib();
    }
    for (uint32_t i = 0; i < l->tileCount && l->tiles[i]; ++i) {
        const TextTextureTile &tile = *l->tiles[i];
        const auto w = float(tile.width), h = float(tile.height);
        glBindTexture(GL_TEXTURE_2D, tile.texture);
        glBegin(GL_QUADS);
        // Texture row 0 is the first row of the uploaded bitmap and lands at y = 0, the last row
        // at y = h. One texel covers one unit of the modelview space.
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(0, 1);
        glVertex2f(0, h);
        glTexCoord2f(1, 1);
        glVertex2f(w, h);
        glTexCoord2f(1, 0);
        glVertex2f(w, 0);
        glEnd();
        // Moves the origin to the right edge of this tile, where the next one starts. The matrix
        // popped after the loop undoes these steps together with the offsets above.
        glTranslatef(w, 0, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
}

void updateText(ZUVPlugInEntry *entry, TextTextureLocals *l, ZUVPlugInParams *params) {
    const auto p = readParam<TextUpdateParams>(params, 0);
    // Without a text the whole call is ignored, the box size included.
    if (!p.m_text) return;
    // Compared before the text, because a new box size calls for a new layout even when the text
    // is unchanged and the function returns early below.
    if (uint32_t(p.m_width) != l->boxWidth || uint32_t(p.m_height) != l->boxHeight) l->rebuild = 1;
    l->boxWidth = uint32_t(p.m_width);
    l->boxHeight = uint32_t(p.m_height);
    if (!isUTF8(p.m_text)) {
        logError(entry, "TEXT_UPDATE: Could not create CFString from incoming data");
        return;
    }
    // Sending the same text again costs only this comparison. A null text, left by a failed copy,
    // skips it and is stored anew.
    if (l->text && std::strcmp(l->text, p.m_text) == 0) return;
    release(entry, l->text);
    l->text = copyText(entry, p.m_text);
    l->rebuild = 1;
}

// Stores the requested name for the layout and answers with the PostScript name and a found flag.
// Two copies are kept: fontName is what was asked for, fontNameReply is what the host gets to
// read.
void setFont(ZUVPlugInEntry *entry, TextTextureLocals *l, ZUVPlugInParams *params) {
    auto p = readParam<TextSetFontParams>(params, 0);
    if (!p.m_font) return;
    p.m_font_ok = 1;
    // Written ahead of the comparison below, so that asking again for the current font answers 1
    // and leaves the caller's name in place.
    writeParam(params, 0, p);
    if (!isUTF8(p.m_font)) {
        logError(entry, "FONT: Could not create CFString from incoming data");
        return;
    }
    if (l->fontName && std::strcmp(l->fontName, p.m_font) == 0) return;
    std::string postScriptName;
    // A font that cannot be resolved only changes the flag to 0; its name is still stored and a
    // rebuild is marked.
    p.m_font_ok = zuv::text::resolveFont(p.m_font, &postScriptName) ? 1 : 0;
    release(entry, l->fontNameReply);
    // The host receives a pointer to this copy, so it has to outlive the call. It stays until
    // another font change replaces it or the instance is freed.
    l->fontNameReply = copyText(entry, postScriptName);
    if (l->fontNameReply) p.m_font = l->fontNameReply;
    else logError(entry, "FONT: error copying fontstring");
    release(entry, l->fontName);
    // Reads the parameters again because p.m_font may now point at the reply. The block still
    // holds the caller's name at this point, which is why the write back comes last.
    l->fontName = copyText(entry, readParam<TextSetFontParams>(params, 0).m_font);
    l->rebuild = 1;
    writeParam(params, 0, p);
}

// The answer is the return code alone; nothing is written to the parameters. Not finding the font
// and not being able to list fonts give different codes.
ZUVErr testFont(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const char *name = readParam<TextTestFontParams>(params, 0).m_font;
    if (!name || !isUTF8(name)) {
        logError(entry, "isFontInstalled: Could not create CFString from incoming data");
        return ZUVPLUGIN_PARAM_ERR;
    }
    switch (zuv::text::findPostScriptName(name)) {
    case zuv::text::FontSearch::Found: return ZUVPLUGIN_NOERR;
    case zuv::text::FontSearch::NotFound: return ZUVPLUGIN_NOT_FOUND_ERR;
    case zuv::text::FontSearch::CannotList: break;
    }
    return ZUVPLUGIN_UNKNOWN_ERR;
}

// Looks up the PostScript name for a family and a style. The parameters are written only on
// success, so m_fontname stays as it was on all the error returns.
ZUVErr getFontName(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    auto p = readParam<TextGetFontNameParams>(params, 0);
    if (!p.m_font || !p.m_stlye || !isUTF8(p.m_font) || !isUTF8(p.m_stlye)) {
        logError(entry, "getNameForFontAndStyle: Could not create CFString from incoming data");
        return ZUVPLUGIN_PARAM_ERR;
    }
    std::string name;
    switch (zuv::text::postScriptNameForFamilyAndStyle(p.m_font, p.m_stlye, &name)) {
    case zuv::text::FontSearch::Found: break;
    case zuv::text::FontSearch::NotFound: return ZUVPLUGIN_NOT_FOUND_ERR;
    case zuv::text::FontSearch::CannotList: return ZUVPLUGIN_UNKNOWN_ERR;
    }
    // A match without a usable PostScript name counts as a failure, so the host does not get an
    // empty name together with a success code.
    if (name.empty()) return ZUVPLUGIN_FAILED_ERR;
    char *copy = copyText(entry, name);
    if (!copy) {
        logError(entry, "getNameForFontAndStyle: Could not allocate memory for font-name");
        return ZUVPLUGIN_MEMALLOC_ERR;
    }
    // The copy is handed to the host and is not kept in the locals, unlike the reply of setFont.
    p.m_fontname = copy;
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// Flags arrive as 32-bit integers but are held in one byte. Only the low 8 bits count: 1 stays 1,
// -1 becomes 255 and 256 becomes 0.
uint8_t lowByte(int32_t value) { return uint8_t(value & 0xFF); }

// The answers to the bundle's own selectors; all but 'ttft' and 'tgfs' answer 0.
ZUVErr answer(ZUVPlugInEntry *entry, TextTextureLocals *l, uint32_t selector, ZUVPlugInParams *params) {
    // These read the parameter block as a row of 4-byte values, so index 1 would start at byte 4.
    // Blocks that hold pointers or several fields are read through their own structs instead.
    const auto i = [&](uint32_t index) { return readParam<int32_t>(params, index * 4); };
    const auto f = [&](uint32_t index) { return readParam<float>(params, index * 4); };
    switch (selector) {
    case kTextSGInit:
        l->context = readParam<TextSGInitParams>(params, 0).m_context;
        if (l->context) {
            // Tiles stay at a quarter of the context's limit: a maximum of 16384 gives tiles up to
            // 4096 wide. This must come before build, which refuses a limit below 1.
            l->maxTileWidth = l->context->maxTextureSize() / 4;
            build(entry, l);
        }
        break;
    case kTextSGFree: freeInstance(entry, l); break;
    case kTextSGRender: render(entry, l, i(0)); break;
    case kTextUpdate: updateText(entry, l, params); break;
    case kTextShowPanel: change(l, to(l->panel, lowByte(i(0)))); break;
    case kTextSetSize: change(l, to(l->fontSize, float(i(0)))); break;
    case kTextSetColor: {
        const auto c = readParam<TextColorParams>(params, 0);
        change(l, to(l->red, c.m_red), to(l->green, c.m_green), to(l->blue, c.m_blue));
        break;
    }
    case kTextSetAlpha: change(l, to(l->alpha, f(0))); break;
    case kTextSetFont: setFont(entry, l, params); break;
    // Accepted without effect: the position comes from the matrix that the host has set when it
    // calls render.
    case kTextSetPosition: break;
    case kTextSetAlignment: l->alignment = i(0); break;
    case kTextSetStyle: change(l, to(l->style, uint32_t(i(0)))); break;
    case kTextSetQuality: {
        const auto q = readParam<TextQualityParams>(params, 0);
        change(l, to(l->antialias, lowByte(q.m_antialias)), to(l->smoothing, lowByte(q.m_smooth)),
               to(l->subpixelPositioning, lowByte(q.m_subpixel)),
               to(l->subpixelQuantization, lowByte(q.m_quantize)));
        break;
    }
    case kTextSetShadow: change(l, to(l->shadow, lowByte(i(0)))); break;
    case kTextSetShadowBlur: change(l, to(l->shadowBlur, f(0))); break;
    case kTextSetShadowPosx: change(l, to(l->shadowX, f(0))); break;
    // The vertical offset is stored with its sign turned, here and in the combined position
    // selector. A value of 5 from the host is held as -5.
    case kTextSetShadowPosy: change(l, to(l->shadowY, -f(0))); break;
    case kTextSetShadowPos: {
        const auto p = readParam<TextShadowPositionParams>(params, 0);
        change(l, to(l->shadowX, p.m_posx), to(l->shadowY, -p.m_posy));
        break;
    }
    case kTextSetShadowColor: {
        const auto c = readParam<TextColorParams>(params, 0);
        change(l, to(l->shadowRed, c.m_red), to(l->shadowGreen, c.m_green), to(l->shadowBlue, c.m_blue));
        break;
    }
    case kTextSetShadowAlpha: change(l, to(l->shadowAlpha, f(0))); break;
    case kTextSetSizeWithHeight:
        l->fontSize = 48;
        if (!zuv::text::canMakeSurface(1, 1)) {
            std::printf("TextTexture: Error in findFontSizeWithHeight. Could not create CGContextRef\n");
            std::fflush(stdout);
        }
        build(entry, l);
        break;
    case kTextGetTextureData:
        // Gives the first tile's texture name with the size of the whole bitmap. Without a first
        // tile the parameters are left untouched.
        if (l->tiles[0]) {
            writeParam(params, 0, TextTextureDataParams{int32_t(l->tiles[0]->texture), int32_t(l->bitmapWidth),
                                                        int32_t(l->bitmapHeight)});
        }
        break;
    case kTextGetTextBoundaries:
        // These sizes come from the latest build attempt. A setting changed since then shows up
        // only after the next render or update.
        writeParam(params, 0, TextBoundariesParams{l->suggestedWidth, l->suggestedHeight});
        break;
    case kTextTextureUpdate: {
        // Taken before build runs, because build clears the flag. The host is told that a rebuild
        // was due, not whether it succeeded.
        const int32_t update = l->rebuild ? 1 : 0;
        writeParam(params, 0, update);
        if (update) build(entry, l);
        break;
    }
    case kTextSetLineMultiple: change(l, to(l->lineMultiple, f(0))); break;
    case kTextSetLetterSpacing: change(l, to(l->letterSpacing, f(0))); break;
    case kTextSetUnderlineStyle: change(l, to(l->underlineStyle, i(0))); break;
    case kTextSetTextIndent: change(l, to(l->indent, f(0))); break;
    case kTextSetLineHeight: change(l, to(l->lineHeight, f(0))); break;
    case kTextTestFont: return testFont(entry, params);
    case kTextGetFontName: return getFontName(entry, params);
    }
    return ZUVPLUGIN_NOERR;
}

// Short forms for the parameter tables below, which use them in their rows. They stay defined to
// the end of the file.
#define P ZUVPLUGIN_PARAM
#define C ZUV_FOURCC
// Direction codes for the parameter tables: kIn for values the host supplies, kOut for those it
// reads back, kInOut for the font name that setFont reads and replaces. kWritten appears only for
// the name returned by getFontName.
constexpr uint32_t kIn = 0, kOut = 1, kInOut = 2, kWritten = 3;

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    if (TextTextureLocals *l = localsOf(entry)) setDefaults(entry, l);
    return ZUVPLUGIN_NOERR;
}

ZUVErr answerFreeInstance(ZUVPlugInEntry *entry) {
    if (TextTextureLocals *l = localsOf(entry)) freeInstance(entry, l);
    return ZUVPLUGIN_NOERR;
}

// Stops a call without locals before answer, which uses the pointer unchecked.
ZUVErr answerOwn(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    TextTextureLocals *l = localsOf(entry);
    return l ? answer(entry, l, selector, params) : ZUVPLUGIN_PARAM_ERR;
}

// The standard selectors that this bundle handles itself: one fills the new locals, the other
// releases what they own.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<answerFreeInstance>},
};

} // namespace

extern "C" {

ZUVPlugInParamDesc iotext_SG_Init_ParamDesc[] = {
    P(C('c', 'o', 'n', 't'), "m_context", kZUVPlugInVarUser, 8, kIn, "OpenGL context"), ZUVPLUGIN_PARAMS_END};
// The value is a filler; the free selector does not read its parameters.
ZUVPlugInParamDesc iotext_SG_Free_ParamDesc[] = {P(C('p', 'a', 'd', ' '), "m_pad", kZUVPlugInVarInt32, 4, kIn, "pad"),
                                                 ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_SG_Render_ParamDesc[] = {
    P(C('a', 'v', 't', 'o'), "m_avoidTextOffset", kZUVPlugInVarInt32, 4, kIn, "flag to avoid text offset"),
    ZUVPLUGIN_PARAMS_END};
// Order and sizes have to agree with TextUpdateParams, which updateText reads as one struct: an
// 8-byte text pointer followed by two 4-byte integers.
ZUVPlugInParamDesc iotext_TXT_update_ParamDesc[] = {
    P(C('t', 'e', 'x', 't'), "m_text", kZUVPlugInVarString, 8, kIn, "text"),
    P(C('w', 'i', 'd', 't'), "m_width", kZUVPlugInVarInt32, 4, kIn, "textbox width"),
    P(C('h', 'i', 'g', 'h'), "m_height", kZUVPlugInVarInt32, 4, kIn, "textbox height"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_Panel_ParamDesc[] = {
    P(C('s', 'h', 'o', 'w'), "m_showpanel", kZUVPlugInVarInt32, 4, kIn, "show"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_Fontsize_ParamDesc[] = {
    P(C('s', 'i', 'z', 'e'), "m_size", kZUVPlugInVarInt32, 4, kIn, "font size"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_Color_ParamDesc[] = {
    P(C('r', 'e', 'd', ' '), "m_red", kZUVPlugInVarFloat, 4, kIn, "red"),
    P(C('g', 'r', 'e', 'e'), "m_green", kZUVPlugInVarFloat, 4, kIn, "green"),
    P(C('b', 'l', 'u', 'e'), "m_blue", kZUVPlugInVarFloat, 4, kIn, "blue"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_Alpha_ParamDesc[] = {
    P(C('a', 'l', 'p', 'h'), "m_alpha", kZUVPlugInVarFloat, 4, kIn, "alpha"), ZUVPLUGIN_PARAMS_END};
// The name goes both ways: the host passes the font it wants and finds the PostScript name in the
// same field afterwards, if the reply could be copied.
ZUVPlugInParamDesc iotext_TXT_Font_ParamDesc[] = {
    P(C('f', 'o', 'n', 't'), "m_font", kZUVPlugInVarString, 8, kInOut, "font name"),
    P(C('f', 'n', 't', 'o'), "m_font_ok", kZUVPlugInVarInt32, 4, kOut, "flag if font was found"),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_Position_ParamDesc[] = {
    P(C('p', 'o', 's', 'x'), "m_posx", kZUVPlugInVarInt32, 4, kIn, "position x"),
    P(C('p', 'o', 's', 'y'), "m_posy", kZUVPlugInVarInt32, 4, kIn, "position y"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TEXT_Alignment_ParamDesc[] = {
    P(C('a', 'l', 'i', 'n'), "m_align", kZUVPlugInVarInt32, 4, kIn, "text alignment"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_Style_ParamDesc[] = {
    P(C('s', 't', 'y', 'l'), "m_style", kZUVPlugInVarInt32, 4, kIn, "fonststyle"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_Quality_ParamDesc[] = {
    P(C('q', 'u', 'a', 'n'), "m_antialias", kZUVPlugInVarInt32, 4, kIn, "antialias"),
    P(C('q', 'u', 's', 'm'), "m_smooth", kZUVPlugInVarInt32, 4, kIn, "fontsmooth"),
    P(C('q', 'u', 's', 'u'), "m_subpixel", kZUVPlugInVarInt32, 4, kIn, "font subpixel"),
    P(C('q', 'u', 'q', 'u'), "m_quantize", kZUVPlugInVarInt32, 4, kIn, "subpixel quantize"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_ShadowShow_ParamDesc[] = {
    P(C('s', 'h', 's', 'h'), "m_showshadow", kZUVPlugInVarInt32, 4, kIn, "showshadow"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_ShadowBlur_ParamDesc[] = {
    P(C('s', 'h', 's', 'h'), "m_blur", kZUVPlugInVarFloat, 4, kIn, "shadowblur"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_ShadowPosx_ParamDesc[] = {
    P(C('s', 'h', 's', 'h'), "m_posx", kZUVPlugInVarFloat, 4, kIn, "shadowposx"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_ShadowPosy_ParamDesc[] = {
    P(C('s', 'h', 's', 'h'), "m_posy", kZUVPlugInVarFloat, 4, kIn, "shadowposy"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_ShadowPos_ParamDesc[] = {
    P(C('s', 'h', 's', 'h'), "m_posx", kZUVPlugInVarFloat, 4, kIn, "shadow pos x"),
    P(C('s', 'h', 's', 'h'), "m_posy", kZUVPlugInVarFloat, 4, kIn, "shadow pos y"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_ShadowColor_ParamDesc[] = {
    P(C('r', 'e', 'd', ' '), "m_red", kZUVPlugInVarFloat, 4, kIn, "red"),
    P(C('g', 'r', 'e', 'e'), "m_green", kZUVPlugInVarFloat, 4, kIn, "green"),
    P(C('b', 'l', 'u', 'e'), "m_blue", kZUVPlugInVarFloat, 4, kIn, "blue"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TXT_ShadowAlpha_ParamDesc[] = {
    P(C('a', 'l', 'p', 'h'), "m_alpha", kZUVPlugInVarFloat, 4, kIn, "alpha"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_TEXT_SizeWithHeight_ParamDesc[] = {
    P(C('t', 'a', 'h', 'e'), "m_height", kZUVPlugInVarFloat, 4, kIn, "height"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_getTextureData_Desc[] = {
    P(C('t', 'e', 'x', 'i'), "m_tex_id", kZUVPlugInVarInt32, 4, kOut, "texture id"),
    P(C('t', 'e', 'x', 'w'), "m_tex_w", kZUVPlugInVarInt32, 4, kOut, "texture width"),
    P(C('t', 'e', 'x', 'h'), "m_tex_h", kZUVPlugInVarInt32, 4, kOut, "texture height"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc iotext_getTextBoundariesDesc[] = {
    P(C('t', 'x', 't', 'w'), "m_width", kZUVPlugInVarInt32, 4, kOut, "text width"),
    P(C('t', 'x', 't', 'h'), "m_height", kZUVPlugInVarInt32, 4, kOut, "text height"), ZUVPLUGIN_PARAMS_END};
// Set to 1 when a rebuild was pending at the time of the call, and to 0 when the textures were
// left alone.
ZUVPlugInParamDesc iotext_textureUpdate_Desc[] = {
    P(C('b', 'u', 'p', 'd'), "m_update", kZUVPlugInVarInt32, 4, kOut, "flag if we did update"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVTextSetLineMultipleParamDesc[] = {
    P(C('t', 'a', 'h', 'e'), "m_lineMultiple", kZUVPlugInVarFloat, 4, kIn, "line multiple for paragraphs"),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVTextSetLetterSpacingParamDesc[] = {
    P(C('l', 'e', 's', 'p'), "m_letterSpacing", kZUVPlugInVarFloat, 4, kIn, "letter spacing"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVTextSetUnderlineStyleParamDesc[] = {
    P(C('u', 'n', 's', 't'), "m_underlineStyle", kZUVPlugInVarInt32, 4, kIn, "underline style"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVTextSetTextIndentParamDesc[] = {
    P(C('i', 'n', 'd', 't'), "m_textIndent", kZUVPlugInVarFloat, 4, kIn, "text indentation"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVTextSetLineHeightParamDesc[] = {
    P(C('i', 'n', 'd', 't'), "m_lineHeight", kZUVPlugInVarFloat, 4, kIn, "lineheight"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVTextTestFontParamDesc[] = {
    P(C('f', 'o', 'n', 't'), "m_font", kZUVPlugInVarString, 8, kIn, "font name"), ZUVPLUGIN_PARAMS_END};
// The first two strings are inputs and must both be valid UTF-8; the third is filled in by
// getFontName on success.
ZUVPlugInParamDesc ZUVTextGetNameForFontWithStyleParamDesc[] = {
    P(C('f', 'o', 'n', 't'), "m_font", kZUVPlugInVarString, 8, kIn, "font name"),
    P(C('f', 'o', 'n', 't'), "m_stlye", kZUVPlugInVarString, 8, kIn, "style"),
    P(C('f', 'o', 'n', 't'), "m_fontname", kZUVPlugInVarString, 8, kWritten, "font name"), ZUVPLUGIN_PARAMS_END};

// Gives the size of the locals, so the instance memory matches the struct that localsOf casts to.
// Fields added to the struct are picked up through sizeof.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, C('S', 'C', 'G', 'R'), C('C', 'G', 'T', 'X'), 0, 4, sizeof(TextTextureLocals), {0},
    "TextTexture", "iotext PlugIn description", nullptr,
};

// Ties each selector of the bundle to its name, parameter table and parameter type. A new selector
// needs a row here and a case in answer; with the row alone, the call would answer success and do
// nothing.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kTextSGInit, "sgInit", iotext_SG_Init_ParamDesc, TextSGInitParams, "init"),
    ZUVPLUGIN_ROW(kTextSGFree, "sgFree", iotext_SG_Free_ParamDesc, int32_t, "free"),
    ZUVPLUGIN_ROW(kTextSGRender, "sgRender", iotext_SG_Render_ParamDesc, int32_t, "render"),
    ZUVPLUGIN_ROW(kTextUpdate, "textUpdate", iotext_TXT_update_ParamDesc, TextUpdateParams, "textupdate"),
    ZUVPLUGIN_ROW(kTextShowPanel, "showPanel", iotext_TXT_Panel_ParamDesc, int32_t, "panelupdate"),
    ZUVPLUGIN_ROW(kTextSetSize, "setSize", iotext_TXT_Fontsize_ParamDesc, int32_t, "fontsize"),
    ZUVPLUGIN_ROW(kTextSetColor, "setColor", iotext_TXT_Color_ParamDesc, TextColorParams, "font color"),
    ZUVPLUGIN_ROW(kTextSetAlpha, "setAlpha", iotext_TXT_Alpha_ParamDesc, float, "font transparency"),
    ZUVPLUGIN_ROW(kTextSetFont, "setFont", iotext_TXT_Font_ParamDesc, TextSetFontParams, "font"),
    ZUVPLUGIN_ROW(kTextSetPosition, "setPosition", iotext_TXT_Position_ParamDesc, TextPositionParams,
                  "textposition"),
    ZUVPLUGIN_ROW(kTextSetAlignment, "setAlignment", iotext_TEXT_Alignment_ParamDesc, int32_t,
                  "textalignment"),
    ZUVPLUGIN_ROW(kTextSetStyle, "setStyle", iotext_TXT_Style_ParamDesc, int32_t, "textstyle"),
    ZUVPLUGIN_ROW(kTextSetQuality, "setQuality", iotext_TXT_Quality_ParamDesc, TextQualityParams,
                  "textquality"),
    ZUVPLUGIN_ROW(kTextSetShadow, "setShadow", iotext_TXT_ShadowShow_ParamDesc, int32_t, "show shadow"),
    ZUVPLUGIN_ROW(kTextSetShadowBlur, "setShadowBlur", iotext_TXT_ShadowBlur_ParamDesc, float, "shadow blur"),
    ZUVPLUGIN_ROW(kTextSetShadowPosx, "setShadowPosx", iotext_TXT_ShadowPosx_ParamDesc, float,
                  "shadow position x"),
    ZUVPLUGIN_ROW(kTextSetShadowPosy, "setShadowPosy", iotext_TXT_ShadowPosy_ParamDesc, float,
                  "shadow position y"),
    ZUVPLUGIN_ROW(kTextSetShadowPos, "setShadowPos", iotext_TXT_ShadowPos_ParamDesc, TextShadowPositionParams,
                  "shadow position"),
    ZUVPLUGIN_ROW(kTextSetShadowColor, "setShadowColor", iotext_TXT_ShadowColor_ParamDesc, TextColorParams,
                  "shadow color"),
    ZUVPLUGIN_ROW(kTextSetShadowAlpha, "setShadowAlpha", iotext_TXT_ShadowAlpha_ParamDesc, float,
                  "shadow alpha"),
    ZUVPLUGIN_ROW(kTextSetSizeWithHeight, "setSizeWithHeight", iotext_TEXT_SizeWithHeight_ParamDesc, float,
                  "find font size with height"),
    ZUVPLUGIN_ROW(kTextGetTextureData, "getTextureData", iotext_getTextureData_Desc, TextTextureDataParams,
                  "get texture id, width and height"),
    ZUVPLUGIN_ROW(kTextGetTextBoundaries, "getTextBoundaries", iotext_getTextBoundariesDesc,
                  TextBoundariesParams, "get suggested text boundaries"),
    ZUVPLUGIN_ROW(kTextTextureUpdate, "update", iotext_textureUpdate_Desc, int32_t, "update texture"),
    ZUVPLUGIN_ROW(kTextSetLineMultiple, "setLineMultiple", ZUVTextSetLineMultipleParamDesc, float,
                  "set line multiple"),
    ZUVPLUGIN_ROW(kTextSetLetterSpacing, "setLetterSpacing", ZUVTextSetLetterSpacingParamDesc, float,
                  "set letter spacing"),
    ZUVPLUGIN_ROW(kTextSetUnderlineStyle, "setUnderlineStyle", ZUVTextSetUnderlineStyleParamDesc, int32_t,
                  "set underline style"),
    ZUVPLUGIN_ROW(kTextSetTextIndent, "setTextIndent", ZUVTextSetTextIndentParamDesc, float,
                  "set text indentation"),
    ZUVPLUGIN_ROW(kTextSetLineHeight, "setLineHeight", ZUVTextSetLineHeightParamDesc, float,
                  "set text line height"),
    ZUVPLUGIN_ROW(kTextTestFont, "testFont", ZUVTextTestFontParamDesc, TextTestFontParams, "test font"),
    ZUVPLUGIN_ROW(kTextGetFontName, "getFontname", ZUVTextGetNameForFontWithStyleParamDesc,
                  TextGetFontNameParams, "get font name for font with style"),
    ZUVPLUGIN_SELECTORS_END,
};

// Entry point for the host's calls. It passes on the route table for the standard selectors and
// answerOwn for the bundle's own.
ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, answerOwn, entry, selector, params);
}

} // extern "C"
