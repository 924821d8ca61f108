/*
 * Turns a frame's render attributes into a textured quad drawn with fixed-function GL. The
 * attributes are read into a ZUVVideoTexture, the mode is chosen from the scaling and field, then
 * switched to pixel for pixel if the placement allows it, and ZUVDrawVideoTexture draws with the
 * result. The renderer's calls before and after the quad must stay paired around it.
 */
#include "preview/ZUVVideoQuad.h"

#include "platform/gl/ZUVGL2vuy.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

ZUVVideoTexture ZUVVideoTexture::fromAttributes(const zuv::Value &attributes) {
    ZUVVideoTexture t;
    const auto integer = [&](const char *key) {
        const zuv::Value *v = attributes.find(key);
        return v ? v->toInteger() : 0;
    };
    const auto real = [&](const char *key, double fallback) {
        const zuv::Value *v = attributes.find(key);
        return v ? v->toReal(fallback) : fallback;
    };
    t.texture = uint32_t(integer("texture"));
    t.target = uint32_t(integer("textureTarget"));
    t.width = int32_t(integer("textureWidth"));
    t.height = int32_t(integer("textureHeight"));
    t.format = int32_t(integer("textureFormat"));
    t.opacity = real("opacity", 1);
    t.alpha = real("alpha", 1);
    const zuv::Value *invert = attributes.find("invertFields");
    t.invertFields = invert && invert->toBool();
    t.textureOffset = real("textureOffset", 0);
    return t;
}

int ZUVVideoRenderMode(bool scaled, bool invertFields, int32_t field) {
    if (!scaled) return 0;
    return invertFields || field != 1 ? 2 : 1;
}

bool ZUVVideoQuadPlacement::pixelForPixel(const ZUVVideoTexture &texture, double unitsWide, double unitsHigh,
                                          int32_t pixelsWide, int32_t pixelsHigh) const {
    // Turns away empty targets before the divisions below.
    if (pixelsWide <= 0 || pixelsHigh <= 0 || texture.width != pixelsWide || texture.height != pixelsHigh) return false;
    // Within a thousandth of a pixel.
    const double unitX = unitsWide / pixelsWide, unitY = unitsHigh / pixelsHigh, tolerance = 1e-3;
    // The centre in target rows. On a target 2 units high with 1080 rows, a centre of 2/1080 is
    // row 1 and passes; half of that is row 0.5, which would fall between rows, and fails.
    const double rows = centreY / unitY;
    return std::abs(2 * halfWidth - unitsWide) < tolerance * unitX &&
           std::abs(2 * halfHeight - unitsHigh) < tolerance * unitY && std::abs(rows - std::round(rows)) < tolerance;
}

int ZUVVideoRenderModeForPlacement(int mode, const ZUVVideoTexture &texture, const ZUVVideoQuadPlacement &at,
                                   double unitsWide, double unitsHigh, int32_t pixelsWide, int32_t pixelsHigh) {
    // Only mode 0 is ever replaced; a scaled picture keeps its field mode even if its size happens
    // to match the target.
    if (mode == 0 && at.pixelForPixel(texture, unitsWide, unitsHigh, pixelsWide, pixelsHigh))
        return ZUVCendroVideoRenderer::kModePixelForPixel;
    return mode;
}

void ZUVDrawVideoTexture(const ZUVVideoTexture &t, const zuv::Value &attributes, ZUVCendroVideoRenderer *renderer,
                         int mode, const ZUVVideoQuadPlacement &at) {
    const double hw = at.halfWidth, y0 = at.centreY, hh = at.halfHeight;
    const GLenum target = t.target;
    // With both targets enabled, fixed-function GL samples the rectangle texture, so the one not
    // in use has to be switched off.
    glDisable(target == GL_TEXTURE_2D ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D);
    glEnable(target);
    glBindTexture(target, t.texture);
    glColor4d(t.opacity, t.opacity, t.opacity, t.alpha);
    // A converted 4:2:2 picture at full alpha covers what lies below: blending
    // would give the same pixels, and without it the renderer can skip what
    // the picture hides.
    const bool opaque = renderer && unsigned(t.format) == zuv::kGLTextureFormat2vuy && t.alpha >= 1.0;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Blending is set explicitly both ways, so the result does not depend on what the previous
    // drawing left enabled.
    if (opaque) glDisable(GL_BLEND);
    else glEnable(GL_BLEND);
    if (renderer) {
        renderer->guessColorSpaceFromAttributes(attributes);
        renderer->beforeRenderWithMode(mode, t.height, t.format);
    }
    // 2D textures are addressed from 0 to 1, rectangle textures in texels: a 1920 x 1080 rectangle
    // uses W = 1920 and H = 1080.
    const bool normalised = target == GL_TEXTURE_2D;
    const double W = normalised ? 1.0 : double(t.width), H = normalised ? 1.0 : double(t.height);
    glBegin(GL_QUADS);
    // H goes with the lower edge, because texture row 0 is the top of the picture while GL's y
    // grows upwards.
    glTexCoord2d(0, H);
    glVertex2d(-hw, y0 - hh);
    glTexCoord2d(0, 0);
    glVertex2d(-hw, y0 + hh);
    glTexCoord2d(W, 0);
    glVertex2d(hw, y0 + hh);
    glTexCoord2d(W, H);
    glVertex2d(hw, y0 - hh);
    glEnd();
    glBindTexture(target, 0);
    glDisable(target);
    if (renderer) renderer->afterRender();
}
