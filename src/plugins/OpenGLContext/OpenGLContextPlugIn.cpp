// The "OpenGLContext" bundle: a headless context per instance and the
// context work of the suite's GL plug-ins.
#include "plugins/OpenGLContext/OpenGLContextPlugIn.h"

#include "platform/gl/ZUVGL2vuy.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <GL/glext.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace zuv::plugin;

namespace {

// The most textures or buffers one call makes.
constexpr int32_t kMaxObjectsPerCall = 16;

// What preparePass needs to know of a texture once it exists. The size is in texels, which for a
// '2vuy' picture is not its width in pixels.
struct TextureInfo {
    GLenum target;
    GLsizei texelWidth, height;
};

// Changed only while the context is locked.
struct ContextState {
    std::shared_ptr<zuv::GLContext> context;
    // 0 until the first preparePass makes it; later passes reuse it and freeInstance deletes it.
    GLuint passFramebuffer = 0;
    // Keyed by texture name, this is the record of ownership: deleteTextures deletes a name only
    // if it is found here, and preparePass refuses names that are not.
    std::map<GLuint, TextureInfo> textures;
};

// The engine's per-instance block holds just this pointer. The state behind it has C++ members
// that need construction and destruction, so initInstance makes it with new and freeInstance
// deletes it.
struct OpenGLContextLocals {
    ContextState *state;
};
static_assert(sizeof(OpenGLContextLocals) == 8);

// Null when the entry has no locals or its state pointer is null, as freeInstance leaves it.
// Callers must check: freeInstance takes null as nothing to do, answerOwn as a parameter error.
ContextState *stateOf(ZUVPlugInEntry *entry) {
    auto *locals = localsOf<OpenGLContextLocals>(entry);
    return locals ? locals->state : nullptr;
}

// Clears the error state; the first error found fails the call.
ZUVErr glResult() {
    ZUVErr result = ZUVPLUGIN_NOERR;
    // OpenGL may hold several error flags and each glGetError call hands back one, so the loop
    // runs until none is left. Whatever the flag, the result is the same code. Called before a
    // step and with its result ignored, this discards errors of earlier work.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) result = ZUVPLUGIN_UNKNOWN_ERR;
    return result;
}

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    auto *locals = localsOf<OpenGLContextLocals>(entry);
    if (!locals) return ZUVPLUGIN_PARAM_ERR;
    // The state is allocated only once a context exists, so a failure here leaves nothing to undo.
    auto context = zuv::GLContext::create();
    if (!context) return ZUVPLUGIN_NO_OPENGL_CONTEXT_ERR;
    locals->state = new ContextState{std::move(context), 0, {}};
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    ContextState *state = stateOf(entry);
    if (!state) return ZUVPLUGIN_NOERR;
    {
        // The names can be deleted only with their context current, and the inner scope ends the
        // lock before the state goes: deleting the state may release the last reference to the
        // context the lock refers to.
        zuv::GLContext::Lock lock(*state->context);
        if (state->passFramebuffer) glDeleteFramebuffers(1, &state->passFramebuffer);
        for (const auto &[name, info] : state->textures) glDeleteTextures(1, &name);
    }
    delete state;
    // With the pointer cleared, a second free returns without error and the other selectors are
    // refused instead of reaching a deleted state.
    localsOf<OpenGLContextLocals>(entry)->state = nullptr;
    return ZUVPLUGIN_NOERR;
}

