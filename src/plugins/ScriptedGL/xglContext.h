// The OpenGL entry points of one ScriptedGL instance that the texture, font
// and sprite helpers draw with: the "GL context" their operations take. They
// act on the instance's context, which the caller holds locked; an entry
// point this OpenGL lacks is null and the helpers then skip the call.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

struct xglContext {
    decltype(&::glGenTextures) genTextures = nullptr;
    decltype(&::glBindTexture) bindTexture = nullptr;
    decltype(&::glDeleteTextures) deleteTextures = nullptr;
    decltype(&::glTexParameteri) texParameteri = nullptr;
    decltype(&::glTexImage2D) texImage2D = nullptr;
    decltype(&::glPixelStorei) pixelStorei = nullptr;
    decltype(&::glGetIntegerv) getIntegerv = nullptr;
    decltype(&::glGetFloatv) getFloatv = nullptr;
    decltype(&::glBegin) begin = nullptr;
    decltype(&::glEnd) end = nullptr;
    decltype(&::glTexCoord2d) texCoord2d = nullptr;
    decltype(&::glTexCoord2f) texCoord2f = nullptr;
    decltype(&::glVertex3d) vertex3d = nullptr;
    decltype(&::glVertex3i) vertex3i = nullptr;
    decltype(&::glPushMatrix) pushMatrix = nullptr;
    decltype(&::glPopMatrix) popMatrix = nullptr;
    decltype(&::glPushAttrib) pushAttrib = nullptr;
    decltype(&::glPopAttrib) popAttrib = nullptr;
    decltype(&::glEnable) enable = nullptr;
    decltype(&::glDisable) disable = nullptr;
    decltype(&::glShadeModel) shadeModel = nullptr;
    decltype(&::glMap2f) map2f = nullptr;
    decltype(&::glMapGrid2f) mapGrid2f = nullptr;
    decltype(&::glEvalMesh2) evalMesh2 = nullptr;
    decltype(&::glMatrixMode) matrixMode = nullptr;
    decltype(&::glLoadMatrixf) loadMatrixf = nullptr;
    decltype(&::glTranslatef) translatef = nullptr;
};

// A coordinate truncated toward zero, held inside the integers.
inline int32_t xglTruncate(double value) {
    if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return int32_t(value);
}
