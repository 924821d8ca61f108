// Drawing a clip's video texture as one quad: the engine's direct video
// drawing and the video compositions ("Render Quicktime", "Render Scaled")
// place the texture the frame's render attributes name, convert it through
// the video renderer and blend it over what is drawn.
#pragma once

#include "platform/gl/videorenderer/ZUVCendroVideoRenderer.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <cstdint>

// What the render attributes say of the clip's texture ("texture",
// "textureTarget", "textureWidth", "textureHeight", "textureFormat",
// "opacity", "alpha", "invertFields", "textureOffset"); absent keys read as 0,
// "opacity" and "alpha" as 1.
struct ZUV_EXPORT ZUVVideoTexture {
    uint32_t texture = 0;
    uint32_t target = 0;
    int32_t width = 0, height = 0;
    int32_t format = 0;
    double opacity = 1, alpha = 1;
    bool invertFields = false;
    double textureOffset = 0;

    static ZUVVideoTexture fromAttributes(const zuv::Value &attributes);
    bool drawable() const { return texture != 0 && target != 0; }
};

// Where a clip of width x height (coordinate units) is drawn, centred: one
// row lower for inverted fields, "textureOffset" rows shorter at each end.
struct ZUVVideoQuadPlacement {
    double halfWidth = 0, centreY = 0, halfHeight = 0;
    static ZUVVideoQuadPlacement forTexture(const ZUVVideoTexture &texture, double width, double height,
                                            double glCoordPerYPixel) {
        const double y0 = texture.invertFields ? glCoordPerYPixel : 0;
        return {0.5 * width, y0, 0.5 * height - texture.textureOffset * glCoordPerYPixel};
    }
    // True when, on a target of unitsWide x unitsHigh coordinate units and
    // pixelsWide x pixelsHigh pixels, the quad puts each of the texture's
    // pixels on one target pixel (the whole target, moved by whole rows).
    bool pixelForPixel(const ZUVVideoTexture &texture, double unitsWide, double unitsHigh, int32_t pixelsWide,
                       int32_t pixelsHigh) const;
};

// The video renderer's mode for a texture drawn in a field: 0 unless scaled;
// scaled, 2 (picture from the even rows) when the fields are inverted or the
// field is not field 1, else 1.
ZUV_EXPORT int ZUVVideoRenderMode(bool scaled, bool invertFields, int32_t field);
// That mode, or ZUVCendroVideoRenderer::kModePixelForPixel for an unscaled
// texture placed pixel for pixel on the target (see pixelForPixel).
ZUV_EXPORT int ZUVVideoRenderModeForPlacement(int mode, const ZUVVideoTexture &texture,
                                              const ZUVVideoQuadPlacement &at, double unitsWide, double unitsHigh,
                                              int32_t pixelsWide, int32_t pixelsHigh);

// Draws the texture at the placement (texture row 0 at the top),
// coloured (opacity, opacity, opacity, alpha) and blended source-alpha over
// one-minus-source-alpha (a converted '2vuy' picture at alpha 1 replaces what
// is below: it is drawn without blending), through the renderer (may be null:
// no conversion) in the given mode. The GL state it changes is restored by the caller's
// state push and pop; the texture target is left disabled and unbound.
ZUV_EXPORT void ZUVDrawVideoTexture(const ZUVVideoTexture &texture, const zuv::Value &attributes,
                                    ZUVCendroVideoRenderer *renderer, int mode, const ZUVVideoQuadPlacement &at);
