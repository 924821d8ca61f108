/*
 * Turns the input ports of four patches into Cairo drawings and hands them on as RGBA output
 * images. On each execution the subclass's path() describes the outline from the current inputs,
 * drawRGBA() rasterises it on a temporary surface, and the pixels are repacked for the output
 * port. Paths use a bottom-left origin, which drawRGBA() flips to Cairo's top-left one. An Empty
 * path still yields a transparent image of the asked size, while an empty pixel vector means no
 * image at all.
 */
#include "composer-patches/ZUVShapePlugIns.h"

#include "composer-patches/ZUVRTFPlugIns.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using zuv::QCPortType;
using zuv::Value;

namespace {

// The largest side of a shape image: beyond it the drawing would need more
// memory than any texture can take.
constexpr int64_t kLargestSide = 16384;
// More corners than pixels on any edge draw nothing new.
constexpr int64_t kMostPolygonEdges = 65536;

Value rgba(double red, double green, double blue) {
    return Value(Value::Dictionary{
        {"red", Value(red)}, {"green", Value(green)}, {"blue", Value(blue)}, {"alpha", Value(1.0)}});
}

// The shared ports in their order of declaration, with the class's own ports
// put in after the key named (none: at the end).
std::vector<zuv::QCPlugInPortSpec>
shapePorts(bool drawOutline, int64_t width, std::vector<std::pair<std::string, zuv::QCPlugInPortSpec>> own) {
    // The port keys here are the ones execute() and the accessors below look up by name, so a
    // renamed key has to change in both places.
    std::vector<zuv::QCPlugInPortSpec> shared = {
        {"outputImage", QCPortType::Image, zuvPortAttributes("Image")},
        {"inputDrawOutline", QCPortType::Boolean, zuvPortAttributes("Draw Outline", Value(drawOutline))},
        {"inputDrawFill", QCPortType::Boolean, zuvPortAttributes("Draw Fill", Value(true))},
        {"inputOutlineColor", QCPortType::Color, zuvPortAttributes("Outline Color", rgba(0, 0, 1))},
        {"inputFillColor", QCPortType::Color, zuvPortAttributes("Fill Color", rgba(1, 0, 0))},
        {"inputHeight", QCPortType::Index, zuvPortAttributes("Height", Value(int64_t(200)))},
        {"inputWidth", QCPortType::Index, zuvPortAttributes("Width", Value(width))},
        {"inputOutlineWidth", QCPortType::Number, zuvPortAttributes("Outline Width", Value(5.0))}};
    std::vector<zuv::QCPlugInPortSpec> ports;
    // An own port goes in directly ahead of the shared port whose key it names, and several naming
    // the same key keep their list order: the rounded rectangle gets Corner Radius X, Corner
    // Radius Y, then Height. A key that is neither empty nor one of the shared ones drops its
    // port.
    for (const auto &port : shared) {
        for (const auto &[before, spec] : own)
            if (before == port.key) ports.push_back(spec);
        ports.push_back(port);
    }
    for (const auto &[before, spec] : own)
        if (before.empty()) ports.push_back(spec);
    return ports;
}

// Fills in what the four classes have in common. They are processors without a time mode, as their
// image follows from the inputs alone.
zuv::QCPlugInClass shapeClass(const char *name, const char *displayName, const char *description,
                              std::vector<zuv::QCPlugInPortSpec> ports,
                              std::function<std::unique_ptr<zuv::QCPlugIn>()> create) {
    zuv::QCPlugInClass c;
    c.name = name;
    c.attributes = zuvPlugInAttributes(displayName, description);
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    c.ports = std::move(ports);
    c.plugInKeys = ZUVPlugIn::plugInKeys();
    c.create = std::move(create);
    return c;
}

const zuv::QCPlugInPortSpec kRoundedEdgesPort{"inputRoundedEdges", QCPortType::Boolean,
                                              zuvPortAttributes("Rounded Edges", Value(true))};

// Cairo expects the colour components without alpha multiplied in and premultiplies them itself
// while drawing.
void setColor(cairo_t *cr, const Value &color) {
    const zuv::Color c = zuvColorOfPortValue(color);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// An ellipse of its rectangle; radii of 0 draw nothing.
void ellipse(cairo_t *cr, double cx, double cy, double rx, double ry, double from, double to) {
    // Scaling by 0 would put the Cairo context into an error state and stop all later drawing on
    // it, hence the early return.
    if (rx <= 0 || ry <= 0) return;
    // Only the path is built under the scaling. The saved matrix is back before anything is
    // stroked, so the pen keeps an even width even where rx and ry differ.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
}

// Replaces the context's current path with the described one and leaves filling and stroking to
// the caller. For Empty the path stays without segments, so both then paint nothing.
void buildPath(cairo_t *cr, const ZUVShapePath &path) {
    cairo_new_path(cr);
    switch (path.kind) {
    case ZUVShapePath::Kind::Empty:
        return;
    case ZUVShapePath::Kind::Polygon:
        for (size_t i = 0; i < path.points.size(); ++i)
            (i == 0 ? cairo_move_to : cairo_line_to)(cr, path.points[i].first, path.points[i].second);
        cairo_close_path(cr);
        return;
    case ZUVShapePath::Kind::Oval:
        ellipse(cr, path.x + path.width / 2, path.y + path.height / 2, path.width / 2, path.height / 2, 0,
                2 * M_PI);
        cairo_close_path(cr);
        return;
    case ZUVShapePath::Kind::RoundedRect: {
        // An outline wider than the image makes insetRect() give a negative size, which ends here.
        // The check also keeps the upper limits of the two clamps below from falling under 0.
        if (path.width <= 0 || path.height <= 0) return;
        // The radii are kept within half the rectangle's sides.
        const double rx = std::clamp(path.radiusX, 0.0, path.width / 2);
        const double ry = std::clamp(path.radiusY, 0.0, path.height / 2);
        // One radius of 0 is enough for square corners: ellipse() would add nothing for it, and
        // the path would lose its corners.
        if (rx <= 0 || ry <= 0) {
            cairo_rectangle(cr, path.x, path.y, path.width, path.height);
            return;
        }
        const double left = path.x, right = path.x + path.width, bottom = path.y, top = path.y + path.height;
        cairo_new_sub_path(cr);
        // The corners run counterclockwise from the bottom right, and cairo_arc itself draws the
        // straight side from the end of one arc to the start of the next. For a 200 x 200
        // rectangle with radii of 20, the first arc goes from (180, 0) to (200, 20) and the next
        // begins at (200, 180). Another order would make the sides cross.
        ellipse(cr, right - rx, bottom + ry, rx, ry, -M_PI / 2, 0);
        ellipse(cr, right - rx, top - ry, rx, ry, 0, M_PI / 2);
        ellipse(cr, left + rx, top - ry, rx, ry, M_PI / 2, M_PI);
        ellipse(cr, left + rx, bottom + ry, rx, ry, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        return;
    }
    }
}

} // namespace

// ---- the shared drawing ------------------------------------------------------------------------

std::vector<uint8_t> zuvRGBAOfARGB32(const uint8_t *data, size_t stride, int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    uint8_t *to = pixels.data();
    for (int32_t y = 0; y < height; ++y) {
        // Rows are found by the stride, which may exceed width * 4; padding at the end of a row is
        // not copied.
        const uint8_t *row = data + size_t(y) * stride;
        for (int32_t x = 0; x < width; ++x, to += 4) {
            uint32_t argb;
            // The pixel is read as one 32-bit word and split by shifts, so the result is the same
            // on either byte order, and memcpy needs no alignment. The word 0xFF102030 becomes the
            // bytes 10 20 30 FF.
            std::memcpy(&argb, row + size_t(x) * 4, 4);
            to[0] = uint8_t(argb >> 16);
            to[1] = uint8_t(argb >> 8);
            to[2] = uint8_t(argb);
            to[3] = uint8_t(argb >> 24);
        }
    }
    return pixels;
}

std::vector<uint8_t> ZUVShapePlugIn::drawRGBA(const ZUVShapePath &path, int64_t width, int64_t height,
                                              bool fill, const Value &fillColor, bool outline,
                                              const Value &outlineColor, double outlineWidth) {
    std::vector<uint8_t> pixels;
    // The limits are checked before the sizes are narrowed to int and int32_t below, so those
    // conversions cannot lose anything.
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return pixels;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height)), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return pixels;
    {
        // The context lives in a block of its own so that it is released before the surface is
        // flushed and its pixels are read.
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> owned(cairo_create(surface.get()), cairo_destroy);
        cairo_t *cr = owned.get();
        // The bottom-left origin of the drawing coordinates.
        cairo_translate(cr, 0, double(height));
        // Together with the translation this maps y to height - y: in an image 200 high, y = 0
        // lands on the bottom edge and y = 200 on the top one.
        cairo_scale(cr, 1, -1);
        cairo_set_line_join(cr, path.roundJoins ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        // Mitred joins sharper than about 11 degrees are cut off flat instead of growing a long
        // spike.
        cairo_set_miter_limit(cr, 10);
        // The pen is never thinner than 1; a width that is not a number also ends up as 1, because
        // the comparison is then false.
        cairo_set_line_width(cr, outlineWidth > 1 ? outlineWidth : 1);
        buildPath(cr, path);
        if (fill) {
            setColor(cr, fillColor);
            // The fill comes first and keeps the path, so the stroke can reuse it and its inner
            // half covers the edge of the fill.
            cairo_fill_preserve(cr);
        }
        if (outline) {
            setColor(cr, outlineColor);
            cairo_stroke_preserve(cr);
        }
    }
    // Cairo may hold back drawing, so the surface must be flushed before its memory is read
    // directly.
    cairo_surface_flush(surface.get());
    pixels = zuvRGBAOfARGB32(cairo_image_surface_get_data(surface.get()),
                             size_t(cairo_image_surface_get_stride(surface.get())), int32_t(width),
                             int32_t(height));
    return pixels;
}

// Gathers the inputs, draws, and publishes the result. The image is announced with the same
// width() and height() the buffer was made for, and drawRGBA() has already turned down sizes that
// would not fit into int32_t.
bool ZUVShapePlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    const ZUVShapePath shape = path();
    const std::vector<uint8_t> pixels =
        drawRGBA(shape, width(), height(), valueForInputKey("inputDrawFill").toBool(),
                 valueForInputKey("inputFillColor"), drawsOutline(), valueForInputKey("inputOutlineColor"),
                 outlineWidth());
    // A size of 0 (or one too large to draw) gives no image.
    setImageForOutputKey(
        pixels.empty() ? nullptr
                       : zuvOutputImageFromRGBA(context, pixels.data(), int32_t(width()), int32_t(height())),
        "outputImage");
    return true;
}

