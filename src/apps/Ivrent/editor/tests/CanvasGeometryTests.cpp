// The canvas's rules without a widget: zoom, sizes, chessboard, safe areas,
// sample arguments, the editing rules, the alignment items' modes and the
// layered image's placement.
#include "apps/Ivrent/editor/AlignmentController.h"
#include "apps/Ivrent/editor/CanvasGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ivrent::canvas;

// Checks the canvas's rules by calling them with plain numbers and comparing what they return,
// without a window or an event loop. Sizes and zoom give the drawing area's origin, and the
// conversions between drawing and canvas points build on that origin. Pointer offsets go through
// the drag and snapping rules that move or resize a selection. MoveDrag remembers between calls
// that it has started and which axis it is locked to, so the order of calls matters within one
// drag.
TEST(CanvasGeometry, ZoomFactorAndRulerUnit) {
    EXPECT_FLOAT_EQ(zoomFactor(0, {985, 565}, {1920, 1080}), 0.5f);
    // Mode 0 leaves 50 free in each direction and takes the smaller ratio: 2000 / (1920 + 50) is
    // about 1.02, 565 / (1080 + 50) is 0.5.
    EXPECT_FLOAT_EQ(zoomFactor(0, {2000, 565}, {1920, 1080}), 565.0f / 1130.0f);
    EXPECT_FLOAT_EQ(zoomFactor(150, {985, 565}, {1920, 1080}), 1.5f);
    EXPECT_FLOAT_EQ(zoomFactor(75, {985, 565}, {1920, 1080}), 0.75f);
    const std::vector<std::pair<int, std::string>> units{
        {0, "PointsFit"}, {50, "Points50"}, {75, "Points"}, {100, "Points"}, {150, "Points150"}, {200, "Points200"}};
    for (const auto &[mode, unit] : units) EXPECT_EQ(rulerUnitForZoomMode(mode), unit) << mode;
}

TEST(CanvasGeometry, CanvasSizeAndDrawingArea) {
    const Size pal{720, 576};
    const Size atOne = canvasSize({720, 576}, {1000, 800});
    EXPECT_EQ(atOne, (Size{1000, 800}));
    // The drawing area is centred: (1000 - 720) / 2 = 140 and (800 - 576) / 2 = 112.
    EXPECT_EQ(drawingAreaOrigin(atOne, pal, 1), (Point{140, 112}));
    // A side larger than the visible area grows by 50, so 1440 becomes 1490 and the drawing area
    // starts 25 in from the edge.
    EXPECT_EQ(canvasSize({1440, 1152}, {1000, 800}), (Size{1490, 1202}));
    EXPECT_EQ(drawingAreaOrigin({1490, 1202}, pal, 2), (Point{25, 25}));
    // Exactly as large as the visible area: the margin is added too.
    EXPECT_EQ(canvasSize({1000, 700}, {1000, 800}), (Size{1050, 800}));
    // Drawing space and canvas space convert both ways.
    const Point canvasPoint = canvasPointFromDrawing({100, 50}, {1490, 1202}, pal, 2);
    EXPECT_EQ(canvasPoint, (Point{225, 125}));
    EXPECT_EQ(drawingPointFromCanvas(canvasPoint, {1490, 1202}, pal, 2), (Point{100, 50}));
    // The origin loses the 25 margin before it is divided by the zoom, (225 - 25) / 2 = 100; the
    // size is only divided, 40 / 2 = 20.
    EXPECT_EQ(drawingRectFromCanvas({225, 125, 40, 20}, {1490, 1202}, pal, 2), (Rect{100, 50, 20, 10}));
}

TEST(CanvasGeometry, Chessboard) {
    const Chessboard hd = chessboard(1920, 1080);
    EXPECT_EQ(hd.rows, 30u);
    EXPECT_FLOAT_EQ(hd.side, 36);
    EXPECT_FLOAT_EQ(hd.firstColumn, 960);
    // Squares of row 0 in the column at 960 and every other column from there.
    auto has = [&](float x, float y) {
        return std::any_of(hd.squares.begin(), hd.squares.end(), [&](const Rect &r) { return r.x == x && r.y == y; });
    };
    EXPECT_TRUE(has(960, 0));
    EXPECT_FALSE(has(996, 0));
    EXPECT_TRUE(has(996, 36));
    EXPECT_TRUE(has(924, 36));
    EXPECT_TRUE(has(960 - 36 * 27, 36)); // the leftmost column, partly outside
    // This square would end at -48 + 36 = -12, wholly outside, so it is left out although row 0's
    // pattern reaches it. The one 27 columns away runs from -12 to 24 and stays.
    EXPECT_FALSE(has(960 - 36 * 28, 0));
    for (const Rect &r : hd.squares) EXPECT_TRUE(r.x < 1920 && r.maxX() > 0 && r.maxY() <= 1080.01f);
    const Chessboard pal = chessboard(720, 576);
    EXPECT_EQ(pal.rows, 11u);
    // The side need not be whole: 576 / 11 is about 52.36, so the rows fill the height exactly.
    EXPECT_NEAR(pal.side, 52.36f, 0.01f);
    EXPECT_TRUE(chessboard(63, 40).squares.empty());
}

