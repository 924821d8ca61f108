// ZUVQCRenderer: the engine's way to a composition renderer for a file. The
// renderer is made by the composition runtime's registry while the render
// context's OpenGL context is locked, so that whatever it sets up in GL lands
// on that context whichever thread asks.
#pragma once

#include "platform/composition/ZUVCompositionRenderer.h"
#include "platform/gl/ZUVGLContext.h"

#include <memory>
#include <string>

class ZUV_EXPORT ZUVQCRenderer {
  public:
    // Null when no registered runtime renders the file.
    static std::shared_ptr<zuv::CompositionRenderer> create(zuv::GLContext &context, const std::string &path);
};