int64_t ZUVShapePlugIn::width() const {
    return valueForInputKey("inputWidth").toInteger();
}
int64_t ZUVShapePlugIn::height() const {
    return valueForInputKey("inputHeight").toInteger();
}
double ZUVShapePlugIn::outlineWidth() const {
    return valueForInputKey("inputOutlineWidth").toReal();
}
bool ZUVShapePlugIn::drawsOutline() const {
    return valueForInputKey("inputDrawOutline").toBool();
}

// A stroke lies half on each side of its path, so the rectangle moves in by half the outline width
// to keep the outer edge within the image. With a width of 200 and an outline of 5, x is 2.5 and
// the width 195, and the stroke reaches from 0 to 200. Outlines of 1 or less are not inset.
void ZUVShapePlugIn::insetRect(ZUVShapePath &path) const {
    const double w = outlineWidth();
    const bool inset = drawsOutline() && w > 1;
    path.x = path.y = inset ? w / 2 : 0;
    path.width = double(width()) - (inset ? w : 0);
    path.height = double(height()) - (inset ? w : 0);
}

// ---- circle -----------------------------------------------------------------------------------

zuv::QCPlugInClass QCCirclePlugIn::plugInClass() {
    return shapeClass("QCCirclePlugIn", "ZUV Circle", "Displays a circle with an optional outline.",
                      shapePorts(true, 200, {}), [] { return std::make_unique<QCCirclePlugIn>(); });
}