TEST(CanvasGeometry, SafeAreas) {
    // At half zoom the drawing area is 960 x 540 at (120, 130). The outer area is inset by 1.75 %
    // on both axes (16.8 and 9.45), the inner one by 5 % of the width (48) and 2.5 % of the height
    // (13.5).
    const SafeAreas areas = safeAreas({1200, 800}, {1920, 1080}, 0.5f);
    EXPECT_NEAR(areas.outer.x, 136.8f, 0.001f);
    EXPECT_NEAR(areas.outer.y, 139.45f, 0.001f);
    EXPECT_NEAR(areas.outer.width, 926.4f, 0.001f);
    EXPECT_NEAR(areas.outer.height, 521.1f, 0.001f);
    EXPECT_NEAR(areas.inner.x, 168, 0.001f);
    EXPECT_NEAR(areas.inner.y, 143.5f, 0.001f);
    EXPECT_NEAR(areas.inner.width, 864, 0.001f);
    EXPECT_NEAR(areas.inner.height, 513, 0.001f);
    EXPECT_EQ(niceDrawingRectFromRect(areas.outer), (Rect{136.5f, 139.5f, 928, 522}));
}

TEST(CanvasGeometry, ArgumentsOfAnEditedComposition) {
    // Time 12.5 lies 2.5 into a sample clip of 5, so elapsed and remaining time add up to the
    // duration. When not playing, the clip stands at its start whatever the time.
    const zuv::Value playing = argumentsAtTime(12.5, true);
    EXPECT_DOUBLE_EQ(playing.find("elapsedTime")->toReal(), 2.5);
    EXPECT_DOUBLE_EQ(playing.find("absoluteElapsedTime")->toReal(), 2.5);
    EXPECT_DOUBLE_EQ(playing.find("remainingTime")->toReal(), 2.5);
    EXPECT_DOUBLE_EQ(playing.find("percentageElapsed")->toReal(), 50);
    EXPECT_DOUBLE_EQ(playing.find("currentDuration")->toReal(), 5);
    EXPECT_EQ(playing.find("currentName")->toString(), "Current Clip");
    ASSERT_TRUE(playing.find("nextNames")->isArray());
    EXPECT_EQ(playing.find("nextNames")->array()->size(), 3u);
    const zuv::Value paused = argumentsAtTime(12.5, false);
    EXPECT_DOUBLE_EQ(paused.find("elapsedTime")->toReal(), 0);
    EXPECT_DOUBLE_EQ(paused.find("remainingTime")->toReal(), 5);
    EXPECT_DOUBLE_EQ(paused.find("percentageElapsed")->toReal(), 0);
}

TEST(CanvasEditing, DragThresholdAndAxisLock) {
    MoveDrag drag;
    // The threshold of 2 holds for each axis by itself: this offset is about 2.4 long, yet neither
    // part reaches 2.
    EXPECT_FALSE(drag.offsetFor({1.5f, 1.9f}, false));
    EXPECT_EQ(drag.offsetFor({2.0f, 1.9f}, false), (Point{2.0f, 1.9f}));
    // Once started it stays started.
    EXPECT_EQ(drag.offsetFor({0.5f, 0.5f}, false), (Point{0.5f, 0.5f}));

    MoveDrag locked;
    // A tie goes to the horizontal axis. The axis is chosen once, so a later (5, 40) still moves
    // only along x.
    EXPECT_EQ(locked.offsetFor({5, 5}, true), (Point{5, 0}));
    EXPECT_EQ(locked.offsetFor({5, 40}, true), (Point{5, 0}));
    EXPECT_EQ(locked.offsetFor({5, 40}, false), (Point{5, 40}));
    // Releasing the lock for one step gave the full offset above, but the first axis is still
    // remembered here.
    EXPECT_EQ(locked.offsetFor({1, 80}, true), (Point{1, 0}));
    MoveDrag vertical;
    EXPECT_EQ(vertical.offsetFor({3, 4}, true), (Point{0, 4}));
}

