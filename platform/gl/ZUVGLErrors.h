// Reports of OpenGL errors, missing uniforms and shader logs on standard
// error, with the source file and line of the caller. Each takes the context
// the calls go to, which the caller has locked.
#pragma once

#include "platform/gl/ZUVGLContext.h"

#include <GL/gl.h>

ZUV_EXTERN_C_BEGIN

// Reads the error state until it is clear; prints the errors found. Answers 1 when there was one.
ZUV_EXPORT int printOGLError(zuv::GLContext *context, const char *file, int line);
// The uniform's location; -1 is reported.
ZUV_EXPORT GLint getUniLoc(zuv::GLContext *context, GLuint program, const GLchar *name, const char *file, int line);
// Prints the info log of a shader or program object when it is not empty.
ZUV_EXPORT void printInfoLog(zuv::GLContext *context, GLuint object, const char *file, int line);

ZUV_EXTERN_C_END