// The oval fills the inset rectangle, so it is a true circle only when width and height are equal.
ZUVShapePath QCCirclePlugIn::path() const {
    ZUVShapePath path;
    path.kind = ZUVShapePath::Kind::Oval;
    insetRect(path);
    return path;
}

// ---- polygon ----------------------------------------------------------------------------------

zuv::QCPlugInClass QCPolygonPlugIn::plugInClass() {
    return shapeClass("QCPolygonPlugIn", "ZUV Polygon",
                      "Draws a polygon consisting of an arbitrary number of edges with an optional outline.",
                      shapePorts(true, 200,
                                 {{"inputOutlineColor", kRoundedEdgesPort},
                                  {"inputHeight",
                                   {"inputEdgeCount", QCPortType::Index,
                                    zuvPortAttributes("Edge Count", Value(int64_t(5)))}}}),
                      [] { return std::make_unique<QCPolygonPlugIn>(); });
}

ZUVShapePath QCPolygonPlugIn::path() const {
    ZUVShapePath path;
    const int64_t n = std::min(valueForInputKey("inputEdgeCount").toInteger(), kMostPolygonEdges);
    // Fewer than three edges enclose no area; the path stays Empty and the image transparent.
    if (n < 3) return path;
    path.kind = ZUVShapePath::Kind::Polygon;
    path.roundJoins = valueForInputKey("inputRoundedEdges").toBool();
    const double cx = double(width()) / 2, cy = double(height()) / 2;
    const double w = outlineWidth();
    // The corners lie on an ellipse around the image's centre. With an outline it shrinks by the
    // full outline width, not by half as in insetRect(): a width of 200 and an outline of 5 give a
    // radius of 95.
    const double rx = drawsOutline() ? cx - w : cx, ry = drawsOutline() ? cy - w : cy;
    // The angles walk down from 2 pi in single precision, as the corners always have.
    const float fullTurn = 6.2831855f;
    const float step = fullTurn / float(n);
    // The starting corner, at the far right and practically level with the centre: about (195,
    // 100) for a 200 x 200 image with an outline of 5.
    path.points.push_back({cx + rx * 0.9999999999999847, cy + ry * 1.748455600074488e-7});
    float angle = fullTurn;
    // The loop adds n more corners, the last of which falls back almost onto the first, so the
    // path holds n + 1 points. With 5 edges the angle drops by about 1.2566 each time. Computing
    // it as a multiple of the step would round differently and shift the corners slightly.
    for (int64_t i = 0; i < n; ++i) {
        angle = angle - step;
        path.points.push_back({cx + rx * std::cos(double(angle)), cy + ry * std::sin(double(angle))});
    }
    return path;
}

