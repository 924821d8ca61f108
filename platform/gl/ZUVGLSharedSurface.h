// Shared surfaces: a picture that one process draws and others show, named
// by a global id. A surface is a POSIX shared-memory segment, readable and
// writable by its owner's user only (mode 0600), holding a small header
// (magic, width, height, bytes per row, pixel format, allocation size, lock
// word, reserved: each a 32-bit number in host order) and then the rows of
// pixels.
//
// Pixel formats: 'BGRA' (the default; B, G, R, A bytes), 'RGBA' (R, G, B, A)
// and '2vuy' (packed 4:2:2, bytes Cb Y0 Cr Y1 per pixel pair). Rows are padded
// to 16 bytes. The allocation size is the bytes of all rows.
//
// The lock word lets one process at a time hold a surface while it writes or
// reads the pixels: it holds the holder's process id, or 0. A lock that is
// not had within the wait given is refused; a lock whose holder process has
// gone is taken over.
//
// The process that creates a surface owns its name: the segment is unlinked
// when the creator's object goes; processes that looked it up keep their
// mapping until their own objects go. Only segments of the caller's own user,
// under the user's own names, are looked up.
#pragma once

#include "platform/base/zuv_export.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zuv {

class ZUV_EXPORT GLSharedSurface {
  public:
    static constexpr uint32_t kPixelFormatBGRA = 0x42475241u; // 'BGRA'
    static constexpr uint32_t kPixelFormatRGBA = 0x52474241u; // 'RGBA'
    static constexpr uint32_t kPixelFormat2vuy = 0x32767579u; // '2vuy'

    // A new zeroed surface with a fresh global id; null (with the reason) when it cannot be made.
    static std::shared_ptr<GLSharedSurface> create(int32_t width, int32_t height, std::string *error = nullptr,
                                                   uint32_t pixelFormat = kPixelFormatBGRA);
    // The surface of that id; null when there is none or the segment is not a
    // well-formed surface of this user.
    static std::shared_ptr<GLSharedSurface> lookup(uint32_t globalID);
    // The segment name of an id ("/zuv-surface-<user id>-<id>").
    static std::string segmentName(uint32_t globalID);
    // Bytes a pixel takes in a format; 0 for a format surfaces do not take.
    static size_t bytesPerPixel(uint32_t pixelFormat);
    ~GLSharedSurface();
    GLSharedSurface(const GLSharedSurface &) = delete;
    GLSharedSurface &operator=(const GLSharedSurface &) = delete;

    // Read once when the surface was made or found: a writer that changes the
    // header later changes nothing here.
    uint32_t globalID() const { return id_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    size_t bytesPerRow() const { return bytesPerRow_; }
    uint32_t pixelFormat() const { return pixelFormat_; }
    // The bytes of all rows, all inside the mapping.
    size_t allocationSize() const { return allocationSize_; }
    // The first pixel row.
    uint8_t *baseAddress() const { return pixels_; }

    // Takes the surface's lock for this process, waiting at most wait; false when it is held elsewhere.
    bool lock(std::chrono::milliseconds wait = std::chrono::milliseconds(10));
    void unlock();
    // The process id holding the lock, 0 when none does.
    int32_t lockHolder() const;

    // Bytes before the first row.
    static constexpr size_t kHeaderSize = 32;
    static constexpr uint32_t kMagic = 0x5A535246; // 'ZSRF'

  private:
    GLSharedSurface() = default;
    uint32_t *lockWord() const;
    uint32_t id_ = 0;
    int32_t width_ = 0, height_ = 0;
    size_t bytesPerRow_ = 0;
    uint32_t pixelFormat_ = kPixelFormatBGRA;
    size_t allocationSize_ = 0;
    void *mapping_ = nullptr;
    size_t mappingSize_ = 0;
    uint8_t *pixels_ = nullptr;
    bool owner_ = false;
};

} // namespace zuv
