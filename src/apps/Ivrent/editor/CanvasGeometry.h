// The canvas's rules without a toolkit: the zoom and the canvas's size in its
// scroll view, where the drawing area lies, the chessboard, the safe areas,
// the sample arguments of an edited composition, and the editing rules of
// the mouse and keys (drag threshold, axis lock, snapping to guides, guide
// grabbing and removal, rubber band, click targets, nudging), and the
// placement of a layered image's layers in its preview.
//
// Every coordinate is y-up: drawing space has one unit per composition pixel
// with its origin at the drawing area's bottom-left corner; canvas space is
// the canvas view's.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/model/QuartzComponent.h"
#include "platform/base/ZUVValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PSDLayerImporter;

namespace ivrent::canvas {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point &) const = default;
};
struct Size {
    float width = 0, height = 0;
    bool operator==(const Size &) const = default;
};
using Rect = ComponentRect;

// ---- geometry and zoom ----
// The margin around a fitted or larger-than-visible drawing area (half on each side).
constexpr float kDocumentMargin = 50;
// zoomMode / 100, or for mode 0 the largest zoom that leaves the margin
// around W x H in the clip view.
ZUV_EXPORT float zoomFactor(int zoomMode, Size clip, Size composition);
// The rulers' unit for a zoom mode: "PointsFit", "Points50", "Points150", "Points200" or "Points".
ZUV_EXPORT std::string rulerUnitForZoomMode(int zoomMode);
// The canvas's size in its scroll view: never smaller than the clip view,
// and with the margin when the zoomed drawing area is at least as large.
ZUV_EXPORT Size canvasSize(Size zoomedComposition, Size clip);
// The bottom-left corner of the zoomed drawing area centred in a canvas of the size.
ZUV_EXPORT Point drawingAreaOrigin(Size canvas, Size composition, float zoom);
// Between drawing space and canvas space.
ZUV_EXPORT Point canvasPointFromDrawing(Point drawing, Size canvas, Size composition, float zoom);
ZUV_EXPORT Point drawingPointFromCanvas(Point canvasPoint, Size canvas, Size composition, float zoom);
ZUV_EXPORT Rect canvasRectFromDrawing(const Rect &drawing, Size canvas, Size composition, float zoom);
ZUV_EXPORT Rect drawingRectFromCanvas(const Rect &canvasRect, Size canvas, Size composition, float zoom);

// ---- what the layers draw ----
// The squares of the second chessboard colour over W x H (the first colour
// fills the rest): W / 64 rows whose side fills the height, in columns from
// the middle column edge outwards; none below 64 wide.
struct Chessboard {
    unsigned rows = 0;
    float side = 0;
    float firstColumn = 0; // the column edge the columns start from
    std::vector<Rect> squares;
};
ZUV_EXPORT Chessboard chessboard(unsigned width, unsigned height);
// The safe areas of the drawing area as drawn on a layer of the size (before niceDrawingRectFromRect).
struct SafeAreas {
    Rect outer, inner;
};
ZUV_EXPORT SafeAreas safeAreas(Size layer, Size composition, float zoom);
// The smallest whole-unit rectangle around the rectangle, moved by half a unit (a crisp 1-unit line).
ZUV_EXPORT Rect niceDrawingRectFromRect(const Rect &rect);
// The sample playout arguments an edited composition gets for time t:
// "elapsedTime", "absoluteElapsedTime", "remainingTime", "currentDuration",
// "percentageElapsed", "currentName" and "nextNames", on a 5 s clip.
ZUV_EXPORT zuv::Value argumentsAtTime(double seconds, bool playing);

// ---- editing ----
constexpr float kDragThreshold = 2;
constexpr float kSnapDistance = 10;
constexpr float kGuideTolerance = 2;
constexpr float kNudge = 1;
constexpr float kFarNudge = 10;

struct Guide {
    float position = 0;
    bool horizontal = false; // a line at y = position; else at x = position
};

// A move of the selection from press to release: the threshold latch and
// the axis lock live as long as one drag.
class ZUV_EXPORT MoveDrag {
  public:
    // The offset to apply for a pointer offset from the press; none while the threshold is not passed.
    std::optional<Point> offsetFor(Point pointerOffset, bool shift);

  private:
    bool started_ = false;
    std::optional<bool> vertical_;
};
// The offset after snapping the moved union's edges to the guides (only while
// the guides are shown): the first horizontal guide within the snap distance
// of its bottom or top edge, and the first vertical one of its left or right.
ZUV_EXPORT Point snappedOffset(const Rect &selectionUnion, Point offset, const std::vector<Guide> &guides,
                               bool guidesShown);
// A resize point snapped to the first guide within the snap distance (one axis at most).
ZUV_EXPORT Point snappedResizePoint(Point point, const std::vector<Guide> &guides, bool guidesShown);
// The first guide within the grab tolerance of the point.
ZUV_EXPORT std::optional<size_t> guideAt(Point drawingPoint, const std::vector<Guide> &guides);
// A guide dragged to coordinate v: its new position (v rounded) and whether
// it lies outside the drawing area (removed when released there).
struct GuideDragStep {
    float position = 0;
    bool outside = false;
};
ZUV_EXPORT GuideDragStep guideDragStep(float v, bool horizontal, Size composition);
// The rectangle spanned by the press and the pointer; the zero rectangle when they are equal.
ZUV_EXPORT Rect rubberBandRect(Point start, Point current);
// Which component a click takes: hits are the components' hit indexes at the
// point, front first (9 nothing, 0 the body, 1 to 8 a handle); selected their
// selection. An unselected hit gives way to a selected component whose handle
// is under the point. A handle of a selected target resizes.
struct ClickTarget {
    std::optional<size_t> component;
    int handle = 9; // 1 to 8: resize with this handle
};
ZUV_EXPORT ClickTarget clickTarget(const std::vector<int> &hits, const std::vector<bool> &selected);
// Arrow keys (virtual key codes 123 left, 124 right, 125 down, 126 up): the
// selection's move, far with Shift; none for other keys.
ZUV_EXPORT std::optional<Point> nudgeForKey(uint16_t keyCode, uint32_t modifierFlags);

// ---- layered image preview ----
struct LayerPlacement {
    size_t layer = 0; // index into the importer's layers
    Rect rect;        // in the view, y up
    float opacity = 1;
};
struct LayeredImagePlacement {
    float scale = 0;
    std::vector<LayerPlacement> layers; // in drawing order: the last layer first
};
ZUV_EXPORT LayeredImagePlacement layeredImagePlacement(const PSDLayerImporter &importer, Size view);

} // namespace ivrent::canvas
