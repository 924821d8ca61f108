// The shape patches: a circle, a regular polygon, a rounded rectangle and a
// skewed rectangle, each filled and outlined into an image of the size asked.
// The four share one drawing procedure and differ only in their path.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

#include <cstdint>
#include <vector>

// A path in the shapes' drawing coordinates (origin at the image's
// bottom-left corner, y growing upward).
struct ZUVShapePath {
    enum class Kind { Empty, Polygon, Oval, RoundedRect };
    Kind kind = Kind::Empty;
    std::vector<std::pair<double, double>> points; // Polygon: the corners, closed
    double x = 0, y = 0, width = 0, height = 0;    // Oval, RoundedRect
    double radiusX = 0, radiusY = 0;               // RoundedRect
    bool roundJoins = false;
};

// Rows of native-endian premultiplied ARGB32 pixels (Cairo's image format;
// in memory B, G, R, A) as packed premultiplied RGBA, top row first.
std::vector<uint8_t> zuvRGBAOfARGB32(const uint8_t *data, size_t stride, int32_t width, int32_t height);

class ZUVShapePlugIn : public ZUVPlugIn {
  public:
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

    // The shape's path for the current inputs.
    virtual ZUVShapePath path() const = 0;
    // The W x H premultiplied RGBA pixels (top row first) of a path filled and
    // outlined as asked; empty for a width or height that is not positive.
    static std::vector<uint8_t> drawRGBA(const ZUVShapePath &path, int64_t width, int64_t height, bool fill,
                                         const zuv::Value &fillColor, bool outline,
                                         const zuv::Value &outlineColor, double outlineWidth);

  protected:
    int64_t width() const;
    int64_t height() const;
    double outlineWidth() const;
    bool drawsOutline() const;
    // The rectangle the circle and the rounded rectangle are drawn in.
    void insetRect(ZUVShapePath &path) const;
};

class QCCirclePlugIn : public ZUVShapePlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    ZUVShapePath path() const override;
};

class QCPolygonPlugIn : public ZUVShapePlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    ZUVShapePath path() const override;
};

class QCRoundedRectPlugIn : public ZUVShapePlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    ZUVShapePath path() const override;
};

class QCSkewedRectanglePlugIn : public ZUVShapePlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    ZUVShapePath path() const override;
};
