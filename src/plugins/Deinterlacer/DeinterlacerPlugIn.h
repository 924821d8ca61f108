// What hosts of the "Deinterlacer" plug-in pass and receive: its selectors,
// their parameter records and the instance record in the locals block.
//
// The host hands the plug-in the OpenGL context it renders in (a
// zuv::GLContext); the plug-in locks it around its own GL calls, so a host
// that holds the lock itself may call from the thread holding it.
#pragma once

#include "platform/gl/ZUVGLContext.h"
#include "core/plugin/ZUVPlugIn.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kDeinterlacerRender = ZUV_FOURCC('d', 'f', 'd', 'r'),
    kDeinterlacerDoShader = ZUV_FOURCC('d', 'f', 'o', 'o'),
    kDeinterlacerMipMapping = ZUV_FOURCC('d', 'f', 'm', 'm'),
    kDeinterlacerFieldOrder = ZUV_FOURCC('d', 'f', 'f', 'o'),
    kDeinterlacerAnisotropy = ZUV_FOURCC('d', 'f', 'a', 'y'),
    kDeinterlacerLODBias = ZUV_FOURCC('d', 'f', 'l', 'b'),
    kDeinterlacerSGInit = ZUV_FOURCC('s', 'g', 'i', 'n'),
    kDeinterlacerActivate = ZUV_FOURCC('s', 'h', 'a', 'c'),
    kDeinterlacerDeactivate = ZUV_FOURCC('s', 'h', 'd', 'a'),
    kDeinterlacerFieldOffset = ZUV_FOURCC('s', 'h', 'f', 'o'),
};

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
struct DeinterlacerRenderParams {
    zuv::GLContext *m_context;
    int32_t m_textureIn;
    int32_t m_width; // not used
    int32_t m_height;
    int32_t m_textureOut; // out
};
struct DeinterlacerSGInitParams {
    zuv::GLContext *m_context;
};
struct DeinterlacerActivateParams {
    int32_t m_height;
    int32_t m_field;
};
#pragma pack(pop)

// The instance record (the locals block). Every GL name in it belongs to context.
struct DeinterlacerLocals {
    zuv::GLContext *context;
    GLuint framebuffer;
    GLuint outputTexture;
    int32_t outputWidth, outputHeight; // the input height the output texture was made for
    GLuint vertexShader, fragmentShader, program;
    uint8_t mipmapping;
    uint8_t evenField;
    uint8_t useShader;
    int32_t anisotropy;
    int32_t lodBias;
    float fieldOffset; // stored by 'shfo'; no drawing reads it
};

static_assert(sizeof(DeinterlacerRenderParams) == 24 && offsetof(DeinterlacerRenderParams, m_textureOut) == 20);
static_assert(sizeof(DeinterlacerSGInitParams) == 8 && sizeof(DeinterlacerActivateParams) == 8);
static_assert(sizeof(DeinterlacerLocals) == 56 && offsetof(DeinterlacerLocals, mipmapping) == 36 &&
              offsetof(DeinterlacerLocals, anisotropy) == 40 && offsetof(DeinterlacerLocals, fieldOffset) == 48);
