// The GLU and GLUT helpers: perspective and look-at matrices, cubes drawn by
// the plug-in and spheres drawn with GLU quadrics, on the instance's context.
#include "plugins/ScriptedGL/ZUVScriptedGLCall.h"

#include <GL/glu.h>

#include <cmath>

using namespace zuv::scriptedgl;

namespace {

// These functions have no place in the table of generated entry points; they reach OpenGL through
// entry() with a named member instead.
constexpr uint32_t kNoSlot = UINT32_MAX;

// Stops at the first argument that fails, with out filled only up to there. Converting an object
// can run script code, so the callers do this before they ask for an entry point and thereby lock
// the context.
bool numbers(Call &call, unsigned count, double *out) {
    if (!call.require(count)) return false;
    for (unsigned i = 0; i < count; ++i)
        if (!call.toD(i, &out[i])) return false;
    return true;
}

bool zuvScriptedGL_native_gluPerspective(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "gluPerspective");
    double a[4];
    if (!numbers(call, 4, a)) return false;
    const double fovy = a[0], aspect = a[1], zNear = a[2], zFar = a[3];
    // Dividing by 360 halves the angle and turns degrees into radians in one step. A fovy of 90
    // with zNear 1 gives tan(45 degrees), so ymax is about 1, and an aspect of 2 makes xmax about
    // 2.
    const double ymax = zNear * std::tan(fovy * double(3.1415927410125732) / 360);
    const double xmax = ymax * aspect;
    auto frustum = call.entry(&ScriptedGLState::frustum);
    if (!frustum) return call.unavailable();
    frustum(-xmax, xmax, -ymax, ymax, zNear, zFar);
    return call.returnNumber(0);
}

void normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A vector without length has no direction and stays zero; dividing would fill it with NaN.
    if (length == 0) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

// out must be a different array from a and b, as its elements are written while the inputs are
// still being read.
void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Arguments 0 to 2 are the eye, 3 to 5 the point looked at and 6 to 8 the up direction. An eye at
// (0, 0, 5) looking at the origin with up (0, 1, 0) gives z (0, 0, 1), s (1, 0, 0) and u (0, 1,
// 0): no rotation, only a move by -5 along z.
bool zuvScriptedGL_native_gluLookAt(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "gluLookAt");
    double a[9];
    if (!numbers(call, 9, a)) return false;
    float f[9];
    for (int i = 0; i < 9; ++i) f[i] = float(a[i]);
    // Points from the target back to the eye, because OpenGL looks down the negative z axis.
    float z[3] = {f[0] - f[3], f[1] - f[4], f[2] - f[5]};
    const float up[3] = {f[6], f[7], f[8]};
    normalise(z);
    float s[3], u[3];
    cross(up, z, s);
    cross(z, s, u); // with s before its normalisation
    normalise(s);
    normalise(u);
    // OpenGL takes matrices column by column, so s, u and z, the rows of the rotation, lie at
    // every fourth element.
    const GLfloat m[16] = {s[0], u[0], z[0], 0, s[1], u[1], z[1], 0, s[2], u[2], z[2], 0, 0, 0, 0, 1};
    auto multMatrixf = call.entry(&ScriptedGLState::multMatrixf);
    auto translatef = call.entry(&ScriptedGLState::translatef);
    // Both are checked before either is called, so a missing one cannot leave the script's matrix
    // half changed.
    if (!multMatrixf || !translatef) return call.unavailable();
    // The translation is multiplied on after the rotation and therefore acts on vertices first:
    // the eye moves to the origin, then the axes turn.
    multMatrixf(m);
    translatef(-f[0], -f[1], -f[2]);
    return call.returnNumber(0);
}

