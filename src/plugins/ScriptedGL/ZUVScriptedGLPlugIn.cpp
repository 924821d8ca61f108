// The "ScriptedGL" bundle: its description, selectors, 'ogsi', the caches and
// the error logs.
#include "plugins/ScriptedGL/ZUVScriptedGLPlugIn.h"

#include "platform/gl/ZUVGLContext.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <EGL/egl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace zuv::scriptedgl;

namespace {

// The keys under which zuvScriptedGL_init stores the context and this instance on the script
// instance. The two getters near the end of the C functions look them up again from a JSContext.
constexpr uint32_t kCGLContextKey = ZUV_FOURCC('c', 'g', 'l', 'c');
constexpr uint32_t kPlugInKey = ZUV_FOURCC('o', 'g', 'l', 'p');
// Gives each client array cache a block from the start; the caches grow from here and do not
// shrink before teardown.
constexpr uint32_t kInitialCacheBytes = 1024;

// The rows stand for the members of ZUVScriptedGLInitParams, which setUp reads back as one struct,
// so a change to either has to be made in both.
ZUVPlugInParamDesc initScriptParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'l', 'u', 'g'), "m_javaScriptPlugin", kZUVPlugInVarPlugIn, 8, 0,
                    "The JavaScript plugin instance to bridge to."),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'n', 't', 'x'), "m_openGLContext", kZUVPlugInVarPointer, 8, 0,
                    "The OpenGL Context object to use for all bridged functions."),
    ZUVPLUGIN_PARAMS_END};

ZUVScriptedGLLocals *localsOf(ZUVPlugInEntry *instance) {
    return zuv::plugin::localsOf<ZUVScriptedGLLocals>(instance);
}

// "GL_VERSION_x_y" against the context's version, anything else as an extension.
bool contextHas(const zuv::GLContext &context, const char *needs) {
    // A missing name or "-" marks a function that no context is taken to have.
    if (!needs || std::strcmp(needs, "-") == 0) return false;
    int major = 0, minor = 0;
    if (std::sscanf(needs, "GL_VERSION_%d_%d", &major, &minor) == 2) {
        int haveMajor = 0, haveMinor = 0;
        if (std::sscanf(context.version().c_str(), "%d.%d", &haveMajor, &haveMinor) != 2) return false;
        // The major number decides first: a 3.0 context has GL_VERSION_2_1 although its minor
        // number is lower. A version string that does not begin with two numbers counts as having
        // none.
        return haveMajor > major || (haveMajor == major && haveMinor >= minor);
    }
    return context.hasExtension(needs);
}

template <typename F> void resolve(F &out, const char *name) {
    // Leaves a null pointer when the name is not found, so users of an entry test it before the
    // call.
    out = reinterpret_cast<F>(eglGetProcAddress(name));
}

