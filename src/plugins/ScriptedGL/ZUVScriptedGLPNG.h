// PNG files into OpenGL textures (pngBind) and into memory (pngLoadToMemory),
// on libpng. Files come from anywhere: sizes are bounded and a damaged file
// is refused, never half read.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>

struct xglContext;

// What pngLoadToMemory reports: the first three as the file's header gives
// them; then its colour type and the size of the returned buffer.
struct ZUVPNGRawInfo {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t colorType;
    uint64_t bytes;
};

// What pngBind reports: alpha is 8 for grey-with-alpha and RGBA images, else 0.
struct ZUVPNGInfo {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t alpha;
};

// The largest side and the largest decoded image a file may have.
constexpr uint32_t kZUVPNGMaxSide = 16384;
constexpr uint64_t kZUVPNGMaxBytes = 256ull << 20;

// The decoded rows, top row first (released with free), or null when the file
// cannot be opened, is no PNG file, cannot be decoded or cannot be closed.
// Grey images become RGB, and samples are gamma corrected for a 2.2 screen.
void *pngLoadToMemory(const char *path, ZUVPNGRawInfo *info);
void *pngLoadToMemoryPrv(FILE *file, ZUVPNGRawInfo *info);

// Generates a texture name, binds it to GL_TEXTURE_2D with the wrap mode and
// filters, and loads the file into it as 8-bit RGB or RGBA. Answers the name,
// or 0 when the file does not load (the generated name stays bound). Mipmap
// mode 0 and transparency mode -2 (alpha from the image) are the ones known.
GLuint pngBind(const xglContext *gl, const char *path, int mipmap, int transparency, ZUVPNGInfo *info, int wrapST,
               int minFilter, int magFilter);
