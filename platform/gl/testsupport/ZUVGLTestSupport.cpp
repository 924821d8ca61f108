/*
 * Wraps the OpenGL steps that tests repeat: drawing into a texture-backed framebuffer, reading its
 * bytes back, and making programs, textures and quads. A GLTarget binds its framebuffer and sets
 * the projection on construction, so the draws that follow land in it until its destructor binds
 * framebuffer 0. The calls work on the current context's state, so that context must outlive the
 * target.
 */
#include "platform/gl/testsupport/ZUVGLTestSupport.h"

#include "platform/gl/ZUVGLShaderText.h"

#include <GL/glext.h>

namespace zuv::test {

GLTarget::GLTarget(int width, int height) : width_(width), height_(height) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    setUpProjection();
}

GLTarget::~GLTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
}

void GLTarget::setUpProjection() const {
    glViewport(0, 0, width_, height_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, so drawQuad(8, 4, ...) exactly fills an 8 x 4 target.
    glOrtho(0, width_, 0, height_, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

std::vector<uint8_t> GLTarget::read() const {
    std::vector<uint8_t> pixels(size_t(width_) * size_t(height_) * 4);
    glFinish();
    // Rows follow each other without padding: column x of row y starts at byte (y * width + x) *
    // 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

GLuint buildProgram(const std::string &vertex, const std::string &fragment, std::string *log) {
    return buildGLSLProgram(vertex, fragment, log);
}

GLuint makeTexture(GLenum target, int width, int height, const void *rgba) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    // Only level 0 is uploaded; with GL's default mipmapping filter a GL_TEXTURE_2D would be
    // incomplete and could not be sampled.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(target, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return texture;
}

void drawQuad(float width, float height, float s, float t) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(s, 0);
    glVertex2f(width, 0);
    glTexCoord2f(s, t);
    glVertex2f(width, height);
    glTexCoord2f(0, t);
    glVertex2f(0, height);
    glEnd();
}

} // namespace zuv::test