TEST(CanvasEditing, SnappingToGuides) {
    const Rect selection{0, 100, 50, 200}; // y 100 to 300
    // An edge snaps when, after the offset of 3, it is less than 10 from the guide. The bottom
    // edge at 103 is 7 from 110, so dy becomes 10; the top edge at 303 is exactly 10 from 313, so
    // dy stays 3.
    const std::vector<std::pair<float, float>> cases{{110, 10}, {309.5f, 9.5f}, {313, 3}, {93.1f, -6.9f}};
    for (const auto &[guide, dy] : cases)
        EXPECT_NEAR(snappedOffset(selection, {0, 3}, {{guide, true}}, true).y, dy, 0.0001f) << guide;
    EXPECT_EQ(snappedOffset(selection, {0, 3}, {{110, true}}, false), (Point{0, 3}));
    // The first guide in the list's order snaps; vertical guides move x from the same rectangle.
    EXPECT_EQ(snappedOffset(selection, {0, 3}, {{108, true}, {104, true}, {55, false}}, true), (Point{5, 8}));
    // Only the first matching guide acts on a resize point: x stays 52 here although the guide at
    // 50 is just 2 away.
    EXPECT_EQ(snappedResizePoint({52, 98}, {{100, true}, {50, false}}, true), (Point{52, 100}));
    EXPECT_EQ(snappedResizePoint({52, 98}, {{50, false}, {100, true}}, true), (Point{50, 98}));
    EXPECT_EQ(snappedResizePoint({52, 98}, {{100, true}}, false), (Point{52, 98}));
}

TEST(CanvasEditing, GuidesAreGrabbedAndRemoved) {
    const std::vector<Guide> guides{{50, true}, {80, false}};
    EXPECT_EQ(guideAt({0, 51.9f}, guides), 0u);
    EXPECT_EQ(guideAt({0, 48.1f}, guides), 0u);
    EXPECT_FALSE(guideAt({0, 52}, guides));
    EXPECT_EQ(guideAt({81, 52}, guides), 1u);
    // Leaving the area is judged before rounding: -0.4 is outside although it rounds to 0. The
    // sign check matters because rounding it plainly would give -0.0.
    const GuideDragStep below = guideDragStep(-0.4f, true, {720, 576});
    EXPECT_TRUE(below.outside);
    EXPECT_EQ(below.position, 0.0f);
    EXPECT_FALSE(std::signbit(below.position));
    const GuideDragStep back = guideDragStep(0, true, {720, 576});
    EXPECT_FALSE(back.outside);
    EXPECT_EQ(back.position, 0.0f);
    EXPECT_TRUE(guideDragStep(577, true, {720, 576}).outside);
    // A horizontal guide is measured against the height of 576, a vertical one against the width
    // of 720, so 577 is outside only for the first.
    EXPECT_FALSE(guideDragStep(577, false, {720, 576}).outside);
    EXPECT_EQ(guideDragStep(100.6f, false, {720, 576}).position, 101.0f);
}

TEST(CanvasEditing, RubberBandClickTargetsAndKeys) {
    EXPECT_EQ(rubberBandRect({10, 10}, {10, 10}), (Rect{}));
    EXPECT_EQ(rubberBandRect({10, 40}, {30, 5}), (Rect{10, 5, 20, 35}));
    // Front first: nothing, a body, a handle.
    EXPECT_FALSE(clickTarget({9, 9}, {true, false}).component);
    // In the hit list 9 is a miss and 0 a body; in the result a handle of 9 means none. The
    // selected body at the back gets no preference over the body before it.
    const ClickTarget body = clickTarget({9, 0, 0}, {false, false, true});
    EXPECT_EQ(body.component, 1u);
    EXPECT_EQ(body.handle, 9);
    // A selected component's handle behind an unselected body takes the click.
    const ClickTarget behind = clickTarget({0, 3}, {false, true});
    EXPECT_EQ(behind.component, 1u);
    EXPECT_EQ(behind.handle, 3);
    // An unselected component's handle does not resize.
    EXPECT_EQ(clickTarget({4}, {false}).handle, 9);
    const uint32_t shift = 1u << 17;
    // Shift makes the step 10 instead of 1. Drawing y counts upward, so moving up is positive.
    EXPECT_EQ(nudgeForKey(124, shift), (Point{10, 0}));
    EXPECT_EQ(nudgeForKey(124, 0), (Point{1, 0}));
    EXPECT_EQ(nudgeForKey(126, 0), (Point{0, 1}));
    EXPECT_EQ(nudgeForKey(125, shift), (Point{0, -10}));
    EXPECT_EQ(nudgeForKey(123, 0), (Point{-1, 0}));
    EXPECT_FALSE(nudgeForKey(49, 0));
}

TEST(CanvasEditing, AlignmentItemsModes) {
    const std::vector<std::pair<int, std::optional<unsigned>>> align{{0, 0u}, {5, 5u}, {6, {}}, {7, {}}, {-1, {}}};
    for (const auto &[tag, mode] : align) EXPECT_EQ(alignmentController::alignModeForTag(tag), mode) << tag;
    // The two groups of three trade places: tags 6 to 8 give modes 9 to 11, tags 9 to 11 give
    // modes 6 to 8. Tags below or above have no mode.
    const std::vector<std::pair<int, std::optional<unsigned>>> distribute{
        {6, 9u}, {7, 10u}, {8, 11u}, {9, 6u}, {10, 7u}, {11, 8u}, {5, {}}, {12, {}}};
    for (const auto &[tag, mode] : distribute) EXPECT_EQ(alignmentController::distributeModeForTag(tag), mode) << tag;
}
