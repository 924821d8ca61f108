// The canvas's drawing of a composition's components, without the toolkit:
// each component through its own renderer for the context, in ascending
// z-level, then the selection overlays, into a framebuffer of the context's
// own of the picture's size. The canvas's components layer shows what this
// draws; a test or a tool that wants the canvas's picture calls it the same way.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/base/ZUVValue.h"
#include "platform/gl/ZUVGLContext.h"

#include <cstdint>
#include <vector>

class Composition;

namespace ivrent {

// What the picture shows of the drawing space: its centre shows the
// drawing-space point (centreX, centreY), zoom pixels to a drawing-space pixel.
struct CanvasPicture {
    int width = 0, height = 0;
    float zoom = 1;
    float centreX = 0, centreY = 0;
};

// The picture at the composition time with the render arguments: width x
// height premultiplied RGBA pixels, the top row first; empty when the context
// cannot draw a picture of that size. Locks the context.
ZUV_EXPORT std::vector<uint8_t> drawComponents(Composition &composition, zuv::GLContext &context,
                                               const CanvasPicture &picture, double time,
                                               const zuv::Value &arguments);

} // namespace ivrent