bool drawBox(Call &call, GLenum type) {
    double size = 0;
    if (!numbers(call, 1, &size)) return false;
    auto begin = call.entry(&ScriptedGLState::begin);
    auto end = call.entry(&ScriptedGLState::end);
    auto normal3fv = call.entry(&ScriptedGLState::normal3fv);
    auto vertex3fv = call.entry(&ScriptedGLState::vertex3fv);
    // All four are needed between glBegin and glEnd, so they are checked before a primitive is
    // opened that could not be finished.
    if (!begin || !end || !normal3fv || !vertex3fv) return call.unavailable();
    static const GLfloat normals[6][3] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Face i goes with normal i. Face 0 uses corners 0 to 3, which all have x at -half, and its
    // normal is (-1, 0, 0).
    static const int faces[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {7, 6, 5, 4}, {4, 5, 1, 0}, {5, 6, 2, 1}, {7, 4, 0, 3}};
    const GLfloat half = GLfloat(size) / 2;
    GLfloat v[8][3];
    // Builds the corners around the origin, so size is the full edge length. Corner 6 is in none
    // of the lists for -half and lies at (half, half, half).
    for (int i = 0; i < 8; ++i) {
        v[i][0] = i < 4 ? -half : half;
        v[i][1] = (i == 0 || i == 1 || i == 4 || i == 5) ? -half : half;
        v[i][2] = (i == 0 || i == 3 || i == 4 || i == 7) ? -half : half;
    }
    for (int face = 5; face >= 0; --face) {
        // Each face is a primitive of its own, since a line loop has to close at the end of its
        // face.
        begin(type);
        normal3fv(normals[face]);
        for (int corner : faces[face]) vertex3fv(v[corner]);
        end();
    }
    return call.returnNumber(0);
}

bool zuvScriptedGL_native_glutSolidCube(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "glutSolidCube");
    return drawBox(call, GL_QUADS);
}

bool zuvScriptedGL_native_glutWireCube(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "glutWireCube");
    // Outlines all six faces, so each edge of the cube is drawn twice, once for either face beside
    // it.
    return drawBox(call, GL_LINE_LOOP);
}

// The arguments are converted before the context is locked, and the quadric exists only for this
// one call.
bool sphere(JSContext *cx, unsigned argc, JS::Value *vp, const char *name, GLenum style) {
    Call call(cx, argc, vp, kNoSlot, name);
    if (!call.require(3)) return false;
    double radius = 0;
    int32_t slices = 0, stacks = 0;
    if (!call.toD(0, &radius) || !call.toI(1, &slices) || !call.toI(2, &stacks)) return false;
    // GLU draws on the context current on this thread: the instance's, locked.
    if (!call.entry(&ScriptedGLState::begin)) return call.unavailable();
    GLUquadric *quadric = gluNewQuadric();
    // GLU returns null when it is out of memory; the script then gets null as the result and no
    // exception.
    if (!quadric) {
        call.args().rval().setNull();
        return true;
    }
    gluQuadricDrawStyle(quadric, style);
    // One normal for each vertex, so that lighting runs smoothly over the facets.
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluSphere(quadric, radius, slices, stacks);
    gluDeleteQuadric(quadric);
    return call.returnNumber(0);
}

bool zuvScriptedGL_native_glutSolidSphere(JSContext *cx, unsigned argc, JS::Value *vp) {
    return sphere(cx, argc, vp, "glutSolidSphere", GLU_FILL);
}

bool zuvScriptedGL_native_glutWireSphere(JSContext *cx, unsigned argc, JS::Value *vp) {
    return sphere(cx, argc, vp, "glutWireSphere", GLU_LINE);
}

const ZUVScriptedGLFunction kGLU[] = {
    {"gluPerspective", zuvScriptedGL_native_gluPerspective, "GL_VERSION_1_1"},
    {"gluLookAt", zuvScriptedGL_native_gluLookAt, "GL_VERSION_1_1"},
};
// Kept apart from the GLU table because each has its own init function, so either set can be
// defined without the other.
const ZUVScriptedGLFunction kGLUT[] = {
    {"glutSolidCube", zuvScriptedGL_native_glutSolidCube, "GL_VERSION_1_1"},
    {"glutWireCube", zuvScriptedGL_native_glutWireCube, "GL_VERSION_1_1"},
    {"glutSolidSphere", zuvScriptedGL_native_glutSolidSphere, "GL_VERSION_1_1"},
    {"glutWireSphere", zuvScriptedGL_native_glutWireSphere, "GL_VERSION_1_1"},
};

} // namespace

// The count comes from the table itself, so a new row there is picked up without a change here.
extern "C" ZUVErr zuvScriptedGL_native_glu_init(const ZUVScriptedGLInitParams *parameters) {
    return defineFunctions(parameters->m_javaScriptPlugin, kGLU, std::size(kGLU));
}

extern "C" ZUVErr zuvScriptedGL_native_glut_init(const ZUVScriptedGLInitParams *parameters) {
    return defineFunctions(parameters->m_javaScriptPlugin, kGLUT, std::size(kGLUT));
}