// Collects the entry points in one heap object, which zuvScriptedGL_free deletes. The generated
// functions go by their place in the table, the handwritten ones by named members, and the helper
// code gets an xglContext of its own.
ScriptedGLState *resolveState(const zuv::GLContext &context) {
    auto *state = new ScriptedGLState;
    // Starts with null in each place, so the functions that the context lacks keep their index
    // without having an entry.
    state->generated.resize(zuvScriptedGL_generatedCount, nullptr);
    for (uint32_t i = 0; i < zuvScriptedGL_generatedCount; ++i) {
        const ZUVScriptedGLFunction &f = zuvScriptedGL_generatedFunctions[i];
        // eglGetProcAddress may return an address even for a function that the context does not
        // support. The version or extension therefore has to be tested before the address is asked
        // for.
        if (contextHas(context, f.needs))
            state->generated[i] = reinterpret_cast<void *>(eglGetProcAddress(f.name));
    }
    resolve(state->areTexturesResident, "glAreTexturesResident");
    resolve(state->bitmap, "glBitmap");
    resolve(state->clipPlane, "glClipPlane");
    resolve(state->colorPointer, "glColorPointer");
    resolve(state->fogfv, "glFogfv");
    resolve(state->fogiv, "glFogiv");
    resolve(state->getDoublev, "glGetDoublev");
    resolve(state->getFloatv, "glGetFloatv");
    resolve(state->getIntegerv, "glGetIntegerv");
    resolve(state->normalPointer, "glNormalPointer");
    // All three shader entries stay null below 2.0. glShaderSource then answers unavailable, and
    // zuvScriptedGLPrv_logError stops after the plain OpenGL errors.
    if (contextHas(context, "GL_VERSION_2_0")) {
        resolve(state->shaderSource, "glShaderSource");
        resolve(state->getShaderiv, "glGetShaderiv");
        resolve(state->getShaderInfoLog, "glGetShaderInfoLog");
    }
    resolve(state->texCoordPointer, "glTexCoordPointer");
    resolve(state->vertexPointer, "glVertexPointer");
    resolve(state->texImage2D, "glTexImage2D");
    resolve(state->map2d, "glMap2d");
    resolve(state->getError, "glGetError");
    resolve(state->frustum, "glFrustum");
    resolve(state->multMatrixf, "glMultMatrixf");
    resolve(state->translatef, "glTranslatef");
    resolve(state->begin, "glBegin");
    resolve(state->end, "glEnd");
    resolve(state->normal3fv, "glNormal3fv");
    resolve(state->vertex3fv, "glVertex3fv");
    resolve(state->disableClientState, "glDisableClientState");
    resolve(state->selectBuffer, "glSelectBuffer");
    resolve(state->renderMode, "glRenderMode");
    resolve(state->integerv, "glGetIntegerv");
    resolve(state->isEnabled, "glIsEnabled");
    resolve(state->getPointerv, "glGetPointerv");
    if (contextHas(context, "GL_VERSION_1_3")) resolve(state->clientActiveTexture, "glClientActiveTexture");
    if (contextHas(context, "GL_VERSION_1_5")) {
        resolve(state->bindBuffer, "glBindBuffer");
        resolve(state->getBufferParameteriv, "glGetBufferParameteriv");
    }
    if (contextHas(context, "GL_VERSION_2_0")) {
        resolve(state->getVertexAttribiv, "glGetVertexAttribiv");
        resolve(state->getVertexAttribPointerv, "glGetVertexAttribPointerv");
    }
    // Helpers such as pngBind receive this struct instead of the whole state and test the entries
    // they depend on.
    xglContext &h = state->helpers;
    resolve(h.genTextures, "glGenTextures");
    resolve(h.bindTexture, "glBindTexture");
    resolve(h.deleteTextures, "glDeleteTextures");
    resolve(h.texParameteri, "glTexParameteri");
    resolve(h.texImage2D, "glTexImage2D");
    resolve(h.pixelStorei, "glPixelStorei");
    resolve(h.getIntegerv, "glGetIntegerv");
    resolve(h.getFloatv, "glGetFloatv");
    resolve(h.begin, "glBegin");
    resolve(h.end, "glEnd");
    resolve(h.texCoord2d, "glTexCoord2d");
    resolve(h.texCoord2f, "glTexCoord2f");
    resolve(h.vertex3d, "glVertex3d");
    resolve(h.vertex3i, "glVertex3i");
    resolve(h.pushMatrix, "glPushMatrix");
    resolve(h.popMatrix, "glPopMatrix");
    resolve(h.pushAttrib, "glPushAttrib");
    resolve(h.popAttrib, "glPopAttrib");
    resolve(h.enable, "glEnable");
    resolve(h.disable, "glDisable");
    resolve(h.shadeModel, "glShadeModel");
    resolve(h.map2f, "glMap2f");
    resolve(h.mapGrid2f, "glMapGrid2f");
    resolve(h.evalMesh2, "glEvalMesh2");
    resolve(h.matrixMode, "glMatrixMode");
    resolve(h.loadMatrixf, "glLoadMatrixf");
    resolve(h.translatef, "glTranslatef");
    return state;
}

