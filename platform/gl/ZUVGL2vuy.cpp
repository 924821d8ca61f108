/*
 * Allocates and fills half-width RGBA8 textures for packed 4:2:2 pictures and generates the GLSL
 * that reads them. The three functions share one layout: storage and upload round an odd width up
 * to a whole pair, and the shader picks green or alpha by the pixel's parity. A change to the
 * packing has to be made in all three.
 */
#include "platform/gl/ZUVGL2vuy.h"

#include "platform/base/ZUVStringHelpers.h"

namespace zuv {

namespace {
constexpr unsigned kTexture2D = 0x0DE1;

// The capitalised words are placeholders filled in per target. Picture pixel 5 gives column 2.5,
// the centre of texel 2, and being odd takes its luma from alpha.
const char *const kTemplate = R"(
vec3 zuvSample2vuy(SAMPLER image, vec2 coordinate)
{
    vec2 texels = vec2(textureSize(image PAIR_LEVEL));
    // the picture pixel, and the texel holding it and its neighbour of the pair
    float x = floor(coordinate.x TO_PIXELS);
    float column = floor(x / 2.0) + 0.5;
    vec4 pair = LOOKUP(image, vec2(column TO_COORDINATE_X, coordinate.y));
    float luma = mod(x, 2.0) < 0.5 ? pair.g : pair.a;
    return vec3(luma, pair.r, pair.b);
}
)";

} // namespace

std::string glsl2vuySampleFunction(unsigned target) {
    std::string text = kTemplate;
    const bool normalised = target == kTexture2D;
    zuv::replaceAll(text, "SAMPLER", normalised ? "sampler2D" : "sampler2DRect");
    zuv::replaceAll(text, "LOOKUP", normalised ? "texture2D" : "texture2DRect");
    zuv::replaceAll(text, " PAIR_LEVEL", normalised ? ", 0" : "");
    // a 2D coordinate spans the picture's width, twice the texture's
    zuv::replaceAll(text, " TO_PIXELS", normalised ? " * texels.x * 2.0" : "");
    zuv::replaceAll(text, " TO_COORDINATE_X", normalised ? " / texels.x" : "");
    return text;
}

void texImage2DEmpty(GLenum target, GLint internalFormat, GLsizei width, GLsizei height) {
    if (unsigned(internalFormat) == kGLTextureFormat2vuy)
        glTexImage2D(target, 0, GL_RGBA8, (width + 1) / 2, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    else
        glTexImage2D(target, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                   GLenum type, const void *pixels) {
    if (format != kGLFormatYCbCr422 || type != kGLTypeUnsignedShort88) {
        glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
        return;
    }
    GLint rowLength = 0;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    // GL counts the row length in texels of the format passed: 1920 two-byte pixels are 960
    // four-byte texels, 3840 bytes either way. Zero means tightly packed rows and needs no change.
    if (rowLength > 0) glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength / 2);
    glTexSubImage2D(target, level, x / 2, y, (width + 1) / 2, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (rowLength > 0) glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
}

} // namespace zuv
