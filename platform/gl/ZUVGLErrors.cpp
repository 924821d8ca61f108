/*
 * Drains OpenGL's error flags and prints missing uniforms and info logs. The context argument is
 * not read: the GL calls go to whatever context is current on the calling thread, so that must be
 * the one the caller means.
 */
#include "platform/gl/ZUVGLErrors.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>

extern "C" {

int printOGLError(zuv::GLContext *, const char *file, int line) {
    int found = 0;
    // One glGetError call returns and clears a single flag, and several may be pending.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        if (!found) std::fprintf(stderr, "OpenGL error in file '%s', line %d: ", file, line);
        found = 1;
        const GLubyte *text = gluErrorString(error);
        if (text) std::fprintf(stderr, "%s\n", reinterpret_cast<const char *>(text));
        else std::fprintf(stderr, "Unknown OpenGL error (%d)", int(error));
    }
    return found;
}

GLint getUniLoc(zuv::GLContext *context, GLuint program, const GLchar *name, const char *file, int line) {
    GLint location = glGetUniformLocation(program, name);
    // The location is also -1 for a declared uniform that the linker dropped as inactive.
    if (location == -1) std::fprintf(stderr, "No such uniform named \"%s\"\n", name);
    printOGLError(context, file, line);
    return location;
}

void printInfoLog(zuv::GLContext *, GLuint object, const char *file, int line) {
    GLchar log[1000];
    GLsizei length = 0;
    if (glIsShader(object)) glGetShaderInfoLog(object, sizeof log, &length, log);
    else glGetProgramInfoLog(object, sizeof log, &length, log);
    // length leaves out the terminating null, so an empty log prints nothing.
    if (length > 0)
        std::fprintf(stderr, "----Shader error log file'%s', line %d:\n%s----log end----\n", file, line, log);
}

} // extern "C"
