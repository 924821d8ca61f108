#include "platform/gui/ZUVScrollerParts.h"

#include <algorithm>
#include <cmath>

namespace zuv::gui {

namespace {
bool gArrowsTogether = false;
} // namespace

bool scrollerArrowsTogether() { return gArrowsTogether; }
void setScrollerArrowsTogether(bool together) { gArrowsTogether = together; }

ScrollerParts ScrollerParts::of(const ScrollerGeometry &g) {
    ScrollerParts parts;
    const QRectF &b = g.bounds;
    parts.horizontal = b.width() > b.height();
    const double length = parts.horizontal ? b.width() : b.height();
    const double arrow = std::max(0.0, g.arrowLength);
    if (length < 2 * arrow || b.isEmpty()) return parts;
    parts.usable = length >= 2 * arrow + g.minKnobLength ? ScrollerUsableParts::All : ScrollerUsableParts::OnlyArrows;

    // Positions along the scroller, measured from its start.
    double decrement = 0, increment = length - arrow, slotStart = arrow;
    if (g.arrowsTogether) {
        decrement = length - 2 * arrow;
        slotStart = 0;
    }
    const double slotLength = length - 2 * arrow;
    auto along = [&](double start, double extent) {
        return parts.horizontal ? QRectF(b.x() + start, b.y(), extent, b.height())
                                : QRectF(b.x(), b.y() + start, b.width(), extent);
    };
    parts.decrementLine = along(decrement, arrow);
    parts.incrementLine = along(increment, arrow);
    if (parts.usable != ScrollerUsableParts::All) return parts;
    parts.knobSlot = along(slotStart, slotLength);
    const double proportion = std::clamp(g.knobProportion, 0.0, 1.0);
    if (proportion >= 1) return parts;
    const double knobLength = std::min(slotLength, std::max(g.minKnobLength, std::round(slotLength * proportion)));
    const double value = std::clamp(g.value, 0.0, 1.0);
    parts.knob = along(slotStart + std::round((slotLength - knobLength) * value), knobLength);
    return parts;
}

bool ScrollerParts::arrowsTogether() const {
    if (usable == ScrollerUsableParts::None) return false;
    return horizontal ? decrementLine.right() == incrementLine.left()
                      : decrementLine.bottom() == incrementLine.top();
}

ScrollerPart ScrollerParts::hit(const QPointF &p) const {
    if (knob.contains(p)) return ScrollerPart::Knob;
    if (decrementLine.contains(p)) return ScrollerPart::DecrementLine;
    if (incrementLine.contains(p)) return ScrollerPart::IncrementLine;
    if (!knobSlot.contains(p)) return ScrollerPart::None;
    if (knob.isEmpty()) return ScrollerPart::KnobSlot;
    const bool before = horizontal ? p.x() < knob.left() : p.y() < knob.top();
    return before ? ScrollerPart::DecrementPage : ScrollerPart::IncrementPage;
}

double ScrollerParts::valueForKnobStart(double position) const {
    if (knob.isEmpty()) return 0;
    const double slotStart = horizontal ? knobSlot.left() : knobSlot.top();
    const double travel = horizontal ? knobSlot.width() - knob.width() : knobSlot.height() - knob.height();
    if (travel <= 0) return 0;
    return std::clamp((position - slotStart) / travel, 0.0, 1.0);
}

ScrollerDragMode dragModeForMovement(double deltaX, double deltaY) {
    if (deltaX == 0 && deltaY == 0) return ScrollerDragMode::Undecided;
    return std::abs(deltaY) > std::abs(deltaX) ? ScrollerDragMode::KnobTracking : ScrollerDragMode::InverseDrag;
}

} // namespace zuv::gui
