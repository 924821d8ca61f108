// GLSL texts that more than one of the suite's shaders use (version 1.50,
// compatibility profile).
#pragma once

#include "platform/base/zuv_export.h"

#include <GL/gl.h>

#include <string>

namespace zuv {

// The first line of every shader of the suite.
ZUV_EXPORT extern const char *const kGLSLVersionLine;

// A vertex shader (version line included) for textured quads drawn with the
// fixed-function matrices: texture coordinate 0 through texture matrix 0,
// position through the model-view-projection matrix, the vertex colour passed on.
ZUV_EXPORT extern const char *const kGLSLTexturedQuadVertexShader;

// The function
//   vec2 zuvFieldRows(float y, float H, float field_offset)
// that rebuilds a picture from one field: for y, a fraction of the picture
// height H in rows, it answers the two coordinates (fractions again) whose
// samples are mixed half and half. With field_offset 0.25 an even row 2k
// takes row 2k twice and an odd row 2k + 1 the rows 2k and 2k + 2 (the even
// field); with 0.75 row 2k takes row 2k + 1 and row 2k + 1 the rows 2k + 1 and
// 2k + 3 (the odd field).
ZUV_EXPORT extern const char *const kGLSLFieldRowsFunction;

// A program from a vertex and a fragment shader text, on the current
// context; 0 (with the compiler's or linker's log appended) on failure.
ZUV_EXPORT GLuint buildGLSLProgram(const std::string &vertex, const std::string &fragment, std::string *log = nullptr);

} // namespace zuv
