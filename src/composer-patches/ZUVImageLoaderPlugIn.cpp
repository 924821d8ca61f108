/*
 * Turns a picture on disk into an image output together with its size in pixels and in composition
 * units. A run does work only when the path input has changed: it resolves the path, reads and
 * decodes the file, copies the pixels into an aligned buffer with padded rows and then publishes
 * the outputs. The checks that can give up come before the first output is set, so a failed run
 * leaves the older picture and its sizes in step with each other. The buffer is handed to the
 * output image together with the callback that frees it.
 */
#include "composer-patches/ZUVImageLoaderPlugIn.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/media/movie/ZUVMovieProbe.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using zuv::QCPortType;
using zuv::Value;

namespace {

// Without a context the decoder still stops at a side no GL implementation takes.
constexpr int32_t kLargestSideWithoutContext = 16384;

// The buffer comes from posix_memalign, for which free is the matching release.
extern "C" void _bufferReleaseCallback(const void *address, void *) { std::free(const_cast<void *>(address)); }

} // namespace

zuv::QCPlugInClass ZUVImageLoaderPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVImageLoaderPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV Image Loader", "A replacement plugin for the standard image downloader plugin, only works with local files");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    c.ports = {{"inputPath", QCPortType::String, zuvPortAttributes("Image Path")},
               {"outputImage", QCPortType::Image, zuvPortAttributes("Image")},
               {"outputImageLoaded", QCPortType::Boolean, zuvPortAttributes("Image Loaded", Value(false))},
               {"outputWidth", QCPortType::Number, zuvPortAttributes("Width", Value(0.0))},
               {"outputHeight", QCPortType::Number, zuvPortAttributes("Height", Value(0.0))},
               {"outputPixelsWide", QCPortType::Index, zuvPortAttributes("Pixels Wide", Value(int64_t(0)))},
               {"outputPixelsHigh", QCPortType::Index, zuvPortAttributes("Pixels High", Value(int64_t(0)))}};
    c.plugInKeys = ZUVPlugIn::plugInKeysWith({});
    c.create = [] { return std::make_unique<ZUVImageLoaderPlugIn>(); };
    return c;
}

size_t ZUVImageLoaderPlugIn::rowBytesForWidth(int32_t width) {
    const size_t row = size_t(width) * 4;
    // Width 4 gives 16 bytes, already a multiple of 16. Width 5 gives 20, so the width is cut to 4
    // pixels, 16 bytes, and one more block of 16 makes 32.
    return row % 16 == 0 ? row : (size_t(width) & ~size_t(3)) * 4 + 16;
}

bool ZUVImageLoaderPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    if (!didValueForInputKeyChange("inputPath")) return true;
    const std::optional<std::string> path = zuvResolvePath(valueForInputKey("inputPath").toString(),
                                                           context.compositionURL(), ZUVAbsolutePathRule::Platform,
                                                           false);
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error)) return true;

    zuv::GLContext *gl = context.CGLContextObj();
    GLint largestSide = kLargestSideWithoutContext;
    GLint viewport[4] = {0, 0, 0, 0};
    if (gl) {
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestSide);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    const std::optional<std::string> bytes = zuv::readFileBytes(*path);
    if (!bytes) return true;
    zuv::ImageLimits limits;
    // Set before decoding, so that a picture too large for a texture is refused by the decoder and
    // not later by GL.
    limits.maximumSide = largestSide;
    std::optional<zuv::Image> picture = zuv::decodeImage(reinterpret_cast<const uint8_t *>(bytes->data()), bytes->size(), limits);
    if (!picture || picture->empty()) return true;

    const int32_t width = picture->width, height = picture->height;
    const size_t rowBytes = rowBytesForWidth(width);
    const long page = sysconf(_SC_PAGESIZE);
    void *buffer = nullptr;
    // The 4096 stands in when sysconf reports no page size, as posix_memalign needs a power of
    // two. No output has been touched yet if the allocation fails.
    if (posix_memalign(&buffer, size_t(page > 0 ? page : 4096), rowBytes * size_t(height)) != 0) return true;
    // Blue, green, red, alpha; the padding of each row transparent.
    for (int32_t row = 0; row < height; ++row) {
        uint8_t *to = static_cast<uint8_t *>(buffer) + size_t(row) * rowBytes;
        std::memcpy(to, picture->bgra.data() + size_t(row) * size_t(width) * 4, size_t(width) * 4);
        // Fresh memory from posix_memalign holds arbitrary bytes. At width 5 a row has 20 bytes of
        // pixels and 12 of padding to clear.
        std::memset(to + size_t(width) * 4, 0, rowBytes - size_t(width) * 4);
    }
    const zuv::QCPlugInContext::Bounds bounds = context.bounds();
    const float viewportWide = float(viewport[2]), viewportHigh = float(viewport[3]);
    setValueForOutputKey(Value(int64_t(width)), "outputPixelsWide");
    setValueForOutputKey(Value(int64_t(height)), "outputPixelsHigh");
    // A picture 960 wide in a viewport 1920 wide, with bounds 2 wide, comes out as 960 / 1920 * 2
    // = 1 unit. Without a context the viewport stays 0 and the answer is 0 instead of a division
    // by zero.
    setValueForOutputKey(Value(viewportWide > 0 ? double(float(width) / viewportWide * float(bounds.width)) : 0.0),
                         "outputWidth");
    setValueForOutputKey(Value(viewportHigh > 0 ? double(float(height) / viewportHigh * float(bounds.height)) : 0.0),
                         "outputHeight");
    setImageForOutputKey(context.outputImageProviderFromBuffer(zuv::QCPlugInContext::PixelFormat::BGRA8, width, height,
                                                               buffer, rowBytes, _bufferReleaseCallback, nullptr,
                                                               context.colorSpace(), true),
                         "outputImage");
    setValueForOutputKey(Value(true), "outputImageLoaded");
    loadedRowBytes_ = rowBytes;
    return true;
}
