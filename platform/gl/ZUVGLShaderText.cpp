/*
 * Keeps GLSL texts as constant strings and turns a vertex and a fragment text into a linked
 * program. Linking is tried only when both shaders compiled, and messages from a failed step are
 * added to the caller's log.
 */
#include "platform/gl/ZUVGLShaderText.h"

#include <GL/glext.h>

namespace zuv {

// GLSL wants #version ahead of all other code, so this goes before pieces that carry none, such as
// kGLSLFieldRowsFunction.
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

GLuint buildGLSLProgram(const std::string &vertex, const std::string &fragment, std::string *log) {
    auto compile = [&](GLenum type, const std::string &text) -> GLuint {
        GLuint shader = glCreateShader(type);
        const GLchar *source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            GLchar text[2000] = {};
            glGetShaderInfoLog(shader, sizeof text, nullptr, text);
            // Appended, not assigned: what the caller already has in the log stays.
            if (log) *log += text;
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    // The fragment text is compiled even when the vertex text failed, so one call can log the
    // errors of both.
    GLuint v = compile(GL_VERTEX_SHADER, vertex), f = compile(GL_FRAGMENT_SHADER, fragment);
    GLuint program = 0;
    if (v && f) {
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            GLchar text[2000] = {};
            glGetProgramInfoLog(program, sizeof text, nullptr, text);
            if (log) *log += text;
            glDeleteProgram(program);
            program = 0;
        }
    }
    // A shader still attached to the program is only marked here; GL frees it when the program is
    // deleted.
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return program;
}

} // namespace zuv
