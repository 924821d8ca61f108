// Shared surfaces: a BGRA picture that one process draws and others show,
// named by a global id. A surface is a POSIX shared-memory segment, readable
// and writable by its owner's user only (mode 0600), holding a small header
// (magic, width, height, bytes per row, each a 32-bit number in host order)
// and then the rows of pixels.
//
// The process that creates a surface owns its name: the segment is unlinked
// when the creator's object goes; processes that looked it up keep their
// mapping until their own objects go.
#pragma once

#include "zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zuv {

class ZUV_EXPORT GLSharedSurface {
  public:
    // A new zeroed surface with a fresh global id; null (with the reason) when it cannot be made.
    static std::shared_ptr<GLSharedSurface> create(int32_t width, int32_t height, std::string *error = nullptr);
    // The surface of that id; null when there is none or the segment is not a
    // well-formed surface.
    static std::shared_ptr<GLSharedSurface> lookup(uint32_t globalID);
    // The segment name of an id ("/zuv-surface-<user id>-<id>").
    static std::string segmentName(uint32_t globalID);
    ~GLSharedSurface();
    GLSharedSurface(const GLSharedSurface &) = delete;
    GLSharedSurface &operator=(const GLSharedSurface &) = delete;

    uint32_t globalID() const { return id_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    size_t bytesPerRow() const { return bytesPerRow_; }
    // The first pixel row (B, G, R, A bytes).
    uint8_t *baseAddress() const { return pixels_; }

    // Bytes before the first row.
    static constexpr size_t kHeaderSize = 16;
    static constexpr uint32_t kMagic = 0x5A535246; // 'ZSRF'

  private:
    GLSharedSurface() = default;
    uint32_t id_ = 0;
    int32_t width_ = 0, height_ = 0;
    size_t bytesPerRow_ = 0;
    void *mapping_ = nullptr;
    size_t mappingSize_ = 0;
    uint8_t *pixels_ = nullptr;
    bool owner_ = false;
};

} // namespace zuv
