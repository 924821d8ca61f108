// Still images into premultiplied RGBA with FFmpeg: the bytes of an image
// file (PNG, JPEG, TIFF, BMP, GIF and the other still-image formats that
// libavcodec reads, recognised from the bytes), and the loading of those
// bytes from a file path or a file, http or https URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuv::image {

// The most bytes a decoded picture may take (8192 x 8192 pixels of 4 bytes).
constexpr uint64_t kMaxPictureBytes = uint64_t(1) << 28;
// The most bytes read from a file or URL.
constexpr uint64_t kMaxSourceBytes = uint64_t(1) << 28;
// How long reading a URL may take in all.
constexpr int kURLTimeoutSeconds = 30;

enum class DecodeStatus {
    Decoded,
    NotAnImage,     // unreadable, or not a still image
    VectorDocument, // PDF or SVG: no pixels of its own
    TooLarge,       // beyond kMaxPictureBytes
    NoMemory,       // the allocator gave nothing
};

// width x height x 4 in 64 bits, when it is within kMaxPictureBytes.
std::optional<uint64_t> pictureBytes(int64_t width, int64_t height);

// True for the signature of a PDF or an SVG document.
bool isVectorDocument(const uint8_t *bytes, size_t size);

// Gives the bytes for the picture, or null.
using Allocate = std::function<uint8_t *(uint32_t size)>;

struct Picture {
    uint8_t *pixels = nullptr; // from the allocator
    int32_t width = 0, height = 0;
};

// Decodes the first picture of the bytes into rows of width x 4 bytes, top
// row first, R G B A with premultiplied alpha. When a conversion fails after
// the allocation, out.pixels is set though the status is not Decoded: the
// caller frees it.
DecodeStatus decode(const uint8_t *bytes, size_t size, const Allocate &allocate, Picture &out);

// The bytes of a file, up to kMaxSourceBytes; nothing when it cannot be read or is larger.
std::optional<std::vector<uint8_t>> readFile(const std::string &path);

// The bytes behind a file, http or https URL, up to kMaxSourceBytes and
// within kURLTimeoutSeconds; nothing for any other scheme or on failure.
std::optional<std::vector<uint8_t>> readURL(const std::string &url);

} // namespace zuv::image
