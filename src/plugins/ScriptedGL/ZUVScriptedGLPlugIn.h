// ScriptedGL: the plug-in that gives a script instance its OpenGL, GLU and
// GLUT functions on one OpenGL context ('ogsi'), with the client-array caches
// that the pointer functions fill.
#pragma once

#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/interfaces/ZUVScriptedGL.h"
#include "plugins/ScriptedGL/xglContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct JSContext;
struct xglAtlasPixels;
struct xglSprite;
struct xglTextureFont;
namespace JS {
class Value;
}

namespace zuv {
class GLContext;
}

// One client-array cache: a block of the instance's managed memory (null
// exactly when capacity is 0).
struct ZUVScriptedGLCache {
    void *buffer;
    uint32_t capacity;
};
static_assert(sizeof(ZUVScriptedGLCache) == 16 && offsetof(ZUVScriptedGLCache, capacity) == 8);

namespace zuv::scriptedgl {
struct ScriptedGLState;
}

// The instance's locals block, zero-filled by the engine. The last word (the
// platform's reserved one) holds the instance's resolved entry points.
struct ZUVScriptedGLLocals {
    zuv::GLContext *context;
    ZUVScriptedGLCache vertexCache;
    ZUVScriptedGLCache normalCache;
    ZUVScriptedGLCache colorCache;
    ZUVScriptedGLCache texCoordCache;
    zuv::scriptedgl::ScriptedGLState *state;
};
static_assert(sizeof(ZUVScriptedGLLocals) == 80 && offsetof(ZUVScriptedGLLocals, vertexCache) == 8 &&
              offsetof(ZUVScriptedGLLocals, texCoordCache) == 56 && offsetof(ZUVScriptedGLLocals, state) == 72);

// The 'ogsi' parameters after the block's header.
#pragma pack(push, 1)
struct ZUVScriptedGLInitParams {
    ZUVPlugInEntry *m_javaScriptPlugin;
    zuv::GLContext *m_openGLContext;
};
#pragma pack(pop)
static_assert(sizeof(ZUVScriptedGLInitParams) == 16);
static_assert(offsetof(ZUVScriptedGLSetupParams, m_scriptInstance) == ZUVPLUGIN_PARAMS_HEADER_SIZE);

// A script function the plug-in defines: its name and native.
typedef bool (*ZUVScriptedGLNative)(JSContext *context, unsigned argc, JS::Value *vp);
struct ZUVScriptedGLFunction {
    const char *name;
    ZUVScriptedGLNative native;
    const char *needs; // "GL_VERSION_x_y", an extension, or "-" for one this OpenGL never has
};

ZUV_EXTERN_C_BEGIN

// The generated list (in the build's generated sources) and its length.
extern const ZUVScriptedGLFunction zuvScriptedGL_generatedFunctions[];
extern const uint32_t zuvScriptedGL_generatedCount;

ZUVErr zuvScriptedGL_init(ZUVPlugInEntry *instance, const ZUVScriptedGLInitParams *parameters);
ZUVErr zuvScriptedGL_free(ZUVPlugInEntry *instance);
zuv::GLContext *zuvScriptedGL_getCGLContext(JSContext *scriptContext);
ZUVPlugInEntry *zuvScriptedGL_getPlugInInstance(JSContext *scriptContext);

ZUVErr zuvScriptedGL_reallocateDataCache(ZUVPlugInEntry *instance, uint32_t bytes, ZUVScriptedGLCache *cache);
ZUVErr zuvScriptedGL_reallocateVertexCache(ZUVPlugInEntry *instance, int32_t components, uint32_t type,
                                           uint32_t count, ZUVScriptedGLCache **out);
ZUVErr zuvScriptedGL_reallocateNormalCache(ZUVPlugInEntry *instance, uint32_t type, uint32_t count,
                                           ZUVScriptedGLCache **out);
ZUVErr zuvScriptedGL_reallocateColorCache(ZUVPlugInEntry *instance, int32_t components, uint32_t type,
                                          uint32_t count, ZUVScriptedGLCache **out);
ZUVErr zuvScriptedGL_reallocateTexCoordCache(ZUVPlugInEntry *instance, int32_t components, uint32_t type,
                                             uint32_t count, ZUVScriptedGLCache **out);

__attribute__((visibility("default"))) ZUVErr zuvScriptedGL_logError(ZUVPlugInEntry *instance, uint32_t error,
                                                                     const char *where, int32_t line);
ZUVErr zuvScriptedGLPrv_logError(ZUVPlugInEntry *instance, GLuint shaderObject, const char *source);

// The registrations, each stopping at the first negative result.
ZUVErr zuvScriptedGL_native_generated_init(const ZUVScriptedGLInitParams *parameters);
ZUVErr zuvScriptedGL_native_manual_init(const ZUVScriptedGLInitParams *parameters);
ZUVErr zuvScriptedGL_native_jsgl_init(const ZUVScriptedGLInitParams *parameters);
ZUVErr zuvScriptedGL_native_glu_init(const ZUVScriptedGLInitParams *parameters);
ZUVErr zuvScriptedGL_native_glut_init(const ZUVScriptedGLInitParams *parameters);

