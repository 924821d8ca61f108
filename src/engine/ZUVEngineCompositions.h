// The composition the engine ships as an application resource that the
// composition runtime does not draw yet: a composition file whose top-level
// "ZUVRenderer" names its renderer, and whose root patch publishes the
// renderer's inputs.
//
//   "GraphicMovie"      the movie of the input "Movie_Path" at the composition's
//                       time, full frame, blended with its alpha.
//
// The engine's other compositions ("Render Quicktime", "Render Scaled",
// "Image") are ordinary composition files of the runtime, built from the
// suite's patches. The renderer draws in composition units (x from -1 to +1,
// y from -h to +h, h being the viewport's height over its width) scaled into
// the caller's projection, and leaves the GL state as it found it. Any other
// composition file is drawn by the composition runtime, whose provider comes
// after this one.
#pragma once

#include "ZUVCompositionRenderer.h"
#include "zuv_export.h"

namespace ZUVEngineCompositions {

// The key of a resource file that names its renderer.
inline constexpr const char *kRendererKey = "ZUVRenderer";

// Registers the provider, then the composition runtime's, with the
// composition renderer registry, once per process.
ZUV_EXPORT void registerRenderers();

// The renderer a composition file's dictionary names; null when it names none.
ZUV_EXPORT std::shared_ptr<zuv::CompositionRenderer> rendererForDictionary(const zuv::Value &composition,
                                                                           zuv::GLContext &context);

} // namespace ZUVEngineCompositions
