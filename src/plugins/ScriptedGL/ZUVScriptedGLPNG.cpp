/*
 * Decodes PNG files through libpng into one malloc'd block of packed rows and can upload the
 * result as an OpenGL texture. Both loaders share decode: the memory loader keeps palette indices
 * and 16-bit samples, while pngBind asks for 8-bit RGB or RGBA. Errors in libpng jump back into
 * decode, which frees what it holds and answers null. pngBind sets the unpack state for tight rows
 * before the upload and puts the caller's values back afterwards. Whoever receives the pixels has
 * to free them.
 */
#include "plugins/ScriptedGL/ZUVScriptedGLPNG.h"

#include "plugins/ScriptedGL/xglContext.h"

#include <png.h>

#include <cstdlib>

namespace {

// Decodes an open file whose 8 signature bytes are still to be read. For a
// texture, palette images become RGB and 16-bit samples 8-bit as well.
void *decode(FILE *file, bool forTexture, ZUVPNGRawInfo *info, uint32_t *channels) {
    png_byte signature[8];
    if (!file || std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        return nullptr;
    // libpng refuses a read structure made for another version than its own.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return nullptr;
    png_infop header = png_create_info_struct(png);
    png_infop end = png_create_info_struct(png);
    if (!header || !end) {
        png_destroy_read_struct(&png, header ? &header : nullptr, end ? &end : nullptr);
        return nullptr;
    }
    // Both pointers change after setjmp and are read after a jump back, which C leaves undefined
    // unless the variables themselves are volatile. They start null so that freeing them early
    // does nothing.
    png_bytep volatile pixels = nullptr;
    png_bytepp volatile rows = nullptr;
    // Errors in libpng and the png_error calls below land here. Keep objects with destructors out
    // of the code that follows, because the jump would skip them.
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        std::free(pixels);
        png_destroy_read_struct(&png, &header, &end);
        return nullptr;
    }
    png_init_io(png, file);
    // The signature has already been taken from the stream, and libpng has to be told or it would
    // look for it again.
    png_set_sig_bytes(png, sizeof signature);
    png_set_user_limits(png, kZUVPNGMaxSide, kZUVPNGMaxSide);
    png_read_info(png, header);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, header, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    if (info) {
        info->width = width;
        info->height = height;
        info->depth = uint32_t(depth);
        info->colorType = uint32_t(colorType);
        info->bytes = 0;
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (forTexture) {
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (depth == 16) png_set_strip_16(png);
    }
    double fileGamma = 0;
    // The default is 1 / 2.2, so for a file without a gamma value 2.2 x 0.4545 = 1 and the samples
    // stay as they are.
    if (!png_get_gAMA(png, header, &fileGamma)) fileGamma = 0.45454545454545453;
    png_set_gamma(png, 2.2, fileGamma);
    // Must come after all transformations and before the row size is asked for, which otherwise
    // would describe the file's rows and not the converted ones.
    png_read_update_info(png, header);
    const uint64_t rowBytes = png_get_rowbytes(png, header);
    const uint64_t bytes = rowBytes * height;
    // An 8-bit RGBA image of 8192 x 8192 is exactly 256 MiB and passes; 16384 x 16384 would be 1
    // GiB and is refused.
    if (bytes == 0 || bytes > kZUVPNGMaxBytes) png_error(png, "image too large");
    pixels = static_cast<png_bytep>(std::malloc(size_t(bytes)));
    rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
    if (!pixels || !rows) png_error(png, "out of memory");
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = pixels + i * rowBytes;
    png_read_image(png, rows);
    std::free(rows);
    // png_read_end can still jump back to the cleanup above, which would free the row table a
    // second time.
    rows = nullptr;
    png_read_end(png, end);
    if (channels) *channels = png_get_channels(png, header);
    png_destroy_read_struct(&png, &header, &end);
    if (info) info->bytes = bytes;
    return pixels;
}

} // namespace

void *pngLoadToMemoryPrv(FILE *file, ZUVPNGRawInfo *info) { return decode(file, false, info, nullptr); }

void *pngLoadToMemory(const char *path, ZUVPNGRawInfo *info) {
    FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return nullptr;
    void *pixels = pngLoadToMemoryPrv(file, info);
    if (std::fclose(file) != 0) {
        std::free(pixels);
        return nullptr;
    }
    return pixels;
}

GLuint pngBind(const xglContext *gl, const char *path, int, int, ZUVPNGInfo *info, int wrapST, int minFilter,
               int magFilter) {
    if (!gl || !gl->genTextures || !gl->bindTexture || !gl->texParameteri || !gl->texImage2D) return 0;
    GLuint name = 0;
    gl->genTextures(1, &name);
    gl->bindTexture(GL_TEXTURE_2D, name);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapST);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapST);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return 0;
    ZUVPNGRawInfo raw{};
    uint32_t channels = 0;
    void *pixels = decode(file, true, &raw, &channels);
    std::fclose(file);
    if (!pixels || (channels != 3 && channels != 4)) {
        std::free(pixels);
        return 0;
    }
    // The rows are packed: OpenGL reads them so, whatever the script set.
    GLint saved[4] = {4, 0, 0, 0};
    const GLenum names[4] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
    const GLint tight[4] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        // With an alignment of 4, OpenGL would step 12 bytes for each 9-byte row of an RGB image 3
        // pixels wide.
        if (gl->getIntegerv) gl->getIntegerv(names[i], &saved[i]);
        if (gl->pixelStorei) gl->pixelStorei(names[i], tight[i]);
    }
    const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    gl->texImage2D(GL_TEXTURE_2D, 0, GLint(channels), GLsizei(raw.width), GLsizei(raw.height), 0, format,
                   GL_UNSIGNED_BYTE, pixels);
    for (int i = 0; i < 4; ++i)
        if (gl->pixelStorei) gl->pixelStorei(names[i], saved[i]);
    std::free(pixels);
    if (info) {
        info->width = raw.width;
        info->height = raw.height;
        info->depth = raw.depth;
        info->alpha =
            raw.colorType == PNG_COLOR_TYPE_GRAY_ALPHA || raw.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 8 : 0;
    }
    return name;
}