ZUV_EXTERN_C_END

namespace zuv::scriptedgl {

// The entry points of one instance, resolved once at 'ogsi' for its context;
// null where this OpenGL lacks the function.
struct ScriptedGLState {
    std::vector<void *> generated;
    decltype(&::glAreTexturesResident) areTexturesResident = nullptr;
    decltype(&::glBitmap) bitmap = nullptr;
    decltype(&::glClipPlane) clipPlane = nullptr;
    decltype(&::glColorPointer) colorPointer = nullptr;
    decltype(&::glFogfv) fogfv = nullptr;
    decltype(&::glFogiv) fogiv = nullptr;
    decltype(&::glGetDoublev) getDoublev = nullptr;
    decltype(&::glGetFloatv) getFloatv = nullptr;
    decltype(&::glGetIntegerv) getIntegerv = nullptr;
    decltype(&::glNormalPointer) normalPointer = nullptr;
    decltype(&::glShaderSource) shaderSource = nullptr;
    decltype(&::glTexCoordPointer) texCoordPointer = nullptr;
    decltype(&::glVertexPointer) vertexPointer = nullptr;
    decltype(&::glTexImage2D) texImage2D = nullptr;
    decltype(&::glMap2d) map2d = nullptr;
    // used by the helpers, the shader log and the teardown
    decltype(&::glGetError) getError = nullptr;
    decltype(&::glGetShaderiv) getShaderiv = nullptr;
    decltype(&::glGetShaderInfoLog) getShaderInfoLog = nullptr;
    decltype(&::glFrustum) frustum = nullptr;
    decltype(&::glMultMatrixf) multMatrixf = nullptr;
    decltype(&::glTranslatef) translatef = nullptr;
    decltype(&::glBegin) begin = nullptr;
    decltype(&::glEnd) end = nullptr;
    decltype(&::glNormal3fv) normal3fv = nullptr;
    decltype(&::glVertex3fv) vertex3fv = nullptr;
    decltype(&::glDisableClientState) disableClientState = nullptr;
    decltype(&::glSelectBuffer) selectBuffer = nullptr;
    decltype(&::glRenderMode) renderMode = nullptr;
    decltype(&::glGetIntegerv) integerv = nullptr;
    // used to check the enabled client arrays before a draw reads them
    decltype(&::glIsEnabled) isEnabled = nullptr;
    decltype(&::glGetPointerv) getPointerv = nullptr;
    decltype(&::glClientActiveTexture) clientActiveTexture = nullptr;
    decltype(&::glGetVertexAttribiv) getVertexAttribiv = nullptr;
    decltype(&::glGetVertexAttribPointerv) getVertexAttribPointerv = nullptr;
    decltype(&::glBindBuffer) bindBuffer = nullptr;
    decltype(&::glGetBufferParameteriv) getBufferParameteriv = nullptr;
    // What the pointer functions last gave OpenGL, by cache (vertex, normal,
    // colour, texture coordinates): the block and the bytes the script filled.
    struct ClientBlock {
        const void *data = nullptr;
        uint64_t bytes = 0;
    };
    ClientBlock clientBlocks[4];
    // Between glBegin and glEnd OpenGL answers no queries: glBegin notes how
    // many elements every enabled array holds (and the array with fewest),
    // and glArrayElement keeps to that.
    bool insidePrimitive = false;
    uint64_t primitiveElements = 0;
    const char *primitiveShortest = "vertex";
    // glSelectBuffer's buffer: OpenGL writes it until the next glSelectBuffer or 'tpfi'.
    std::vector<GLuint> selection;

    // The texture, font and sprite helpers' entry points.
    xglContext helpers;
    // What the helpers gave the script, by the private pointer of its object;
    // what the script drops without its free call goes with the instance.
    std::unordered_map<const xglAtlasPixels *, std::shared_ptr<xglAtlasPixels>> images;
    std::unordered_set<xglSprite *> sprites;
    // Fonts by handle - 1; a released font leaves its entry empty for good,
    // so an old handle names nothing.
    std::vector<xglTextureFont *> fonts;
    // jsgl_lockContext calls the script has not yet matched with jsgl_unlockContext.
    int scriptLocks = 0;
};

// Releases the helpers' images, sprites and fonts; the context is locked.
void releaseHelperObjects(ScriptedGLState *state);

using ScriptedGLLocals = ZUVScriptedGLLocals;

// Defines the functions of a list on the script instance, stopping at the first negative result.
ZUVErr defineFunctions(ZUVPlugInEntry *script, const ZUVScriptedGLFunction *functions, size_t count);

} // namespace zuv::scriptedgl
