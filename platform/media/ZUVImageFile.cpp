/*
 * Encodes rows of RGBA pixels as PNG or JPEG and passes the bytes to a caller-supplied write
 * function. The public entry points meet in ZUVImageFileWriteRGBAWithQuality, which checks the
 * arguments and picks an encoder, so the two encoders test none of them again. Both encoders leave
 * library errors by a long jump, which skips C++ destructors, so their own frames must hold no
 * object that needs one. PNG output reaches the write function piece by piece during encoding,
 * while JPEG output is collected in memory and written in one call.
 */
#include "platform/media/ZUVImageFile.h"

#include "platform/base/ZUVStringHelpers.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

// Bundles the write function with its context, because libpng carries just one user pointer to
// pngWrite.
struct Sink {
    ZUVImageWriteFunction write;
    void *context;
};

// libpng and libjpeg report failures by jumping back here; the functions
// that set the jump point hold only plain data.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto *sink = static_cast<Sink *>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in writePNG, which turns the failed write
    // into -2.
    if (sink->write(sink->context, data, length) != 0) png_error(png, "write failed");
}
// An empty flush function is still needed, since libpng would otherwise use its default, which
// treats the user pointer as a FILE.
void pngFlush(png_structp) {}

int32_t writePNG(const uint8_t *pixels, int32_t width, int32_t height, size_t bytesPerRow, Sink *sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures: no write struct at all, or a write struct whose info struct could not
    // be made and which must still be freed.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -2;
    }
    // The jump point must be set before any call that can fail. png and info do not change after
    // it, so both are still valid to destroy when control comes back here. Pieces already handed
    // to the sink are not taken back.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -2;
    }
    png_set_write_fn(png, sink, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * bytesPerRow));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// manager must stay the first member: libjpeg keeps a pointer to it, and jpegErrorExit casts that
// pointer back to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
// Must not return to libjpeg. The library's standard handler would end the process instead.
void jpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1); }
void jpegSilence(j_common_ptr, int) {}

int32_t writeJPEG(const uint8_t *pixels, int32_t width, int32_t height, size_t bytesPerRow, int32_t quality,
                  uint8_t *rgbRow, Sink *sink) {
    jpeg_compress_struct cinfo;
    JpegError error;
    unsigned char *encoded = nullptr;
    unsigned long encodedLength = 0;
    // jpeg_std_error fills in every handler, so the two replacements have to come after it.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegSilence;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(encoded);
        return -2;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &encoded, &encodedLength);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    // The component count and color space must be set before jpeg_set_defaults, which derives its
    // settings from them, and the quality after it, because the defaults include a quality of
    // their own.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *src = pixels + size_t(y) * bytesPerRow;
        // Packs one row by copying three of every four bytes: pixel 1 moves from source offset 4
        // to offset 3. Row padding beyond width * 4 is never read.
        for (int32_t x = 0; x < width; ++x) std::memcpy(rgbRow + size_t(x) * 3, src + size_t(x) * 4, 3);
        JSAMPROW row = rgbRow;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing flushes the last data and settles encoded and encodedLength, so the sink can be
    // called only after this.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const int32_t result = sink->write(sink->context, encoded, encodedLength) == 0 ? 0 : -2;
    // jpeg_mem_dest allocates the buffer with malloc and leaves it to the caller to free.
    std::free(encoded);
    return result;
}

} // namespace

ZUVImageFileType ZUVImageFileTypeForPath(const char *path) {
    if (!path) return ZUVImageFile_None;
    const std::string_view name(path);
    if (zuv::endsWithIgnoringCase(name, ".png")) return ZUVImageFile_PNG;
    if (zuv::endsWithIgnoringCase(name, ".jpg") || zuv::endsWithIgnoringCase(name, ".jpeg"))
        return ZUVImageFile_JPEG;
    return ZUVImageFile_None;
}

int32_t ZUVImageFileWriteRGBA(ZUVImageFileType type, const uint8_t *pixels, int32_t width, int32_t height,
                              size_t bytesPerRow, ZUVImageWriteFunction write, void *context) {
    return ZUVImageFileWriteRGBAWithQuality(type, pixels, width, height, bytesPerRow, ZUVImageFileDefaultJPEGQuality,
                                            write, context);
}

int32_t ZUVImageFileWriteRGBAWithQuality(ZUVImageFileType type, const uint8_t *pixels, int32_t width, int32_t height,
                                         size_t bytesPerRow, int32_t quality, ZUVImageWriteFunction write,
                                         void *context) {
    // width is tested before the cast, since a negative width would become a huge size_t. A width
    // of 100 needs at least 400 bytes per row.
    if (!pixels || !write || width < 1 || height < 1 || bytesPerRow < size_t(width) * 4) return -1;
    if (quality < 1 || quality > 100) return -1;
    Sink sink{write, context};
    switch (type) {
    case ZUVImageFile_PNG: return writePNG(pixels, width, height, bytesPerRow, &sink);
    case ZUVImageFile_JPEG: {
        // The row buffer lives here rather than in writeJPEG, so that a jump out of libjpeg lands
        // below this frame and the vector is still destroyed normally.
        std::vector<uint8_t> rgbRow(size_t(width) * 3);
        return writeJPEG(pixels, width, height, bytesPerRow, quality, rgbRow.data(), &sink);
    }
    default: return -1;
    }
}

std::optional<std::string> zuv::media::encodeImageRGBA(ZUVImageFileType type, const uint8_t *pixels, int32_t width,
                                                       int32_t height, size_t bytesPerRow, int32_t quality) {
    std::string bytes;
    // The lambda captures nothing, so it converts to the plain function pointer; the string
    // travels as the context.
    const int32_t status = ZUVImageFileWriteRGBAWithQuality(
        type, pixels, width, height, bytesPerRow, quality,
        [](void *out, const void *data, size_t length) -> int32_t {
            static_cast<std::string *>(out)->append(static_cast<const char *>(data), length);
            return 0;
        },
        &bytes);
    // Bytes gathered before a failure are dropped, so a caller never sees a partial image.
    if (status != 0) return std::nullopt;
    return bytes;
}
