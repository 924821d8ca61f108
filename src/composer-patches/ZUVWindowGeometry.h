// Where the drawing patches' quads land in the window, for drawing only what
// can change pixels and for reading pictures drawn pixel for pixel without
// filtering.
#pragma once

#include <array>
#include <optional>

// A point in window coordinates: pixels, origin at the bottom left.
struct ZUVWindowPoint {
    double x = 0, y = 0;
};

// The corners of the rectangle (x0, y0) ... (x1, y1) at depth z of the
// current modelview space in the window, through the current modelview and
// projection matrices and the viewport, in the order (x0, y0), (x1, y0),
// (x1, y1), (x0, y1); none when a corner lies behind the eye.
std::optional<std::array<ZUVWindowPoint, 4>> zuvWindowCorners(double x0, double y0, double x1, double y1, double z);

// Whether corners of a quad (in the order above) cover exactly pixelsWide x
// pixelsHigh whole pixels of the window, edges on pixel edges and sides
// along the window's (within a thousandth of a pixel): every fragment's
// centre then samples a texel's centre of a picture of that size spread over the quad.
bool zuvCoversWholePixels(const std::array<ZUVWindowPoint, 4> &corners, double pixelsWide, double pixelsHigh);
