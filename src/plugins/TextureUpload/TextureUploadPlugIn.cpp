// The "TextureUpload" bundle: uploads the frames of a pixel buffer into a
// texture of a context plug-in's context through two pixel unpack buffers in
// turn, then hands out texture pairs for render passes over the frame.
#include "plugins/TextureUpload/TextureUploadPlugIn.h"

#include "platform/gl/ZUVGL2vuy.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <GL/glext.h>

#include <cstdio>
#include <cstring>

using namespace zuv::plugin;

namespace {

// Indices into the state's textures, and at the same time the values of renderState. B must
// directly follow A, because create makes both outputs with one call that starts at A.
enum { kInputTexture = 0, kOutputA = 1, kOutputB = 2 };
constexpr uint32_t kTextureCount = 3;

TextureUploadState *stateOf(ZUVPlugInEntry *entry) {
    return localsOf<TextureUploadState>(entry);
}

// Calls a selector of the context plug-in with a zeroed block; a negative
// result comes back unchanged, any other counts as success.
template <typename P> ZUVErr callContext(ZUVPlugInEntry *self, TextureUploadState *s, uint32_t selector, P &params) {
    // The record goes behind the header, so P must be trivially copyable and fit into the rest of
    // the block. It is copied with memcpy both ways because the header's size need not leave the
    // record aligned for its pointers.
    alignas(8) uint8_t block[kOpenGLContextBlockSize] = {};
    std::memcpy(block + ZUVPLUGIN_PARAMS_HEADER_SIZE, &params, sizeof params);
    ZUVPlugInEntry *context = s->contextPlugIn;
    // The call runs through the engine that owns the context plug-in, with this instance named as
    // the caller.
    const ZUVErr err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(context->m_engine, self, context, selector,
                                                                    reinterpret_cast<ZUVPlugInParams *>(block));
    // Copied back before the result is looked at, so the caller's record holds whatever the
    // selector wrote, even after an error.
    std::memcpy(&params, block + ZUVPLUGIN_PARAMS_HEADER_SIZE, sizeof params);
    // A result of 3 becomes ZUVPLUGIN_NOERR and -3 stays -3, so the callers' "if (ZUVErr err =
    // ...)" stops on real errors only.
    return int32_t(err) < 0 ? err : ZUVPLUGIN_NOERR;
}

// Both are packed 4:2:2 layouts of two bytes per pixel.
bool isYUV(uint32_t format) { return format == ZUVPixelFormat_2vuy || format == ZUVPixelFormat_yuvu; }

// The texture of a render state: 0 the input, 1 output A, 2 output B.
uint32_t textureOfState(const TextureUploadState *s, uint32_t renderState) {
    // Any state above 2 falls back to the input texture, so the index stays inside the array.
    return s->textures[renderState <= uint32_t(kOutputB) ? renderState : uint32_t(kInputTexture)].name;
}

} // namespace

