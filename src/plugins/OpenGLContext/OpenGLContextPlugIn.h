// The "OpenGLContext" plug-in: one headless OpenGL context per instance
// (a zuv::GLContext) and the context work that plug-ins such as
// "TextureUpload" leave to it: handing out the context, making and deleting
// textures and pixel unpack buffers, entering the context for an upload and
// setting up a render pass from one of its textures into another.
//
// Every call's block has the 12-byte header; callers pass a zeroed block of
// kOpenGLContextBlockSize bytes. The thread that enters the context ('glet')
// and makes GL calls with it holds the context's lock; the other selectors
// take it themselves. The context lives as long as the instance: nothing of
// it may be used after 'tpfi'.
#pragma once

#include "platform/gl/ZUVGLContext.h"
#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kOpenGLContextGet = ZUV_FOURCC('g', 'l', 'g', 'c'),            // the context
    kOpenGLContextCreateTextures = ZUV_FOURCC('g', 'l', 'c', 't'), // textures of a picture size
    kOpenGLContextCreateBuffers = ZUV_FOURCC('g', 'l', 'c', 'p'),  // pixel unpack buffers
    kOpenGLContextEnter = ZUV_FOURCC('g', 'l', 'e', 't'),          // ready for an upload on this thread
    kOpenGLContextDeleteTextures = ZUV_FOURCC('g', 'l', 'd', 't'),
    kOpenGLContextPreparePass = ZUV_FOURCC('g', 'l', 'p', 't'), // draw from one texture into another
};

// The largest block any selector needs.
constexpr size_t kOpenGLContextBlockSize = 64;

#pragma pack(push, 1)
// What a texture is made with and uploaded by; the caller's 32-byte record.
struct OpenGLUnpackAttributes {
    uint32_t internalFormat; // of 4-byte pixels (0: GL_RGBA8); 2-byte pixels make '2vuy' textures
    uint32_t target;         // GL_TEXTURE_2D or the rectangle target
    uint32_t format;         // of the uploaded pixels
    uint32_t filter;         // minification and magnification (0: GL_LINEAR)
    uint32_t type;           // of the uploaded pixels
    uint32_t reserved;
    uint32_t bufferUsage;  // of pixel unpack buffers; 0 makes none
    uint32_t bufferAccess; // with which they are mapped
};
// A texture the plug-in made: its name and the internal format it was made
// with (kGLTextureFormat2vuy for a '2vuy' picture).
struct OpenGLTextureEntry {
    uint32_t name;
    uint32_t internalFormat;
};

struct OpenGLGetParams {
    zuv::GLContext *m_context; // out
};
struct OpenGLCreateTexturesParams {
    OpenGLTextureEntry *m_entries; // out: m_count entries
    int32_t m_count;
    int32_t m_width, m_height; // in picture pixels
    int32_t m_bytesPerRow;
    int32_t m_bytesPerPixel;
    const OpenGLUnpackAttributes *m_attributes;
};
struct OpenGLCreateBuffersParams {
    uint32_t *m_names; // out: m_count names, left 0 when the attributes ask for none
    int32_t m_count;
    uint32_t m_target;
    uint32_t m_size;
    const OpenGLUnpackAttributes *m_attributes;
};
struct OpenGLEnterParams {
    OpenGLUnpackAttributes m_attributes;
};
struct OpenGLDeleteTexturesParams {
    OpenGLTextureEntry *m_entries; // names set to 0 afterwards
    int32_t m_count;
};
struct OpenGLPreparePassParams {
    uint32_t m_input;
    uint32_t m_output;
};
#pragma pack(pop)

static_assert(sizeof(OpenGLUnpackAttributes) == 32 && offsetof(OpenGLUnpackAttributes, bufferUsage) == 24);
static_assert(sizeof(OpenGLTextureEntry) == 8 && sizeof(OpenGLGetParams) == 8);
static_assert(sizeof(OpenGLCreateTexturesParams) == 36 && offsetof(OpenGLCreateTexturesParams, m_attributes) == 28);
static_assert(sizeof(OpenGLCreateBuffersParams) == 28 && offsetof(OpenGLCreateBuffersParams, m_attributes) == 20);
static_assert(sizeof(OpenGLEnterParams) == 32 && sizeof(OpenGLDeleteTexturesParams) == 12 &&
              sizeof(OpenGLPreparePassParams) == 8);
static_assert(ZUVPLUGIN_PARAMS_HEADER_SIZE + sizeof(OpenGLCreateTexturesParams) <= kOpenGLContextBlockSize);
