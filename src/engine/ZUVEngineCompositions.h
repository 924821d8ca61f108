// The compositions the engine ships as application resources, drawn by plain
// OpenGL renderers until the composition runtime runs composition files: each
// resource is a composition file whose top-level "ZUVRenderer" names its
// renderer, and whose root patch publishes the renderer's inputs.
//
//   "Render Quicktime"  the clip texture the render attributes name ("texture",
//                       "textureTarget", "textureWidth", "textureHeight",
//                       "textureFormat", "opacity", "alpha", "invertFields",
//                       "textureOffset", "glCoordPerYPixel") as a centred quad
//                       of the inputs "width" x "height", through the video
//                       renderer.
//   "Render Scaled"     the same, the picture rebuilt from the field being drawn
//                       ("interlaceField" 1: the odd rows, else the even rows).
//   "Image"             the PNG or JPEG file of the input "Image_Location",
//                       full frame, blended with its alpha.
//   "GraphicMovie"      the movie of the input "Movie_Path" at the composition's
//                       time, full frame, blended with its alpha.
//
// The renderers draw in composition units (x from -1 to +1, y from -h to +h,
// h being the viewport's height over its width) scaled into the caller's
// projection, and leave the GL state as they found it. Any other composition
// file is drawn by the composition runtime, whose provider comes after this one.
#pragma once

#include "ZUVCompositionRenderer.h"
#include "zuv_export.h"

namespace ZUVEngineCompositions {

// The key of a resource file that names its renderer.
inline constexpr const char *kRendererKey = "ZUVRenderer";

// Registers the provider, then the composition runtime's, with the
// composition renderer registry, once per process.
ZUV_EXPORT void registerRenderers();

// The renderer a composition file's dictionary names; null when it names none of the four.
ZUV_EXPORT std::shared_ptr<zuv::CompositionRenderer> rendererForDictionary(const zuv::Value &composition,
                                                                           zuv::GLContext &context);

} // namespace ZUVEngineCompositions