extern "C" {

ZUVErr zuvTextureUpload_init(ZUVPlugInEntry *entry) {
    TextureUploadState *s = stateOf(entry);
    if (!s) return ZUVPLUGIN_PARAM_ERR;
    // The null context pointers left here are what unpackBuffer and free test to recognise an
    // instance on which create has not succeeded in getting a context.
    std::memset(s, 0, sizeof *s);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvTextureUpload_create(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    TextureUploadState *s = stateOf(entry);
    // Without params the record is all null and fails the check below, so one test covers both
    // cases.
    const auto p = params ? readParam<TextureUploadCreateParams>(params, 0) : TextureUploadCreateParams{};
    if (!s || !p.m_context || !p.m_pixelBuffer || !p.m_unpackAttributes) return ZUVPLUGIN_PARAM_ERR;
    // From here on the state is filled step by step and an error returns at once without undoing
    // earlier steps; what has been made by then is left to free.
    s->contextPlugIn = p.m_context;
    s->width = ZUVPixelBufferGetWidth(p.m_pixelBuffer);
    s->height = ZUVPixelBufferGetHeight(p.m_pixelBuffer);
    s->bytesPerRow = int32_t(ZUVPixelBufferGetBytesPerRow(p.m_pixelBuffer));
    std::fprintf(stderr, "Unpack %i %i %i\n", s->width, s->height, s->bytesPerRow);

    // A copy, so the host's attribute record need not outlive the call and the changes for YUV
    // below do not reach it.
    std::memcpy(&s->inputAttributes, p.m_unpackAttributes, sizeof s->inputAttributes);
    const uint32_t format = ZUVPixelBufferGetPixelFormatType(p.m_pixelBuffer);
    if (format == ZUVPixelFormat_32RGBA) {
        s->bytesPerPixel = 4;
    } else if (isYUV(format)) {
        s->bytesPerPixel = 2;
        // For YUV frames the format and type follow from the pixel buffer and override what the
        // host passed. This applies to the input alone.
        s->inputAttributes.format = zuv::kGLFormatYCbCr422;
        s->inputAttributes.type = zuv::kGLTypeUnsignedShort88;
    } else {
        return ZUVPLUGIN_INVALID_PIXEL_FORMAT_ERR;
    }

    OpenGLGetParams get{};
    if (ZUVErr err = callContext(entry, s, kOpenGLContextGet, get)) return err;
    // Two handles to the same thing are kept: contextPlugIn for calling selectors, context for
    // locking around GL calls made directly here.
    s->context = get.m_context;
    s->textureCount = kTextureCount;

    // One texture with the geometry of the frames, row padding included.
    OpenGLCreateTexturesParams input{&s->textures[kInputTexture], 1, s->width, s->height,
                                     s->bytesPerRow,              s->bytesPerPixel, &s->inputAttributes};
    if (ZUVErr err = callContext(entry, s, kOpenGLContextCreateTextures, input)) return err;
    // Taken from the host's record again and not from inputAttributes, which may hold the YUV
    // format by now: the outputs keep the format the host asked for.
    std::memcpy(&s->outputAttributes, p.m_unpackAttributes, sizeof s->outputAttributes);
    // Outputs have four bytes per pixel and no row padding whatever the input is. For a width of
    // 1920 a row takes 7680 bytes, while an unpadded 4:2:2 input row takes 3840.
    OpenGLCreateTexturesParams outputs{&s->textures[kOutputA], 2, s->width, s->height, s->width * 4, 4,
                                       &s->outputAttributes};
    if (ZUVErr err = callContext(entry, s, kOpenGLContextCreateTextures, outputs)) return err;
    // Each buffer holds one whole frame with its padding: 1080 rows of 3840 bytes are 4147200
    // bytes.
    OpenGLCreateBuffersParams buffers{s->unpackBuffers, 2, GL_PIXEL_UNPACK_BUFFER,
                                      uint32_t(s->height) * uint32_t(s->bytesPerRow), &s->inputAttributes};
    return callContext(entry, s, kOpenGLContextCreateBuffers, buffers);
}

// With unpack buffers the texture shows the frame of the call before: the
// current frame is copied into one buffer while the other, filled one call
// earlier, goes to the texture.
ZUVErr zuvTextureUpload_unpackBuffer(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    TextureUploadState *s = stateOf(entry);
    const ZUVPixelBufferRef buffer = params ? readParam<TextureUploadUnpackParams>(params, 0).m_pixelBuffer : nullptr;
    // A non-null context also means that create got past its format check, so bytesPerPixel is 2
    // or 4 and the division below cannot be by zero.
    if (!s || !buffer || !s->context || !s->contextPlugIn) return ZUVPLUGIN_PARAM_ERR;
    // Held to the end of the function, across the selector call as well, so binds and pixel store
    // settings are not mixed with those of another thread that takes the lock.
    zuv::GLContext::Lock lock(*s->context);
    OpenGLEnterParams enter{s->inputAttributes};
    if (ZUVErr err = callContext(entry, s, kOpenGLContextEnter, enter)) return err;

    const GLenum target = s->inputAttributes.target;
    const size_t frameBytes = size_t(s->height) * size_t(s->bytesPerRow);
    // GL counts the row length in pixels, not bytes. A 4:2:2 row of 3904 bytes gives 3904 / 2 =
    // 1952; with a width of 1920 the 32 pixels of padding are skipped.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s->bytesPerRow / s->bytesPerPixel);
    glBindTexture(target, s->textures[kInputTexture].name);
    // The base address may be used only between this lock and the unlock further down.
    ZUVPixelBufferLockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
    const uint8_t *frame = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    // a frame of another geometry would be read past its end
    const bool fits = frame && ZUVPixelBufferGetDataSize(buffer) >= frameBytes;

    // The parity of the counter swaps the roles: an even count uploads buffer 0 and fills buffer
    // 1, an odd count uploads buffer 1 and fills buffer 0. A name of 0 means there are no unpack
    // buffers.
    const GLuint current = s->unpackBuffers[s->frameCounter % 2];
    if (current) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, current);
        // While an unpack buffer is bound, the last argument is an offset into it, so nullptr
        // means its first byte and not a missing picture.
        zuv::texSubImage2D(target, 0, 0, 0, s->width, s->height, s->inputAttributes.format, s->inputAttributes.type,
                           nullptr);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, s->unpackBuffers[(s->frameCounter + 1) % 2]);
        // New storage without data lets the driver detach the old one, so mapping need not wait
        // for an upload that still reads from it.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(frameBytes), nullptr, s->inputAttributes.bufferUsage);
        void *mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, s->inputAttributes.bufferAccess);
        // Not treated as an error of the call: the texture has had its upload by now and only the
        // copy for the next call is lost.
        if (!mapped) {
            std::fprintf(stderr, "Error: Could not map unpack buffer!\n");
        } else {
            if (fits) ZUVPlugInEngine_memCpy(entry, mapped, frame, uint32_t(frameBytes));
            glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        }
        // Left bound, the buffer would turn the memory pointers of later texture uploads into
        // offsets.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    } else if (fits) {
        // Without unpack buffers the frame goes straight from memory to the texture and is visible
        // after this same call, not one call later. A frame that is too small leaves the texture
        // as it was.
        zuv::texSubImage2D(target, 0, 0, 0, s->width, s->height, s->inputAttributes.format, s->inputAttributes.type,
                           frame);
    }

    glBindTexture(target, 0);
    // The row length is context state; left set, it would skew later uploads by other users of the
    // context.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glDisable(target);
    ++s->frameCounter;
    ZUVPixelBufferUnlockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
    // Waits until GL has carried out the commands above, while the lock is still held.
    glFinish();
    // The next pass has to start from the new input and not from an output drawn from the previous
    // frame.
    s->renderState = 0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvTextureUpload_matchesPixelBuffer(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    TextureUploadState *s = stateOf(entry);
    auto p = params ? readParam<TextureUploadMatchesParams>(params, 0) : TextureUploadMatchesParams{};
    if (!s || !p.m_pixelBuffer) return ZUVPLUGIN_PARAM_ERR;
    // The row size counts too, since the unpack buffers and the row length derive from it: with
    // the same width, rows of 7744 bytes do not match a state made for 7680.
    p.m_matches = ZUVPixelBufferGetWidth(p.m_pixelBuffer) == s->width &&
                  ZUVPixelBufferGetHeight(p.m_pixelBuffer) == s->height &&
                  ZUVPixelBufferGetBytesPerRow(p.m_pixelBuffer) == size_t(s->bytesPerRow);
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvTextureUpload_getRenderFrameParams(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    TextureUploadState *s = stateOf(entry);
    if (!s || !params) return ZUVPLUGIN_PARAM_ERR;
    // Read first and written back whole, so the fields not set here, such as the rectangle and the
    // opacity, return with the host's values.
    auto p = readParam<TextureUploadRenderFrameParams>(params, 0);
    p.m_textureWidth = s->width;
    p.m_textureHeight = s->height;
    // The result of the latest pass: the input right after an upload, A after the first pass, B
    // after the second.
    p.m_textureName = int32_t(textureOfState(s, s->renderState));
    p.m_textureTarget = int32_t(s->inputAttributes.target);
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// Passes alternate: input -> A, A -> B, B -> A ... until the next upload.
ZUVErr zuvTextureUpload_getRenderTexture(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    TextureUploadState *s = stateOf(entry);
    if (!s || !params || !s->contextPlugIn) return ZUVPLUGIN_PARAM_ERR;
    // States 0 and 2 both write to A and state 1 writes to B, so a pass never reads the texture it
    // draws into, and the input is not overwritten between uploads.
    const uint32_t output = s->renderState == 1 ? kOutputB : kOutputA;
    // Must be filled before renderState changes below, because the texture to read is looked up
    // from the old state.
    TextureUploadRenderTextureParams p{s->width, s->height, int32_t(textureOfState(s, s->renderState)),
                                       int32_t(s->textures[output].name), int32_t(s->inputAttributes.target)};
    writeParam(params, 0, p);
    // The state moves on before the pass is prepared, so it stays advanced even if the context
    // plug-in reports an error.
    s->renderState = output == kOutputA ? 1 : 2;
    OpenGLPreparePassParams pass{uint32_t(p.m_textureIn), uint32_t(p.m_textureOut)};
    return callContext(entry, s, kOpenGLContextPreparePass, pass);
}

ZUVErr zuvTextureUpload_free(ZUVPlugInEntry *entry) {
    TextureUploadState *s = stateOf(entry);
    if (!s) return ZUVPLUGIN_PARAM_ERR;
    // An instance whose create failed before it got a context has no GL objects and is just
    // zeroed.
    if (s->contextPlugIn && s->context) {
        OpenGLDeleteTexturesParams textures{s->textures, int32_t(kTextureCount)};
        // On an error the state is kept, so the texture names are not lost.
        if (ZUVErr err = callContext(entry, s, kOpenGLContextDeleteTextures, textures)) return err;
        if (s->inputAttributes.bufferUsage != 0) {
            // These buffers are deleted by a direct GL call, which needs the context locked here.
            zuv::GLContext::Lock lock(*s->context);
            glDeleteBuffers(2, s->unpackBuffers);
        }
    }
    // Comes last, since it erases the names. Afterwards unpackBuffer and getRenderTexture answer
    // ZUVPLUGIN_PARAM_ERR, and another free finds nothing to delete.
    std::memset(s, 0, sizeof *s);
    return ZUVPLUGIN_NOERR;
}

} // extern "C"

namespace {

constexpr uint32_t kIn = 0, kOut = 1;

// An entry gives a parameter's code, name, kind, size in bytes and direction, in the order of the
// record; the end marker closes the list.
ZUVPlugInParamDesc createParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'n', 't', 'x'), "m_context", kZUVPlugInVarPlugIn, 8, kIn, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'i', 'x', 'b'), "m_pixelBuffer", kZUVPlugInVarPixelBuffer, 8, kIn, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', 't', 't', 'r'), "m_unpackAttributes", kZUVPlugInVarPointer, 8, kIn, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc unpackParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'i', 'x', 'b'), "m_pixelBuffer", kZUVPlugInVarPixelBuffer, 8, kIn, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc matchesParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'i', 'x', 'b'), "m_pixelBuffer", kZUVPlugInVarPixelBuffer, 8, kIn, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('m', 'a', 't', 'c'), "m_matches", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
// Of these only the last four are filled by getRenderFrameParams.
ZUVPlugInParamDesc renderFrameParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'n', 't', 'x'), "m_cgl_ctx", kZUVPlugInVarPointer, 8, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'w', 'i', 'd'), "m_frameWidth", kZUVPlugInVarFloat, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'h', 'e', 'i'), "m_frameHeight", kZUVPlugInVarFloat, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'e', 'c', 't'), "m_rect", kZUVPlugInVarFloatRect, 16, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('z', 'p', 'o', 's'), "m_zPosition", kZUVPlugInVarFloat, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('o', 'p', 'a', 'c'), "m_opacity", kZUVPlugInVarFloat, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', 'l', 'p', 'h'), "m_alpha", kZUVPlugInVarFloat, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 'w'), "m_textureWidth", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 'h'), "m_textureHeight", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 'n'), "m_textureName", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 't'), "m_textureTarget", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
// The same order as the positional initializer in getRenderTexture; moving a member means changing
// both.
ZUVPlugInParamDesc renderTextureParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 'w'), "m_textureWidth", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 'h'), "m_textureHeight", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 'i'), "m_textureIn", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 'o'), "m_textureOut", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 't'), "m_textureTarget", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