ZUVErr createTextures(ContextState *state, ZUVPlugInParams *params) {
    const auto p = readParam<OpenGLCreateTexturesParams>(params, 0);
    // Everything is checked before the lock is taken, so a refused call changes neither the
    // context nor the caller's entries.
    if (!p.m_entries || !p.m_attributes || p.m_count < 1 || p.m_count > kMaxObjectsPerCall || p.m_width < 1 ||
        p.m_height < 1 || (p.m_bytesPerPixel != 2 && p.m_bytesPerPixel != 4))
        return ZUVPLUGIN_PARAM_ERR;
    OpenGLUnpackAttributes attributes;
    std::memcpy(&attributes, p.m_attributes, sizeof attributes);
    const bool picture2vuy = p.m_bytesPerPixel == 2;
    // The pixel size decides first: 2-byte pixels get the '2vuy' format even when the attributes
    // name another one. For 4-byte pixels the attributes' format counts, and 0 falls back to
    // GL_RGBA8.
    const GLint internalFormat = picture2vuy              ? GLint(zuv::kGLTextureFormat2vuy)
                                 : attributes.internalFormat ? GLint(attributes.internalFormat)
                                                             : GL_RGBA8;
    const GLint filter = attributes.filter ? GLint(attributes.filter) : GL_LINEAR;
    const GLenum target = attributes.target;
    zuv::GLContext::Lock lock(*state->context);
    glResult();
    std::vector<GLuint> names(size_t(p.m_count));
    glGenTextures(p.m_count, names.data());
    for (GLuint name : names) {
        glBindTexture(target, name);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        zuv::texImage2DEmpty(target, internalFormat, p.m_width, p.m_height);
    }
    glBindTexture(target, 0);
    // All or nothing: one error in any texture deletes the whole batch, before an entry is written
    // or a name recorded.
    if (ZUVErr err = glResult()) {
        glDeleteTextures(p.m_count, names.data());
        return err;
    }
    // A '2vuy' texel covers two pixels, so an odd width rounds up: 1920 and 1919 pixels both give
    // 960 texels, 4-byte pixels keep their width.
    const GLsizei texelWidth = picture2vuy ? (p.m_width + 1) / 2 : p.m_width;
    for (int32_t i = 0; i < p.m_count; ++i) {
        const OpenGLTextureEntry entry{names[size_t(i)], uint32_t(internalFormat)};
        std::memcpy(p.m_entries + i, &entry, sizeof entry);
        // From here on the instance owns the texture, until deleteTextures or freeInstance removes
        // it.
        state->textures[entry.name] = {target, texelWidth, p.m_height};
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr createBuffers(ContextState *state, ZUVPlugInParams *params) {
    const auto p = readParam<OpenGLCreateBuffersParams>(params, 0);
    // These checks come before the look at bufferUsage, so a size of 0 is an error even when no
    // buffers are asked for.
    if (!p.m_names || !p.m_attributes || p.m_count < 1 || p.m_count > kMaxObjectsPerCall || p.m_size == 0)
        return ZUVPLUGIN_PARAM_ERR;
    OpenGLUnpackAttributes attributes;
    std::memcpy(&attributes, p.m_attributes, sizeof attributes);
    // Asking for no buffers is a success that makes no GL call and leaves m_names as the caller
    // set it.
    if (attributes.bufferUsage == 0) return ZUVPLUGIN_NOERR;
    zuv::GLContext::Lock lock(*state->context);
    glResult();
    std::vector<GLuint> names(size_t(p.m_count));
    glGenBuffers(p.m_count, names.data());
    for (GLuint name : names) {
        glBindBuffer(p.m_target, name);
        // Null data reserves the storage without filling it; the contents are undefined until the
        // caller writes them.
        glBufferData(p.m_target, GLsizeiptr(p.m_size), nullptr, attributes.bufferUsage);
    }
    // A buffer left bound as the pixel unpack buffer would make later texture uploads read their
    // data pointer as an offset into it.
    glBindBuffer(p.m_target, 0);
    if (ZUVErr err = glResult()) {
        glDeleteBuffers(p.m_count, names.data());
        return err;
    }
    // Names go out only after the whole batch succeeded. Unlike textures, they are not recorded in
    // the state.
    std::memcpy(p.m_names, names.data(), names.size() * sizeof(GLuint));
    return ZUVPLUGIN_NOERR;
}

// The caller holds the context's lock; the upload's texture target is switched on.
ZUVErr enter(ContextState *state, ZUVPlugInParams *params) {
    // The lock is tested, not taken: one taken here would end with this call, while the caller's
    // GL work comes after it.
    if (!state->context->isLockedByCurrentThread()) return ZUVPLUGIN_NO_OPENGL_CONTEXT_ERR;
    const auto p = readParam<OpenGLEnterParams>(params, 0);
    glResult(); // only the switch's own error counts
    glEnable(p.m_attributes.target);
    return glResult();
}

ZUVErr deleteTextures(ContextState *state, ZUVPlugInParams *params) {
    const auto p = readParam<OpenGLDeleteTexturesParams>(params, 0);
    // A count of 0 is allowed and does nothing.
    if (!p.m_entries || p.m_count < 0 || p.m_count > kMaxObjectsPerCall) return ZUVPLUGIN_PARAM_ERR;
    zuv::GLContext::Lock lock(*state->context);
    for (int32_t i = 0; i < p.m_count; ++i) {
        OpenGLTextureEntry entry;
        std::memcpy(&entry, p.m_entries + i, sizeof entry);
        // only names this instance made: another name may belong to someone else
        if (state->textures.erase(entry.name)) glDeleteTextures(1, &entry.name);
        // The entry is cleared whether or not its name was ours. Passing the same array again is
        // harmless, since glGenTextures never yields 0 and so the map never holds it.
        entry = {};
        std::memcpy(p.m_entries + i, &entry, sizeof entry);
    }
    return ZUVPLUGIN_NOERR;
}

// Binds a framebuffer drawing into the output texture, the input texture on
// unit 0 and a projection of the output's texels.
ZUVErr preparePass(ContextState *state, ZUVPlugInParams *params) {
    const auto p = readParam<OpenGLPreparePassParams>(params, 0);
    const auto input = state->textures.find(p.m_input), output = state->textures.find(p.m_output);
    // Both textures must be in the map, as their target and size come from there. They must differ
    // because sampling a texture while drawing into it is undefined in OpenGL.
    if (input == state->textures.end() || output == state->textures.end() || p.m_input == p.m_output)
        return ZUVPLUGIN_PARAM_ERR;
    zuv::GLContext::Lock lock(*state->context);
    if (!state->passFramebuffer) glGenFramebuffers(1, &state->passFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state->passFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, output->second.target, p.m_output, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Drawing into an incomplete framebuffer fails, so it is not left bound. On success it
        // stays bound, ready for the caller's draw.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ZUVPLUGIN_UNKNOWN_ERR;
    }
    const TextureInfo &out = output->second;
    glViewport(0, 0, out.texelWidth, out.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Matches the viewport, so one unit is one output texel with the origin at the lower left. A
    // '2vuy' output of 1920 by 1080 pixels spans 0 to 960 and 0 to 1080.
    glOrtho(0, out.texelWidth, 0, out.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(input->second.target, p.m_input);
    return glResult();
}

ZUVErr answer(ContextState *state, uint32_t selector, ZUVPlugInParams *params) {
    switch (selector) {
    // The caller gets a plain pointer and no share in the ownership.
    case kOpenGLContextGet: writeParam(params, 0, OpenGLGetParams{state->context.get()}); return ZUVPLUGIN_NOERR;
    case kOpenGLContextCreateTextures: return createTextures(state, params);
    case kOpenGLContextCreateBuffers: return createBuffers(state, params);
    case kOpenGLContextEnter: return enter(state, params);
    case kOpenGLContextDeleteTextures: return deleteTextures(state, params);
    case kOpenGLContextPreparePass: return preparePass(state, params);
    }
    return ZUVPLUGIN_NOERR;
}

// Directions as seen from the block itself: a pointer through which the plug-in writes results,
// such as m_entries or m_names, is still kIn because the caller supplies it.
constexpr uint32_t kIn = 0, kOut = 1;

ZUVPlugInParamDesc getParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'o', 'n', 't'), "m_context", kZUVPlugInVarPointer, 8, kOut, "OpenGL context"),
    ZUVPLUGIN_PARAMS_END,
};
// Rows follow the packed struct field by field; the sizes, 8 + 5 * 4 + 8, add up to the 36 bytes
// the header asserts. A change to the struct must be made here too.
ZUVPlugInParamDesc createTexturesParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('e', 'n', 't', 's'), "m_entries", kZUVPlugInVarPointer, 8, kIn, "texture entries"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'o', 'u', 'n'), "m_count", kZUVPlugInVarInt32, 4, kIn, "count"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('w', 'i', 'd', 't'), "m_width", kZUVPlugInVarInt32, 4, kIn, "width"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('h', 'e', 'i', 'g'), "m_height", kZUVPlugInVarInt32, 4, kIn, "height"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'o', 'w', 'b'), "m_bytesPerRow", kZUVPlugInVarInt32, 4, kIn, "bytes per row"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'i', 'x', 'b'), "m_bytesPerPixel", kZUVPlugInVarInt32, 4, kIn, "bytes per pixel"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', 't', 't', 'r'), "m_attributes", kZUVPlugInVarPointer, 8, kIn,
                    "unpack attributes"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc createBuffersParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'a', 'm', 's'), "m_names", kZUVPlugInVarPointer, 8, kIn, "buffer names"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'o', 'u', 'n'), "m_count", kZUVPlugInVarInt32, 4, kIn, "count"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'a', 'r', 'g'), "m_target", kZUVPlugInVarInt32, 4, kIn, "buffer target"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'i', 'z', 'e'), "m_size", kZUVPlugInVarInt32, 4, kIn, "bytes"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', 't', 't', 'r'), "m_attributes", kZUVPlugInVarPointer, 8, kIn,
                    "unpack attributes"),
    ZUVPLUGIN_PARAMS_END,
};
// The attributes travel inside the block as 32 bytes, not behind a pointer as in the two create
// calls.
ZUVPlugInParamDesc enterParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', 't', 't', 'r'), "m_attributes", kZUVPlugInVarArray, 32, kIn,
                    "unpack attributes"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc deleteTexturesParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('e', 'n', 't', 's'), "m_entries", kZUVPlugInVarPointer, 8, kIn, "texture entries"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'o', 'u', 'n'), "m_count", kZUVPlugInVarInt32, 4, kIn, "count"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc preparePassParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 'i'), "m_input", kZUVPlugInVarInt32, 4, kIn, "input texture"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 'o'), "m_output", kZUVPlugInVarInt32, 4, kIn, "output texture"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr answerOwn(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    ContextState *state = stateOf(entry);
    return state ? answer(state, selector, params) : ZUVPLUGIN_PARAM_ERR;
}

