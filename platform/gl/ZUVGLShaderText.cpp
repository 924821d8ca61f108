#include "ZUVGLShaderText.h"

namespace zuv {

const char *const kGLSLVersionLine = "#version 150 compatibility\n";

const char *const kGLSLTexturedQuadVertexShader = R"(#version 150 compatibility
void main()
{
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_FrontColor = gl_Color;
}
)";

// The centre of row r gives ty = (r + 0.5) / 2.
const char *const kGLSLFieldRowsFunction = R"(
vec2 zuvFieldRows(float y, float H, float field_offset)
{
    float ty = y * H / 2.0;
    float tz = ty + 0.5;
    float y1 = (floor(ty) + field_offset) * 2.0 / H;
    float y2 = (floor(tz) + field_offset) * 2.0 / H;
    return vec2(y1, y2);
}
)";

} // namespace zuv