// Maps selectors to handlers. onEntry adapts the two that take no parameters. A selector of this
// plug-in needs a route here to be handled and a row in ZUVPlugIn_selectors to be described.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<zuvTextureUpload_init>},
    {kZUVPlugInSelectorFreeInstance, onEntry<zuvTextureUpload_free>},
    {kTextureUploadCreate, zuvTextureUpload_create},
    {kTextureUploadUnpackBuffer, zuvTextureUpload_unpackBuffer},
    {kTextureUploadMatchesPixelBuffer, zuvTextureUpload_matchesPixelBuffer},
    {kTextureUploadGetRenderFrameParams, zuvTextureUpload_getRenderFrameParams},
    {kTextureUploadGetRenderTexture, zuvTextureUpload_getRenderTexture},
};

} // namespace

extern "C" {

// A list that no selector row names.
ZUVPlugInParamDesc textureUploadTextureNameParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'a', 'm', 'e'), "m_textureName", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

// The exported names have C linkage, so they can be looked up unmangled in the loaded bundle. The
// sizeof is the size of the locals block that stateOf casts, so it must remain that of
// TextureUploadState.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('R', 'N', 'D', 'R'),
    ZUV_FOURCC('G', 'L', 'U', 'N'),
    0,
    0,
    sizeof(TextureUploadState),
    {0x17, 0x74, 0x55, 0x0A, 0x6E, 0xD1, 0x41, 0x12, 0x8F, 0xF9, 0x27, 0xB6, 0x6E, 0x42, 0x6D, 0xCC},
    "TextureUpload",
    nullptr,
    nullptr,
};

// Each row ties a selector to its parameter list and record type; these have to agree with what
// the handler reads and writes.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kTextureUploadCreate, "create", createParams, TextureUploadCreateParams, nullptr),
    ZUVPLUGIN_ROW(kTextureUploadUnpackBuffer, "unpackBuffer", unpackParams, TextureUploadUnpackParams,
                  nullptr),
    ZUVPLUGIN_ROW(kTextureUploadMatchesPixelBuffer, "matchesPixelBuffer", matchesParams,
                  TextureUploadMatchesParams, nullptr),
    ZUVPLUGIN_ROW(kTextureUploadGetRenderFrameParams, "getRenderFrameParams", renderFrameParams,
                  TextureUploadRenderFrameParams, nullptr),
    ZUVPLUGIN_ROW(kTextureUploadGetRenderTexture, "getRenderTexture", renderTextureParams,
                  TextureUploadRenderTextureParams, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
