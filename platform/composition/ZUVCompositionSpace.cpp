/*
 * Maps composition units onto the viewport by scaling y with its aspect: 1920 by 1080 gives a half
 * height of 0.5625, which lands on 1 under an identity projection.
 */
#include "platform/composition/ZUVCompositionSpace.h"

#include <GL/gl.h>

namespace zuv {

CompositionSpace::CompositionSpace(bool fromIdentity) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double aspect = viewport[3] > 0 ? double(viewport[2]) / double(viewport[3]) : 1.0;
    halfHeight_ = 1.0 / aspect;
    viewportWidth_ = viewport[2];
    viewportHeight_ = viewport[3];
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    if (fromIdentity) glLoadIdentity();
    glScaled(1, aspect, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (fromIdentity) glLoadIdentity();
}

CompositionSpace::~CompositionSpace() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    // Comes last, for it also puts back the matrix mode that the pops above changed.
    glPopAttrib();
}

} // namespace zuv
