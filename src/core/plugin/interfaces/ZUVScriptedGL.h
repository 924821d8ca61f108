// The plug-in that gives a script graphic's program its OpenGL bindings:
// created by name, then 'ogsi' with the script instance and the GL context
// it draws into; freed with the graphic.
#pragma once

#include "core/plugin/ZUVPlugInEngine.h"

namespace zuv {
class GLContext;
}

#define ZUVSCRIPTEDGL_PLUGIN_NAME "ScriptedGL"
enum : uint32_t { kZUVScriptedGLSetup = ZUV_FOURCC('o', 'g', 's', 'i') };
#pragma pack(push, 1)
struct ZUVScriptedGLSetupParams {
    uint32_t m_stamp;
    ZUVPlugInEntry *m_caller;
    ZUVPlugInEntry *m_scriptInstance;
    zuv::GLContext *m_context;
};
#pragma pack(pop)
static_assert(sizeof(ZUVScriptedGLSetupParams) == 28);