// Init and free are routed on the entry itself, because answerOwn refuses an instance without a
// state and init is what makes the state.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('R', 'N', 'D', 'R'),
    ZUV_FOURCC('G', 'L', 'C', 'X'),
    0,
    0,
    sizeof(OpenGLContextLocals),
    {0},
    "OpenGLContext",
    "headless OpenGL context",
    nullptr,
};

// Each row ties a selector to its parameter table and block struct; the code that answers it is
// the matching case in answer, so these change together.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kOpenGLContextGet, "getContext", getParams, OpenGLGetParams, "the OpenGL context"),
    ZUVPLUGIN_ROW(kOpenGLContextCreateTextures, "createTextures", createTexturesParams,
                  OpenGLCreateTexturesParams, "create textures"),
    ZUVPLUGIN_ROW(kOpenGLContextCreateBuffers, "createBuffers", createBuffersParams,
                  OpenGLCreateBuffersParams, "create pixel unpack buffers"),
    ZUVPLUGIN_ROW(kOpenGLContextEnter, "enter", enterParams, OpenGLEnterParams,
                  "enter the context for an upload"),
    ZUVPLUGIN_ROW(kOpenGLContextDeleteTextures, "deleteTextures", deleteTexturesParams,
                  OpenGLDeleteTexturesParams, "delete textures"),
    ZUVPLUGIN_ROW(kOpenGLContextPreparePass, "preparePass", preparePassParams, OpenGLPreparePassParams,
                  "set up a pass from one texture into another"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, answerOwn, entry, selector, params);
}

} // extern "C"
