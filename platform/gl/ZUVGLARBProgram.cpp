/*
 * Looks up the ARB program entry points on the first call and hands out the same table afterwards.
 */
#include "platform/gl/ZUVGLARBProgram.h"

#include <EGL/egl.h>

#include <type_traits>

namespace zuv {

const GLARBProgramProcs &glARBProgramProcs() {
    static const GLARBProgramProcs procs = [] {
        GLARBProgramProcs p;
        // The cast follows the slot's type, so nothing checks that a name belongs to its slot.
        auto look = [](auto &slot, const char *name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(eglGetProcAddress(name));
        };
        look(p.genPrograms, "glGenProgramsARB");
        look(p.bindProgram, "glBindProgramARB");
        look(p.programString, "glProgramStringARB");
        look(p.deletePrograms, "glDeleteProgramsARB");
        return p;
    }();
    return procs;
}

} // namespace zuv