ZUVErr cacheFor(ZUVPlugInEntry *instance, ZUVScriptedGLCache ZUVScriptedGLLocals::*member, uint64_t bytes,
                ZUVScriptedGLCache **out) {
    // The member pointer picks one of the four caches in the instance's locals, which lets the
    // four functions further down share this body.
    ZUVScriptedGLLocals *locals = localsOf(instance);
    if (!locals || !out) return ZUVPLUGIN_PARAM_ERR;
    *out = &(locals->*member);
    // The size arrives in 64 bits so that it can be tested before it is narrowed; cut to 32 bits,
    // a product just over 4 GiB would pass as a tiny request. By this point the out pointer is
    // already set, so callers have to go by the error code.
    if (bytes > UINT32_MAX) return ZUVPLUGIN_MEMALLOC_ERR;
    return zuvScriptedGL_reallocateDataCache(instance, uint32_t(bytes), *out);
}

// Answers the bytes of one element, or 0 for a type the array does not take. Vertices and texture
// coordinates pass false, false and get neither bytes nor unsigned types; normals add GL_BYTE;
// colours take them all. So GL_UNSIGNED_SHORT is 2 for colours and 0 for vertices.
uint32_t elementSize(uint32_t type, bool bytes, bool unsignedTypes) {
    switch (type) {
    case GL_BYTE: return bytes ? 1 : 0;
    case GL_UNSIGNED_BYTE: return bytes && unsignedTypes ? 1 : 0;
    case GL_SHORT: return 2;
    case GL_UNSIGNED_SHORT: return unsignedTypes ? 2 : 0;
    case GL_INT: return 4;
    case GL_UNSIGNED_INT: return unsignedTypes ? 4 : 0;
    case GL_FLOAT: return 4;
    case GL_DOUBLE: return 8;
    }
    return 0;
}

// Teardown: OpenGL must not keep pointers into blocks that are about to go.
void releaseClientPointers(ZUVScriptedGLLocals *locals) {
    ScriptedGLState *state = locals->state;
    // Without a context or resolved entries, OpenGL was given nothing through this instance. This
    // is the case when setup was refused for its parameters.
    if (!locals->context || !state) return;
    // Held until the function returns, since each call below works on this context.
    zuv::GLContext::Lock lock(*locals->context);
    // The arrays are switched off before their pointers are cleared, so that no enabled array is
    // left pointing at null.
    if (state->disableClientState) {
        for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
            state->disableClientState(array);
    }
    if (state->vertexPointer) state->vertexPointer(4, GL_FLOAT, 0, nullptr);
    if (state->normalPointer) state->normalPointer(GL_FLOAT, 0, nullptr);
    if (state->colorPointer) state->colorPointer(4, GL_FLOAT, 0, nullptr);
    if (state->texCoordPointer) state->texCoordPointer(4, GL_FLOAT, 0, nullptr);
    // The selection buffer is another block whose address OpenGL keeps. OpenGL refuses to change
    // it while in selection mode, so the mode goes back to GL_RENDER first.
    if (!state->selection.empty() && state->selectBuffer && state->renderMode && state->integerv) {
        GLint mode = 0;
        state->integerv(GL_RENDER_MODE, &mode);
        if (mode == GL_SELECT) state->renderMode(GL_RENDER);
        state->selectBuffer(0, nullptr);
    }
    releaseHelperObjects(state);
    if (state->getError) state->getError(); // what the teardown stirred up is nobody's
}

ZUVErr setUp(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    if (!params) return ZUVPLUGIN_PARAM_ERR;
    // The parameters are copied into a local struct, whose address is good for the length of the
    // init call; what has to last is stored by zuvScriptedGL_init itself.
    const auto p = zuv::plugin::readParam<ZUVScriptedGLInitParams>(params, 0);
    return zuvScriptedGL_init(entry, &p);
}

ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    // The result is dropped: an instance without locals has nothing to free, and that is no reason
    // to fail its release.
    zuvScriptedGL_free(entry);
    return ZUVPLUGIN_NOERR;
}

// Maps each selector to its handler. A selector also needs its row in ZUVPlugIn_selectors, which
// describes the parameters.
const zuv::plugin::Route kRoutes[] = {
    {kZUVScriptedGLSetup, setUp},
    {kZUVPlugInSelectorFreeInstance, zuv::plugin::onEntry<freeInstance>},
};

} // namespace

