// Packed 4:2:2 pictures ('2vuy') in OpenGL without the platform's 4:2:2
// texture: the picture is uploaded as a half-width RGBA8 texture, each texel
// holding the bytes Cb Y0 Cr Y1 of two picture pixels, and shaders read it
// through one GLSL function. Wherever a texture format is stored or sent,
// kGLTextureFormat2vuy still names such a texture.
#pragma once

#include "platform/base/zuv_export.h"

#include <GL/gl.h>

#include <string>

namespace zuv {

// GL_RGB_422_APPLE: the texture-format value that stands for a '2vuy' texture.
constexpr unsigned kGLTextureFormat2vuy = 0x8A1F;
// GL_YCBCR_422_APPLE and GL_UNSIGNED_SHORT_8_8_APPLE: the upload format and type the value stands for.
constexpr unsigned kGLFormatYCbCr422 = 0x85B9;
constexpr unsigned kGLTypeUnsignedShort88 = 0x85BA;

// GLSL (version 1.50, compatibility profile) of the function
//   vec3 zuvSample2vuy(<sampler> image, vec2 coordinate)
// that answers (Y', Cb, Cr), each 0 ... 1, of the picture pixel at the
// coordinate. The coordinate is the one a full-width texture of the picture
// would take: normalised for GL_TEXTURE_2D, in picture pixels for a rectangle
// texture (any other target); the sampler type follows the target. Chroma is
// taken from the texel of the pixel pair, not interpolated.
ZUV_EXPORT std::string glsl2vuySampleFunction(unsigned textureTarget);

// Gives the texture bound to target empty storage for a picture of width x
// height: internal format kGLTextureFormat2vuy makes the picture's half-width
// RGBA8 texture, any other internal format is taken as it is (RGBA bytes).
ZUV_EXPORT void texImage2DEmpty(GLenum target, GLint internalFormat, GLsizei width, GLsizei height);

// glTexSubImage2D that also takes the platform's 4:2:2 upload (format
// kGLFormatYCbCr422, type kGLTypeUnsignedShort88) into a '2vuy' texture: x,
// width and a set unpack row length count picture pixels and are halved for
// the texture's texels. Every other format and type goes to GL unchanged.
ZUV_EXPORT void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                              GLenum format, GLenum type, const void *pixels);

} // namespace zuv
