/*
 * Projects a rectangle's corners into window pixels with the current OpenGL matrices and viewport,
 * and judges from such corners whether a quad lies exactly on whole pixels.
 */
#include "composer-patches/ZUVWindowGeometry.h"

#include <GL/gl.h>

#include <cmath>

std::optional<std::array<ZUVWindowPoint, 4>> zuvWindowCorners(double x0, double y0, double x1, double y1, double z) {
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double points[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::array<ZUVWindowPoint, 4> corners;
    for (size_t i = 0; i < 4; ++i) {
        const double object[4] = {points[i][0], points[i][1], z, 1};
        double eye[4], clip[4];
        // OpenGL returns matrices column by column, so row r reads elements r, 4 + r, 8 + r and 12
        // + r.
        for (int r = 0; r < 4; ++r)
            eye[r] = modelview[r] * object[0] + modelview[4 + r] * object[1] + modelview[8 + r] * object[2] +
                     modelview[12 + r] * object[3];
        for (int r = 0; r < 4; ++r)
            clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                      projection[12 + r] * eye[3];
        // The negated comparison refuses a NaN w as well, and zero before the divisions.
        if (!(clip[3] > 0)) return std::nullopt;
        // With viewport x 0 and width 800, a clip x / w of 0.5 lands at (0.5 + 1) * 0.5 * 800 =
        // 600.
        corners[i] = {viewport[0] + (clip[0] / clip[3] + 1) * 0.5 * viewport[2],
                      viewport[1] + (clip[1] / clip[3] + 1) * 0.5 * viewport[3]};
    }
    return corners;
}

bool zuvCoversWholePixels(const std::array<ZUVWindowPoint, 4> &c, double pixelsWide, double pixelsHigh) {
    constexpr double kTolerance = 1e-3;
    const auto same = [](double a, double b) { return std::abs(a - b) < kTolerance; };
    const auto whole = [&](double v) { return same(v, std::round(v)); };
    // Sides along the window's axes: the corners pair up in x and in y.
    if (!same(c[0].y, c[1].y) || !same(c[2].y, c[3].y) || !same(c[0].x, c[3].x) || !same(c[1].x, c[2].x))
        return false;
    // The absolute differences let a mirrored quad pass too.
    return pixelsWide > 0 && pixelsHigh > 0 && same(std::abs(c[1].x - c[0].x), pixelsWide) &&
           same(std::abs(c[3].y - c[0].y), pixelsHigh) && whole(c[0].x) && whole(c[0].y);
}
