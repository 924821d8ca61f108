/*
 * Draws a composition into an offscreen framebuffer and hands the pixels back as bytes.
 * drawComponents locks the context, binds a CanvasFramebuffer, saves the GL state and sets up a
 * projection centred on the picture. The components then draw in z-order, and their overlays
 * follow in a second pass so that they lie above all the components. Reading back comes before the
 * state is restored, while the framebuffer is still bound.
 */
#include "apps/Ivrent/model/CanvasDrawing.h"

#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/QuartzComponent.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace ivrent {
namespace {

// A colour and depth framebuffer of the size, bound while it lives; the context is locked.
class CanvasFramebuffer {
  public:
    CanvasFramebuffer(int width, int height) {
        // Asked before the new framebuffer is bound, because the destructor binds this one again.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_);
        glGenRenderbuffers(2, renderbuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~CanvasFramebuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous_));
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(2, renderbuffers_);
    }
    CanvasFramebuffer(const CanvasFramebuffer &) = delete;
    CanvasFramebuffer &operator=(const CanvasFramebuffer &) = delete;
    bool complete() const { return complete_; }

  private:
    GLint previous_ = 0;
    GLuint framebuffer_ = 0, renderbuffers_[2] = {0, 0};
    bool complete_ = false;
};

} // namespace

std::vector<uint8_t> drawComponents(Composition &composition, zuv::GLContext &context,
                                    const CanvasPicture &picture, double time, const zuv::Value &arguments) {
    const int width = picture.width, height = picture.height;
    if (width <= 0 || height <= 0) return {};
    const size_t rowBytes = size_t(width) * 4;
    std::vector<uint8_t> pixels(rowBytes * size_t(height));
    zuv::GLContext::Lock lock(context);
    // Declared after the lock and so destroyed before it, which keeps the GL deletions under the
    // lock on the early return as well.
    CanvasFramebuffer target(width, height);
    if (!target.complete()) return {};
    // The attribute stack does not hold the matrices themselves, so each matrix stack is pushed on
    // its own below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum mode : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glPushMatrix();
        glLoadIdentity();
    }
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClearDepth(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A drawing-space point v lands zoom x (v - centre) from the picture's centre.
    const float mx = float(width) * 0.5f, my = float(height) * 0.5f;
    glMatrixMode(GL_PROJECTION);
    glOrtho(-mx, mx, -my, my, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    // Points are translated first and scaled second, the reverse of the call order. With width
    // 200, zoom 2 and centreX 50, x = 60 becomes 10, then 20, and lands in column 120.
    glScalef(picture.zoom, picture.zoom, 1);
    glTranslatef(-picture.centreX, -picture.centreY, 0);
    const auto components = composition.componentsSortedByZLevel();
    for (QuartzComponent *component : components)
        component->renderForView(time, context, arguments);
    // Selected again so that the overlays start in model-view mode even if a component left
    // another mode current.
    glMatrixMode(GL_MODELVIEW);
    for (QuartzComponent *component : components)
        component->renderOverlaysForView(context);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> bottomUp(pixels.size());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    for (GLenum mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    // Comes after the matrix loop because the saved attributes include the matrix mode, which that
    // loop changes.
    glPopAttrib();
    // GL's rows run bottom up.
    for (int row = 0; row < height; ++row)
        std::memcpy(pixels.data() + size_t(row) * rowBytes,
                    bottomUp.data() + size_t(height - 1 - row) * rowBytes, rowBytes);
    return pixels;
}

} // namespace ivrent
