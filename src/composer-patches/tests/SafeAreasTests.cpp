// The safe areas patch: its rectangles and its outlines, by pixels.
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "composer-patches/tests/ZUVPatchRig.h"
#include "composer-patches/ZUVSafeAreasPlugIn.h"

#include <gtest/gtest.h>

#include <array>

using namespace zuv;
using zuv::test::D;
using zuv::test::GLRig;
using zuv::test::PatchRig;

namespace {

using RGB = std::array<int, 3>;
const RGB kRed{255, 0, 0}, kYellow{255, 255, 0}, kBlack{0, 0, 0};

// Takes the four edges, not a size, so a wrong origin and a wrong width both show up. The
// tolerance is there because products such as 0.9 x 0.8 are not exact in binary.
void expectBounds(const QCPlugInContext::Bounds &b, double left, double bottom, double right, double top) {
    EXPECT_NEAR(b.x, left, 1e-12);
    EXPECT_NEAR(b.y, bottom, 1e-12);
    EXPECT_NEAR(b.x + b.width, right, 1e-12);
    EXPECT_NEAR(b.y + b.height, top, 1e-12);
}

// The patch drawn over black into a 400 x 225 target (200 pixels a unit);
// the pixels bottom row first.
struct Drawn {
    GLRig gl;
    // Member order matters: the context must exist before it is locked, and the target is created
    // and destroyed while the lock is held.
    GLContext::Lock lock{*gl.gl};
    test::GLTarget target{400, 225};
    std::vector<uint8_t> pixels;

    explicit Drawn(const D &inputs) {
        // The rig lives only inside the constructor, so the target has to be read before it ends;
        // afterwards the tests work on the bytes alone.
        PatchRig rig("ZUVSafeAreasPlugIn", {}, inputs, gl.gl);
        glViewport(0, 0, 400, 225);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Untouched pixels must read 0, 0, 0 for the comparisons with kBlack and for the sum over
        // the empty drawing.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(rig.renderer->renderAtTime(0, Value()));
        pixels = target.read();
    }
    RGB at(int x, int y) const {
        // Four bytes a pixel, alpha dropped: (20, 112) starts at byte (112 x 400 + 20) x 4 =
        // 179280.
        const uint8_t *p = &pixels[(size_t(y) * 400 + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    // Whether a pixel of that colour lies within a pixel of (x, y).
    bool near(int x, int y, const RGB &colour) const {
        // Reads the neighbours without a range check, so callers keep x within 1 to 398 and y
        // within 1 to 223.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (at(x + dx, y + dy) == colour) return true;
        return false;
    }
};

} // namespace

TEST(SafeAreas, TheAreasAreNinetyAndEightyPercentOfTheBounds) {
    const auto areas = ZUVSafeAreasPlugIn::areasOfBounds({-0.8, -0.45, 1.6, 0.9});
    expectBounds(areas.actionSafe, -0.72, -0.405, 0.72, 0.405);
    expectBounds(areas.titleSafe, -0.64, -0.36, 0.64, 0.36);
    // An optional holding an empty list is not equal to an empty optional, so the class must state
    // that it has no keys.
    EXPECT_EQ(ZUVSafeAreasPlugIn::plugInClass().plugInKeys,
              std::optional<std::vector<std::string>>(std::vector<std::string>{}));
}

TEST(SafeAreas, OutlinesRedActionSafeAndYellowTitleSafeAreas) {
    // Bounds 2 x 1.125: action safe at x 20 and 380, y 11.25 and 213.75; title
    // safe at x 40 and 360, y 22.5 and 202.5 (pixels from the bottom left).
    Drawn both(D{});
    // One probe at the middle of each side. Edges such as 11.25 fall between pixel rows, hence
    // near() rather than an exact match.
    for (const auto &[x, y, colour] : std::vector<std::tuple<int, int, RGB>>{{20, 112, kRed},
                                                                             {380, 112, kRed},
                                                                             {200, 11, kRed},
                                                                             {200, 213, kRed},
                                                                             {40, 112, kYellow},
                                                                             {360, 112, kYellow},
                                                                             {200, 22, kYellow},
                                                                             {200, 202, kYellow}})
        EXPECT_TRUE(both.near(x, y, colour)) << x << ", " << y;
    // Between the outlines, at the centre and outside both: nothing may be filled or spill
    // outwards.
    for (const auto &[x, y] : std::vector<std::pair<int, int>>{{30, 112}, {200, 112}, {10, 112}, {200, 5}})
        EXPECT_EQ(both.at(x, y), kBlack) << x << ", " << y;

    Drawn titleOnly(D{{"inputShowActionSafeArea", Value(false)}});
    EXPECT_FALSE(titleOnly.near(20, 112, kRed));
    EXPECT_TRUE(titleOnly.near(40, 112, kYellow));

    Drawn none(D{{"inputShowActionSafeArea", Value(false)}, {"inputShowTitleSafeArea", Value(false)}});
    // The bytes are promoted to int before they are added, so the sum cannot wrap round to 0.
    for (size_t i = 0; i < none.pixels.size(); i += 4)
        ASSERT_EQ(none.pixels[i] + none.pixels[i + 1] + none.pixels[i + 2], 0) << i / 4;
}
