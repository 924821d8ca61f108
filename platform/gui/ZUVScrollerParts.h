// Where a scroller's parts sit, apart from any toolkit: the two arrows, the
// knob slot between or before them and the knob in the slot, for a scroller
// of a given size, knob proportion and value, and which part a point hits.
// Both widget kits draw their scrollers from these rects. Also the choice an
// inverse-dragging scroller makes on the first movement of a drag.
#pragma once

#include "platform/base/zuv_export.h"

#include <QPointF>
#include <QRectF>

namespace zuv::gui {

// The platform setting that puts both arrows together at the far end (bottom or
// right) instead of one at each end. Off by default; programs and tests set it.
ZUV_EXPORT bool scrollerArrowsTogether();
ZUV_EXPORT void setScrollerArrowsTogether(bool together);

// The parts a scroller has room for.
enum class ScrollerUsableParts { None = 0, OnlyArrows = 1, All = 2 };

// The parts, from hitting nothing to the knob.
enum class ScrollerPart { None, DecrementLine, IncrementLine, DecrementPage, IncrementPage, Knob, KnobSlot };

struct ZUV_EXPORT ScrollerGeometry {
    QRectF bounds;
    // Along the scroller: how long each arrow is; the knob is never shorter than minKnobLength.
    double arrowLength = 16;
    double minKnobLength = 16;
    // The visible share of the content (0 to 1) and the position (0 at the start, 1 at the end).
    double knobProportion = 1;
    double value = 0;
    bool arrowsTogether = false;
};

struct ZUV_EXPORT ScrollerParts {
    bool horizontal = false;
    ScrollerUsableParts usable = ScrollerUsableParts::None;
    // Empty rects for parts the scroller has no room for (or no knob when nothing scrolls).
    QRectF decrementLine, incrementLine, knobSlot, knob;

    // Horizontal when wider than high.
    static ScrollerParts of(const ScrollerGeometry &geometry);
    // Whether the arrows touch: the decrement arrow's far edge is the increment arrow's near edge.
    bool arrowsTogether() const;
    ScrollerPart hit(const QPointF &point) const;
    // The value (0 to 1) that puts the knob's start at the position along the scroller.
    double valueForKnobStart(double position) const;
};

// How a drag on an inverse-dragging scroller goes: not decided yet, tracking
// the knob, or handed to the scroller's superview.
enum class ScrollerDragMode { Undecided = 0, KnobTracking = 1, InverseDrag = 2 };

// The mode a drag's first movement decides: none for no movement; knob tracking
// when it moved more vertically than horizontally, else an inverse drag (ties
// included), whatever the scroller's orientation.
ZUV_EXPORT ScrollerDragMode dragModeForMovement(double deltaX, double deltaY);

} // namespace zuv::gui