extern "C" {

// The size given here belongs to the type that localsOf hands out, so the two have to name the
// same struct.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('R', 'N', 'D', 'R'),
    ZUV_FOURCC('S', 'R', 'P', 'T'),
    0,
    4,
    sizeof(ZUVScriptedGLLocals),
    {0},
    ZUVSCRIPTEDGL_PLUGIN_NAME,
    "JavaScript to OpenGL bridge",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kZUVScriptedGLSetup, "initScript", initScriptParams, ZUVScriptedGLInitParams,
                  "Initialises the ScriptedGL, binding to a JavaScript Plugin Instance and an OpenGL "
                  "Context."),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return zuv::plugin::dispatch(kRoutes, entry, selector, params);
}

ZUVErr zuvScriptedGL_init(ZUVPlugInEntry *instance, const ZUVScriptedGLInitParams *parameters) {
    ZUVScriptedGLLocals *locals = localsOf(instance);
    if (!locals || !parameters || !parameters->m_openGLContext || !parameters->m_javaScriptPlugin)
        return ZUVPLUGIN_PARAM_ERR;
    // The context is not owned here: teardown locks it to clear the client pointers but does not
    // delete it, so it has to outlive the instance.
    locals->context = parameters->m_openGLContext;
    if (!locals->state) locals->state = resolveState(*locals->context);
    // Both user values have to be in place before any function is defined, because a function that
    // looks up its context or instance and finds none ends the process in scriptValue.
    ZUVErr err = ZUVPlugInEngine_setPlugInUserValue(parameters->m_javaScriptPlugin, kCGLContextKey,
                                                    uintptr_t(parameters->m_openGLContext));
    // Negative codes alone stop the setup here; a positive one passes. The caches further down are
    // stricter and accept nothing but ZUVPLUGIN_NOERR.
    if (int32_t(err) < 0) return err;
    err = ZUVPlugInEngine_setPlugInUserValue(parameters->m_javaScriptPlugin, kPlugInKey, uintptr_t(instance));
    if (int32_t(err) < 0) return err;
    for (auto init : {zuvScriptedGL_native_generated_init, zuvScriptedGL_native_manual_init,
                      zuvScriptedGL_native_jsgl_init, zuvScriptedGL_native_glu_init, zuvScriptedGL_native_glut_init}) {
        err = init(parameters);
        if (int32_t(err) < 0) return err;
    }
    // A failure in this loop or above leaves the earlier steps in place. zuvScriptedGL_free copes
    // with that, since it skips null buffers and a null state.
    for (ZUVScriptedGLCache *cache :
         {&locals->vertexCache, &locals->normalCache, &locals->colorCache, &locals->texCoordCache}) {
        err = zuvScriptedGL_reallocateDataCache(instance, kInitialCacheBytes, cache);
        if (err != ZUVPLUGIN_NOERR) return err;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvScriptedGL_free(ZUVPlugInEntry *instance) {
    ZUVScriptedGLLocals *locals = localsOf(instance);
    if (!locals) return ZUVPLUGIN_PARAM_ERR;
    // Reported while the state still exists, because the count of open locks is deleted along with
    // it.
    if (locals->state && locals->state->scriptLocks > 0)
        ZUVPlugInEngine_logPlugInMessageF(instance, 3,
                                          "ScriptedGL: the script took the OpenGL context's lock %i time(s) "
                                          "without giving it back (jsgl_lockContext without jsgl_unlockContext)",
                                          locals->state->scriptLocks);
    // The order matters: OpenGL has to let go of the blocks before they are freed, and letting go
    // needs the entries in the state, which is therefore deleted last.
    releaseClientPointers(locals);
    for (ZUVScriptedGLCache *cache :
         {&locals->vertexCache, &locals->normalCache, &locals->colorCache, &locals->texCoordCache}) {
        if (cache->buffer) ZUVPlugInEngine_memFree(instance, cache->buffer);
        // Clearing pointer and capacity makes a second call find nothing to free, and a later
        // setup allocate afresh.
        cache->buffer = nullptr;
        cache->capacity = 0;
    }
    delete locals->state;
    locals->state = nullptr;
    return ZUVPLUGIN_NOERR;
}

static uintptr_t scriptValue(JSContext *scriptContext, uint32_t key, const char *accessor) {
    ZUVPlugInEntry *script = scriptContext ? ZUVJavaScript_getInstance(scriptContext) : nullptr;
    uintptr_t value = 0;
    // A stored 0 counts as missing, so the two getters either return a usable pointer value or do
    // not return. Callers need no null test, but must not ask from a script that
    // zuvScriptedGL_init has not prepared.
    if (!script || ZUVPlugInEngine_getPlugInUserValue(script, key, &value) != ZUVPLUGIN_NOERR || !value) {
        std::fprintf(stderr, "%s: the script instance was not prepared by ScriptedGL\n", accessor);
        std::abort();
    }
    return value;
}

zuv::GLContext *zuvScriptedGL_getCGLContext(JSContext *scriptContext) {
    return reinterpret_cast<zuv::GLContext *>(scriptValue(scriptContext, kCGLContextKey, "zuvScriptedGL_getCGLContext"));
}

ZUVPlugInEntry *zuvScriptedGL_getPlugInInstance(JSContext *scriptContext) {
    return reinterpret_cast<ZUVPlugInEntry *>(scriptValue(scriptContext, kPlugInKey, "zuvScriptedGL_getPlugInInstance"));
}

ZUVErr zuvScriptedGL_reallocateDataCache(ZUVPlugInEntry *instance, uint32_t bytes, ZUVScriptedGLCache *cache) {
    if (!instance || !cache) return ZUVPLUGIN_PARAM_ERR;
    // Blocks grow and are kept otherwise: after a request for 4096 bytes, one for 100 returns at
    // once with the same address. That early return leaves the old contents in place, so callers
    // have to fill what they use.
    if (cache->capacity >= bytes && cache->buffer) return ZUVPLUGIN_NOERR;
    void *old = cache->buffer;
    // The new block is obtained before the old one is freed. On failure the old address is put
    // back, and since the capacity has not been touched the cache stays as it was. The contents
    // are not carried over to a new block.
    const ZUVErr err = ZUVPlugInEnginePrv_memZalloc(instance, bytes, &cache->buffer, __FILE__, __LINE__);
    if (err != ZUVPLUGIN_NOERR || !cache->buffer) {
        cache->buffer = old;
        return err != ZUVPLUGIN_NOERR ? err : ZUVPLUGIN_MEMALLOC_ERR;
    }
    if (old) ZUVPlugInEngine_memFree(instance, old);
    cache->capacity = bytes;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvScriptedGL_reallocateVertexCache(ZUVPlugInEntry *instance, int32_t components, uint32_t type,
                                           uint32_t count, ZUVScriptedGLCache **out) {
    const uint32_t size = elementSize(type, false, false);
    if (!size || components < 0) return ZUVPLUGIN_PARAM_ERR;
    // clientPointer passes the script array's length as count, so nine floats with three
    // components ask for 3 x 9 x 4 = 108 bytes, which covers the 36 that get filled. The first
    // factor is widened so that the product is formed in 64 bits.
    return cacheFor(instance, &ZUVScriptedGLLocals::vertexCache, uint64_t(components) * count * size, out);
}

ZUVErr zuvScriptedGL_reallocateNormalCache(ZUVPlugInEntry *instance, uint32_t type, uint32_t count,
                                           ZUVScriptedGLCache **out) {
    const uint32_t size = elementSize(type, true, false);
    if (!size) return ZUVPLUGIN_PARAM_ERR;
    return cacheFor(instance, &ZUVScriptedGLLocals::normalCache, uint64_t(count) * size, out);
}

ZUVErr zuvScriptedGL_reallocateColorCache(ZUVPlugInEntry *instance, int32_t components, uint32_t type,
                                          uint32_t count, ZUVScriptedGLCache **out) {
    const uint32_t size = elementSize(type, true, true);
    if (!size || components < 0) return ZUVPLUGIN_PARAM_ERR;
    return cacheFor(instance, &ZUVScriptedGLLocals::colorCache, uint64_t(components) * count * size, out);
}

ZUVErr zuvScriptedGL_reallocateTexCoordCache(ZUVPlugInEntry *instance, int32_t components, uint32_t type,
                                             uint32_t count, ZUVScriptedGLCache **out) {
    const uint32_t size = elementSize(type, false, false);
    if (!size || components < 0) return ZUVPLUGIN_PARAM_ERR;
    return cacheFor(instance, &ZUVScriptedGLLocals::texCoordCache, uint64_t(components) * count * size, out);
}

ZUVErr zuvScriptedGL_logError(ZUVPlugInEntry *instance, uint32_t error, const char *where, int32_t line) {
    const char *name = "UNKNOWN";
    switch (error) {
    case 0x0500: name = "GL_INVALID_ENUM"; break;
    case 0x0501: name = "GL_INVALID_VALUE"; break;
    case 0x0502: name = "GL_INVALID_OPERATION"; break;
    case 0x0503: name = "GL_STACK_OVERFLOW"; break;
    case 0x0504: name = "GL_STACK_UNDERFLOW"; break;
    case 0x0505: name = "GL_OUT_OF_MEMORY"; break;
    case 0x0506: name = "GL_INVALID_FRAMEBUFFER_OPERATION"; break;
    }
    return ZUVPlugInEngine_logPlugInMessageF(instance, 3, "ScriptedGL error %04x (%s) in %s (%i)", error, name,
                                             where ? where : "", line);
}

// The context is locked by the caller.
ZUVErr zuvScriptedGLPrv_logError(ZUVPlugInEntry *instance, GLuint shaderObject, const char *source) {
    ZUVScriptedGLLocals *locals = localsOf(instance);
    ScriptedGLState *state = locals ? locals->state : nullptr;
    if (!state || !state->getError) return ZUVPLUGIN_FAILED_ERR;
    ZUVErr result = ZUVPLUGIN_NOERR;
    // OpenGL can hold several errors at once and hands them out one at a time, so the loop runs
    // until none is left. One error is enough to make the result a failure, even if the shader
    // part finds nothing.
    for (GLenum error = state->getError(); error != GL_NO_ERROR; error = state->getError()) {
        std::printf("OpenGL error = %08x\n", error);
        result = ZUVPLUGIN_FAILED_ERR;
    }
    if (!shaderObject || !state->getShaderiv || !state->getShaderInfoLog) return result;
    GLint status = 0, length = 0;
    state->getShaderiv(shaderObject, GL_COMPILE_STATUS, &status);
    state->getShaderiv(shaderObject, GL_INFO_LOG_LENGTH, &length);
    state->getError(); // a name that is no shader leaves the two at 0
    // A shader that has not been compiled also has status 0, but its log is empty, so the length
    // keeps it from being reported.
    if (status || length <= 0) return result;
    // The length OpenGL gives includes the terminator, so a buffer of exactly that size holds the
    // whole log.
    std::string log(size_t(length), '\0');
    state->getShaderInfoLog(shaderObject, length, nullptr, log.data());
    std::printf("Object (#%li) with source:\n\n%s\n\n...did not succeed with error message:\n\n%s\n", long(shaderObject),
                source ? source : "", log.c_str());
    std::fflush(stdout);
    return ZUVPLUGIN_FAILED_ERR;
}

} // extern "C"

namespace zuv::scriptedgl {

ZUVErr defineFunctions(ZUVPlugInEntry *script, const ZUVScriptedGLFunction *functions, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Stops at the first negative code and leaves the functions before it defined. Each row is
        // defined whether or not the context supports it, as the needs field is not looked at
        // here.
        const ZUVErr err = ZUVJavaScript_defineNativeFunction(script, functions[i].native, functions[i].name);
        if (int32_t(err) < 0) return err;
    }
    return ZUVPLUGIN_NOERR;
}

} // namespace zuv::scriptedgl

extern "C" ZUVErr zuvScriptedGL_native_generated_init(const ZUVScriptedGLInitParams *parameters) {
    // The same table and count drive resolveState, so a function's place here is also the place of
    // its entry in the state's generated list.
    return defineFunctions(parameters->m_javaScriptPlugin, zuvScriptedGL_generatedFunctions,
                           zuvScriptedGL_generatedCount);
}