// ---- rounded rectangle ------------------------------------------------------------------------

zuv::QCPlugInClass QCRoundedRectPlugIn::plugInClass() {
    return shapeClass("QCRoundedRectPlugIn", "ZUV Rounded Rectangle",
                      "Displays a rectangle with rounded corners and an optional outline.",
                      shapePorts(false, 200,
                                 {{"inputHeight",
                                   {"inputCornerRadiusX", QCPortType::Index,
                                    zuvPortAttributes("Corner Radius X", Value(int64_t(20)))}},
                                  {"inputHeight",
                                   {"inputCornerRadiusY", QCPortType::Index,
                                    zuvPortAttributes("Corner Radius Y", Value(int64_t(20)))}}}),
                      [] { return std::make_unique<QCRoundedRectPlugIn>(); });
}

ZUVShapePath QCRoundedRectPlugIn::path() const {
    ZUVShapePath path;
    path.kind = ZUVShapePath::Kind::RoundedRect;
    insetRect(path);
    // The radii are passed on as entered; buildPath() limits them to half the sides and draws
    // square corners for 0 or less.
    path.radiusX = double(valueForInputKey("inputCornerRadiusX").toInteger());
    path.radiusY = double(valueForInputKey("inputCornerRadiusY").toInteger());
    return path;
}

// ---- skewed rectangle -------------------------------------------------------------------------

zuv::QCPlugInClass QCSkewedRectanglePlugIn::plugInClass() {
    return shapeClass(
        "QCSkewedRectanglePlugIn", "ZUV Skewed Rectangle",
        "Displays a skewed rectangle with rounded corners and an optional outline.",
        shapePorts(
            true, 250,
            {{"inputOutlineColor", kRoundedEdgesPort},
             {"", {"inputSkewAngle", QCPortType::Number, zuvPortAttributes("Skew Angle", Value(15.0))}}}),
        [] { return std::make_unique<QCSkewedRectanglePlugIn>(); });
}

ZUVShapePath QCSkewedRectanglePlugIn::path() const {
    ZUVShapePath path;
    const double degrees = valueForInputKey("inputSkewAngle").toReal();
    // Written as a negated range so that an angle that is not a number is rejected too; the path
    // then stays Empty.
    if (!(degrees >= 0 && degrees <= 45)) return path;
    const double W = double(width()), H = double(height()), w = outlineWidth();
    const double a = degrees * M_PI / 180;
    // How far the top edge is shifted to the right of the bottom one. A height of 200 at 15
    // degrees gives 53.59, which becomes 54 with an outline and 53 without.
    const double shift = H * std::tan(a);
    // The shift is a whole number of pixels; one wider than the rectangle leaves nothing to draw.
    const double S = drawsOutline() ? std::ceil(shift) : std::trunc(shift);
    if (S > W) return path;
    path.kind = ZUVShapePath::Kind::Polygon;
    path.roundJoins = valueForInputKey("inputRoundedEdges").toBool();
    if (!drawsOutline()) {
        // The corners go bottom left, top left, top right, bottom right. At 250 x 200 and 15
        // degrees they are (0, 0), (53, 200), (250, 200) and (197, 0).
        path.points = {{0, 0}, {S, H}, {W, H}, {W - S, 0}};
    } else {
        // Equals w * tan(a / 2), the extra horizontal inset that the slanted sides get on top of
        // half the outline width. An outline of 5 at 15 degrees gives about 0.66, so the bottom
        // left corner is near (3.16, 2.5); at 0 degrees it practically vanishes.
        const double d = w / std::tan((M_PI - a) / 2);
        path.points = {{w / 2 + d, w / 2},
                       {w / 2 + d + S, H - w / 2},
                       {W - w / 2 - d, H - w / 2},
                       {W - w / 2 - d - S, w / 2}};
    }
    return path;
}
