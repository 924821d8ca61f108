// What hosts of the "TextureUpload" plug-in pass and receive: its selectors,
// their parameter records and the state record in the locals block.
//
// The host creates an "OpenGLContext" instance (or another plug-in answering
// its selectors) and hands it to 'uncr'; that instance must outlive this one.
#pragma once

#include "plugins/OpenGLContext/OpenGLContextPlugIn.h"
#include "platform/media/ZUVPixelBuffer.h"

enum : uint32_t {
    kTextureUploadCreate = ZUV_FOURCC('u', 'n', 'c', 'r'),
    kTextureUploadUnpackBuffer = ZUV_FOURCC('u', 'n', 'u', 'n'),
    kTextureUploadMatchesPixelBuffer = ZUV_FOURCC('u', 'n', 'm', 'a'),
    kTextureUploadGetRenderFrameParams = ZUV_FOURCC('u', 'n', 'g', 'r'),
    kTextureUploadGetRenderTexture = ZUV_FOURCC('u', 'n', 'g', 't'),
};

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
struct TextureUploadCreateParams {
    ZUVPlugInEntry *m_context; // the context plug-in instance
    ZUVPixelBufferRef m_pixelBuffer;
    const OpenGLUnpackAttributes *m_unpackAttributes;
};
struct TextureUploadUnpackParams {
    ZUVPixelBufferRef m_pixelBuffer;
};
struct TextureUploadMatchesParams {
    ZUVPixelBufferRef m_pixelBuffer;
    int32_t m_matches; // out
};
// All out; only the texture fields are written, the others keep what the caller put there.
struct TextureUploadRenderFrameParams {
    void *m_cgl_ctx;
    float m_frameWidth, m_frameHeight;
    float m_rect[4];
    float m_zPosition, m_opacity, m_alpha;
    int32_t m_textureWidth, m_textureHeight, m_textureName, m_textureTarget;
};
// All out.
struct TextureUploadRenderTextureParams {
    int32_t m_textureWidth, m_textureHeight, m_textureIn, m_textureOut, m_textureTarget;
};

// The state record: the locals block.
struct TextureUploadState {
    zuv::GLContext *context; // from the context plug-in
    uint32_t unpackBuffers[2];
    int32_t width, height, bytesPerRow, bytesPerPixel;
    uint32_t frameCounter;
    uint32_t textureCount;
    uint32_t renderState; // 0 after an upload, then 1 or 2: output A or B written last
    OpenGLTextureEntry textures[3]; // input, output A, output B
    OpenGLUnpackAttributes inputAttributes;
    OpenGLUnpackAttributes outputAttributes;
    ZUVPlugInEntry *contextPlugIn;
};
#pragma pack(pop)

static_assert(sizeof(TextureUploadCreateParams) == 24 && sizeof(TextureUploadUnpackParams) == 8);
static_assert(sizeof(TextureUploadMatchesParams) == 12 && offsetof(TextureUploadMatchesParams, m_matches) == 8);
static_assert(sizeof(TextureUploadRenderFrameParams) == 60 &&
              offsetof(TextureUploadRenderFrameParams, m_textureWidth) == 44);
static_assert(sizeof(TextureUploadRenderTextureParams) == 20);
static_assert(sizeof(TextureUploadState) == 140 && offsetof(TextureUploadState, textures) == 44 &&
              offsetof(TextureUploadState, inputAttributes) == 68 && offsetof(TextureUploadState, contextPlugIn) == 132);
