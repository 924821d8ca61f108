/*
 * Computes the canvas's geometry and editing decisions as plain values, so callers apply the
 * results themselves. The conversions between drawing space and canvas space all rest on
 * drawingAreaOrigin, which centres the zoomed composition; both directions must be given the same
 * canvas, composition and zoom to be inverses. The snapping functions return a corrected offset or
 * point and change no guide. Everything is a function of its arguments except MoveDrag, which
 * remembers the course of one drag between calls.
 */
#include "apps/Ivrent/editor/CanvasGeometry.h"

#include "apps/Ivrent/model/PSDLayerImporter.h"

#include <algorithm>
#include <cmath>

namespace ivrent::canvas {

float zoomFactor(int zoomMode, Size clip, Size composition) {
    if (zoomMode != 0) return float(zoomMode) / 100.0f;
    // The margin is added before dividing, so it shrinks with the zoom: a 1550 x 1150 composition
    // in an 800 x 600 clip gives 800 / 1600 = 0.5, and the 775 wide result leaves 25 units, not
    // 50.
    const float byWidth = clip.width / (composition.width + kDocumentMargin);
    const float byHeight = clip.height / (composition.height + kDocumentMargin);
    // std::min returns its first argument when a comparison with NaN fails, so a NaN width would
    // win. A NaN height needs no such test, as byWidth is then returned.
    if (std::isnan(byWidth)) return byHeight;
    return std::min(byWidth, byHeight);
}

std::string rulerUnitForZoomMode(int zoomMode) {
    switch (zoomMode) {
    case 0: return "PointsFit";
    case 50: return "Points50";
    case 150: return "Points150";
    case 200: return "Points200";
    default: return "Points";
    }
}

Size canvasSize(Size zoomed, Size clip) {
    // Each axis decides alone: 800 x 300 zoomed in an 800 x 600 clip gives 850 x 600. Here the
    // margin is not scaled by the zoom.
    return {zoomed.width >= clip.width ? zoomed.width + kDocumentMargin : clip.width,
            zoomed.height >= clip.height ? zoomed.height + kDocumentMargin : clip.height};
}

Point drawingAreaOrigin(Size canvas, Size composition, float zoom) {
    // Negative on an axis where the zoomed composition is larger than the canvas.
    return {(canvas.width - composition.width * zoom) * 0.5f, (canvas.height - composition.height * zoom) * 0.5f};
}

Point canvasPointFromDrawing(Point drawing, Size canvas, Size composition, float zoom) {
    const Point o = drawingAreaOrigin(canvas, composition, zoom);
    return {o.x + drawing.x * zoom, o.y + drawing.y * zoom};
}

Point drawingPointFromCanvas(Point canvasPoint, Size canvas, Size composition, float zoom) {
    // Written as a negation so that a NaN zoom is caught along with zero and negative ones.
    if (!(zoom > 0)) return {};
    const Point o = drawingAreaOrigin(canvas, composition, zoom);
    return {(canvasPoint.x - o.x) / zoom, (canvasPoint.y - o.y) / zoom};
}

Rect canvasRectFromDrawing(const Rect &drawing, Size canvas, Size composition, float zoom) {
    // Both spaces are y-up, so the bottom-left corner stays the bottom-left corner and the size
    // needs only scaling.
    const Point o = canvasPointFromDrawing({drawing.x, drawing.y}, canvas, composition, zoom);
    return {o.x, o.y, drawing.width * zoom, drawing.height * zoom};
}

Rect drawingRectFromCanvas(const Rect &canvasRect, Size canvas, Size composition, float zoom) {
    // The corner conversion has its own guard, but the sizes below are divided by the zoom as
    // well.
    if (!(zoom > 0)) return {};
    const Point o = drawingPointFromCanvas({canvasRect.x, canvasRect.y}, canvas, composition, zoom);
    return {o.x, o.y, canvasRect.width / zoom, canvasRect.height / zoom};
}

Chessboard chessboard(unsigned width, unsigned height) {
    Chessboard board;
    // The row count comes from the width and the side from the height: 1920 x 1080 gives 30 rows
    // of side 36, with columns starting at x = 960.
    board.rows = width / 64;
    if (board.rows == 0) return board;
    board.side = float(height) / float(board.rows);
    board.firstColumn = float(width / 2);
    const float s = board.side, x0 = board.firstColumn;
    // Adds every second square of column k, those where row plus column is even. Negative k works
    // too, since only the zero remainder is tested.
    auto column = [&](long k) {
        for (unsigned i = 0; i < board.rows; ++i)
            if ((long(i) + k) % 2 == 0) board.squares.push_back({x0 + float(k) * s, float(i) * s, s, s});
    };
    for (long k = 0; x0 + float(k) * s < float(width); ++k) column(k);
    // Goes left until a column lies wholly below x = 0. At 1920 x 1080 the last one is k = -27 at
    // x = -12, so outer squares may overhang and whoever paints them has to clip.
    for (long k = -1; x0 + float(k) * s > -s; --k) column(k);
    return board;
}

SafeAreas safeAreas(Size layer, Size composition, float zoom) {
    const float w = composition.width * zoom, h = composition.height * zoom;
    const float ox = (layer.width - w) / 2, oy = (layer.height - h) / 2;
    // The outer area is centred by splitting the remaining 3.5% in two. The inner one is 90% wide
    // but 95% high, hence its 5% and 2.5% insets.
    const float m = (1 - 0.965f) / 2;
    return {{ox + w * m, oy + h * m, 0.965f * w, 0.965f * h}, {ox + 0.05f * w, oy + 0.025f * h, 0.9f * w, 0.95f * h}};
}

Rect niceDrawingRectFromRect(const Rect &rect) {
    // Edges move outwards only: a span from 10.2 to 15.3 becomes 10 to 16, returned as x = 10.5
    // and width 6.
    const float x0 = std::floor(rect.minX()), y0 = std::floor(rect.minY());
    const float x1 = std::ceil(rect.maxX()), y1 = std::ceil(rect.maxY());
    return {x0 + 0.5f, y0 + 0.5f, x1 - x0, y1 - y0};
}

zuv::Value argumentsAtTime(double seconds, bool playing) {
    // Time wraps every 5 s, for the absolute value too: 12 s gives 2 elapsed, 3 remaining and 40
    // percent. When not playing, elapsed stays 0.
    const double e = playing ? std::fmod(seconds, 5.0) : 0.0;
    return zuv::Value(zuv::Value::Dictionary{
        {"elapsedTime", zuv::Value(e)},
        {"absoluteElapsedTime", zuv::Value(e)},
        {"remainingTime", zuv::Value(5.0 - e)},
        {"currentDuration", zuv::Value(5.0)},
        {"percentageElapsed", zuv::Value(e / 5.0 * 100)},
        {"currentName", zuv::Value("Current Clip")},
        {"nextNames", zuv::Value(zuv::Value::Array{zuv::Value("One"), zuv::Value("Two"), zuv::Value("Three")})},
    });
}

std::optional<Point> MoveDrag::offsetFor(Point d, bool shift) {
    // Either axis alone must reach the threshold, and the latch then holds, so moving back to the
    // press point still yields an offset.
    if (!started_ && (std::fabs(d.x) >= kDragThreshold || std::fabs(d.y) >= kDragThreshold)) started_ = true;
    if (!started_) return std::nullopt;
    if (shift) {
        // The axis is picked at the first call with Shift after the threshold and kept for the
        // drag: (3, 8) locks to vertical, and a later (20, 8) still gives (0, 8). A tie locks to
        // horizontal.
        if (!vertical_) vertical_ = std::fabs(d.y) > std::fabs(d.x);
        if (*vertical_)
            d.x = 0;
        else
            d.y = 0;
    }
    return d;
}

namespace {

// The snap of one edge pair to a guide: the change, or none.
std::optional<float> snapEdges(float g, float low, float high) {
    // The low edge is tried first, and a distance of exactly kSnapDistance does not snap. A guide
    // at 100 with edges at 93 and 143 gives +7.
    if (std::fabs(g - low) < kSnapDistance) return g - low;
    if (std::fabs(g - high) < kSnapDistance) return g - high;
    return std::nullopt;
}

} // namespace

Point snappedOffset(const Rect &u, Point d, const std::vector<Guide> &guides, bool guidesShown) {
    if (!guidesShown) return d;
    const Rect r{u.x + d.x, u.y + d.y, u.width, u.height};
    // List order decides, not nearness: for a bottom edge at 94, a guide at 100 listed before one
    // at 95 wins and adds 6.
    for (const Guide &g : guides)
        if (g.horizontal)
            if (auto change = snapEdges(g.position, r.minY(), r.maxY())) {
                d.y += *change;
                break;
            }
    // A loop of its own, so a vertical guide can snap x even after a horizontal one has snapped y.
    for (const Guide &g : guides)
        if (!g.horizontal)
            if (auto change = snapEdges(g.position, r.minX(), r.maxX())) {
                d.x += *change;
                break;
            }
    return d;
}

Point snappedResizePoint(Point p, const std::vector<Guide> &guides, bool guidesShown) {
    if (!guidesShown) return p;
    // One loop serves both kinds, so the first match ends the search: (103, 48) with guides y =
    // 50, then x = 100, gives (103, 50).
    for (const Guide &g : guides) {
        if (g.horizontal && std::fabs(p.y - g.position) < kSnapDistance) {
            p.y = g.position;
            break;
        }
        if (!g.horizontal && std::fabs(p.x - g.position) < kSnapDistance) {
            p.x = g.position;
            break;
        }
    }
    return p;
}

std::optional<size_t> guideAt(Point p, const std::vector<Guide> &guides) {
    for (size_t i = 0; i < guides.size(); ++i) {
        const float v = guides[i].horizontal ? p.y : p.x;
        if (guides[i].position - kGuideTolerance < v && v < guides[i].position + kGuideTolerance) return i;
    }
    return std::nullopt;
}

GuideDragStep guideDragStep(float v, bool horizontal, Size composition) {
    // The outside test uses the unrounded v: -0.3 yields position 0 yet counts as outside, while
    // exactly 0 or the limit is inside.
    const float limit = horizontal ? composition.height : composition.width;
    // Rounded half away from zero; a guide just below 0 keeps position 0, not -0.
    return {std::round(v) + 0.0f, v < 0 || v > limit};
}

Rect rubberBandRect(Point s, Point p) {
    if (s == p) return {};
    return {std::min(s.x, p.x), std::min(s.y, p.y), std::fabs(p.x - s.x), std::fabs(p.y - s.y)};
}

ClickTarget clickTarget(const std::vector<int> &hits, const std::vector<bool> &selected) {
    ClickTarget target;
    const auto hit = std::find_if(hits.begin(), hits.end(), [](int h) { return h != 9; });
    if (hit == hits.end()) return target;
    size_t t = size_t(hit - hits.begin());
    // Both vectors are indexed alike and need equal lengths. With hits {0, 3} and selected {false,
    // true} the target moves from 0 to 1, which then gets handle 3; a selected component hit only
    // on its body does not take over.
    if (!selected[t])
        for (size_t i = 0; i < hits.size(); ++i)
            if (selected[i] && hits[i] >= 1 && hits[i] <= 8) {
                t = i;
                break;
            }
    target.component = t;
    if (selected[t] && hits[t] >= 1 && hits[t] <= 8) target.handle = hits[t];
    return target;
}

std::optional<Point> nudgeForKey(uint16_t keyCode, uint32_t modifierFlags) {
    // Down is negative y because drawing space is y-up.
    const float step = (modifierFlags & (1u << 17)) ? kFarNudge : kNudge;
    switch (keyCode) {
    case 123: return Point{-step, 0};
    case 124: return Point{step, 0};
    case 125: return Point{0, -step};
    case 126: return Point{0, step};
    default: return std::nullopt;
    }
}

LayeredImagePlacement layeredImagePlacement(const PSDLayerImporter &importer, Size view) {
    LayeredImagePlacement placement;
    const PSDLayerImporter::Size image = importer.PSDImageSize();
    // Leaves scale 0 and no layers for an image without a positive size, before the divisions
    // below.
    if (!(image.width > 0) || !(image.height > 0)) return placement;
    placement.scale = std::min(view.width / image.width, view.height / image.height);
    const auto &layers = importer.layers();
    // Tests, then decrements, so the unsigned index runs from the last layer to 0 and an empty
    // list is not entered. Hidden layers are skipped without renumbering the others.
    for (size_t i = layers.size(); i-- > 0;) {
        const PSDLayer &layer = *layers[i];
        if (!layer.visible()) continue;
        const float s = placement.scale;
        placement.layers.push_back({i,
                                    {layer.origin().x * s, layer.origin().y * s, float(layer.image().width) * s,
                                     float(layer.image().height) * s},
                                    layer.opacity()});
    }
    return placement;
}

} // namespace ivrent::canvas
