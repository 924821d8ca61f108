// The shape patches, checked by their pixels.
#include "composer-patches/tests/ZUVPatchRig.h"
#include "composer-patches/ZUVShapePlugIns.h"

#include <gtest/gtest.h>

#include <array>

using namespace zuv;
using zuv::test::D;
using zuv::test::GLRig;
using zuv::test::PatchRig;

namespace {

using RGBA = std::array<int, 4>;
const RGBA kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

// A shape patch's image and its pixels, read back as R G B A.
struct Shape {
    GLRig gl;
    GLContext::Lock lock{*gl.gl};
    PatchRig rig;
    QCImage::Ptr image;
    std::vector<uint8_t> bgra;

    Shape(const std::string &className, const D &inputs = {}) : rig(className, {}, inputs, gl.gl) {
        EXPECT_TRUE(rig.renderer->renderAtTime(0, Value()));
        image = rig.renderer->imageForOutputKey("outputImage");
        bgra = test::imagePixels(image, *gl.gl);
    }
    // The pixel at column x and row y, counted from the top.
    RGBA at(int x, int y) const {
        const uint8_t *p = &bgra[(size_t(y) * size_t(image->pixelsWide()) + size_t(x)) * 4];
        return {p[2], p[1], p[0], p[3]};
    }
    bool allClear() const {
        for (uint8_t byte : bgra)
            if (byte) return false;
        return !bgra.empty();
    }
};

struct Probe {
    int x, y;
    RGBA expected;
};

void expectPixels(const Shape &shape, std::initializer_list<Probe> probes) {
    for (const Probe &p : probes)
        EXPECT_EQ(shape.at(p.x, p.y), p.expected) << "at " << p.x << ", " << p.y;
}

} // namespace

TEST(ShapePatches, TheCircleIsInsetByHalfItsOutline) {
    Shape circle("QCCirclePlugIn");
    ASSERT_TRUE(circle.image);
    EXPECT_EQ(circle.image->pixelsWide(), 200);
    EXPECT_EQ(circle.image->pixelsHigh(), 200);
    // The ellipse of (2.5, 2.5, 195, 195) stroked 5 wide: its outline reaches
    // the image's edges and no further, the fill is red inside it.
    expectPixels(circle, {{100, 100, kRed},
                          {3, 100, kBlue},
                          {196, 100, kBlue},
                          {100, 1, kBlue},
                          {100, 198, kBlue},
                          {8, 100, kRed},
                          {100, 191, kRed},
                          {2, 2, kClear},
                          {197, 197, kClear}});

    // With an outline of 1 there is no inset: the thin outline lies on the edge.
    Shape thin("QCCirclePlugIn", D{{"inputOutlineWidth", Value(1.0)}});
    expectPixels(thin, {{3, 100, kRed}, {100, 100, kRed}});
    EXPECT_NE(thin.at(0, 100), kRed);
}

TEST(ShapePatches, PolygonsRunFromTheRightOfTheCentreAndNeedThreeEdges) {
    Shape diamond("QCPolygonPlugIn", D{{"inputEdgeCount", Value(int64_t(4))}});
    ASSERT_TRUE(diamond.image);
    // The corners lie 5 pixels inside the middle of each edge.
    expectPixels(diamond, {{100, 100, kRed},
                           {193, 100, kBlue},
                           {199, 100, kClear},
                           {100, 6, kBlue},
                           {100, 0, kClear},
                           {7, 100, kBlue},
                           {20, 20, kClear}});
    const ZUVShapePath path = diamond.rig.plugIn<QCPolygonPlugIn>().path();
    ASSERT_EQ(path.points.size(), 5u);
    EXPECT_NEAR(path.points[0].first, 195, 1e-9);
    EXPECT_NEAR(path.points[1].second, 5, 1e-4); // clockwise: down first
    EXPECT_TRUE(path.roundJoins);

    Shape line("QCPolygonPlugIn", D{{"inputEdgeCount", Value(int64_t(2))}});
    ASSERT_TRUE(line.image);
    EXPECT_TRUE(line.allClear());
}

TEST(ShapePatches, TheRoundedRectangleFillsTheImageWithRoundCorners) {
    Shape rect("QCRoundedRectPlugIn");
    ASSERT_TRUE(rect.image);
    expectPixels(rect, {{100, 0, kRed},
                        {0, 100, kRed},
                        {199, 100, kRed},
                        {100, 199, kRed},
                        {100, 100, kRed},
                        {2, 2, kClear},
                        {197, 197, kClear},
                        {197, 2, kClear},
                        {8, 8, kRed}});
}

TEST(ShapePatches, TheSkewedRectangleLeansRightByAWholeShift) {
    struct Case {
        D inputs;
        std::vector<std::pair<double, double>> corners;
    };
    const Case cases[] = {
        {{}, {{3.158, 2.5}, {57.158, 197.5}, {246.842, 197.5}, {192.842, 2.5}}},
        // without an outline the shift is truncated: 200 x tan 45 degrees is just below 200
        {{{"inputDrawOutline", Value(false)},
          {"inputSkewAngle", Value(45.0)},
          {"inputWidth", Value(int64_t(400))}},
         {{0, 0}, {199, 200}, {400, 200}, {201, 0}}},
        {{{"inputSkewAngle", Value(0.0)}}, {{2.5, 2.5}, {2.5, 197.5}, {247.5, 197.5}, {247.5, 2.5}}},
    };
    for (const Case &c : cases) {
        Shape skewed("QCSkewedRectanglePlugIn", c.inputs);
        const ZUVShapePath path = skewed.rig.plugIn<QCSkewedRectanglePlugIn>().path();
        ASSERT_EQ(path.points.size(), c.corners.size());
        for (size_t i = 0; i < c.corners.size(); ++i) {
            EXPECT_NEAR(path.points[i].first, c.corners[i].first, 1e-3) << i;
            EXPECT_NEAR(path.points[i].second, c.corners[i].second, 1e-3) << i;
        }
    }
    // The default's pixels, leaning right (top row first): at mid-height the left edge is at 30.158 and the
    // right one at 219.842.
    Shape skewed("QCSkewedRectanglePlugIn");
    ASSERT_TRUE(skewed.image);
    EXPECT_EQ(skewed.image->pixelsWide(), 250);
    expectPixels(skewed, {{30, 100, kBlue},
                          {40, 100, kRed},
                          {20, 100, kClear},
                          {219, 100, kBlue},
                          {230, 100, kClear},
                          {100, 197, kBlue},
                          {100, 2, kBlue},
                          {10, 10, kClear},
                          {10, 190, kRed},
                          {240, 190, kClear},
                          {240, 10, kRed}});
}

TEST(ShapePatches, OutOfRangeShapesAreTransparentAndAnEmptySizeGivesNoImage) {
    const D transparent[] = {
        {{"inputSkewAngle", Value(46.0)}},
        {{"inputSkewAngle", Value(-1.0)}},
        // a shift wider than the rectangle
        {{"inputSkewAngle", Value(45.0)}, {"inputWidth", Value(int64_t(10))}},
    };
    for (const D &inputs : transparent) {
        Shape skewed("QCSkewedRectanglePlugIn", inputs);
        ASSERT_TRUE(skewed.image);
        EXPECT_TRUE(skewed.allClear());
    }
    for (const char *name :
         {"QCCirclePlugIn", "QCPolygonPlugIn", "QCRoundedRectPlugIn", "QCSkewedRectanglePlugIn"}) {
        Shape empty(name, D{{"inputWidth", Value(int64_t(0))}});
        EXPECT_FALSE(empty.image) << name;
    }
}
