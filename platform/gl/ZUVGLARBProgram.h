// ARB assembly programs (GL_ARB_fragment_program). The desktop GL library
// exports only core functions, so their entry points are looked up once
// through EGL.
#pragma once

#include "platform/base/zuv_export.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace zuv {

struct GLARBProgramProcs {
    PFNGLGENPROGRAMSARBPROC genPrograms = nullptr;
    PFNGLBINDPROGRAMARBPROC bindProgram = nullptr;
    PFNGLPROGRAMSTRINGARBPROC programString = nullptr;
    PFNGLDELETEPROGRAMSARBPROC deletePrograms = nullptr;
    // True when every entry point was found.
    bool available() const { return genPrograms && bindProgram && programString && deletePrograms; }
};

// The entry points, looked up on first use.
ZUV_EXPORT const GLARBProgramProcs &glARBProgramProcs();

} // namespace zuv
