// What GL tests of the suite share: an off-screen colour target to draw into
// and read back, and a shader program built from texts.
#pragma once

#include "platform/gl/ZUVGLContext.h"
#include "platform/base/zuv_export.h"

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zuv::test {

// An RGBA8 framebuffer object of the given size, bound while it lives; the
// context must be locked.
class ZUV_EXPORT GLTarget {
  public:
    GLTarget(int width, int height);
    ~GLTarget();
    GLTarget(const GLTarget &) = delete;
    GLTarget &operator=(const GLTarget &) = delete;
    // Viewport and orthographic projection over 0 ... width, 0 ... height.
    void setUpProjection() const;
    // The pixels, bottom row first, 4 bytes (R G B A) each.
    std::vector<uint8_t> read() const;
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_, height_;
    GLuint framebuffer_ = 0, texture_ = 0;
};

// A program from a vertex and a fragment shader text; 0 (with the log) on failure.
ZUV_EXPORT GLuint buildProgram(const std::string &vertex, const std::string &fragment, std::string *log = nullptr);
// An RGBA8 texture of the target from tightly packed R G B A bytes, nearest filtering, left bound.
ZUV_EXPORT GLuint makeTexture(GLenum target, int width, int height, const void *rgba);
// Draws a quad over 0 ... width, 0 ... height with texture coordinates 0 ... s, 0 ... t.
ZUV_EXPORT void drawQuad(float width, float height, float s, float t);

} // namespace zuv::test
