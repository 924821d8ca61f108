// Drawing a profile's time slices: day bands and weekday names, the charts
// of the searches (bars, lines, icons, marker lines) and the spread of values
// over a range of slices. Slice i is one point wide.
//
// Coordinates are the graph's own, y growing upwards from the bottom edge;
// the caller sets the painter's transform that maps them onto the device
// (flipping once). Texts and icons are drawn upright at the point given:
// the point is the lower left corner of the text or image.
#pragma once

#include "platform/gui/ZUVDrawingAdditions.h"
#include "loganalyzer/ZUVLogProfile.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QPainter>
#include <QPen>

namespace zuv::loggraph {

// The bands of every second day in view (the first day is day 1); the last day is never filled.
ZUV_EXPORT void drawWeekdaysUnderlayFrom(const ZUVLogProfile &profile, QPainter &painter, double x, double y,
                                         double height, const QColor &color);
// A strip 10 points high with the name of each day in view but the last:
// full names (mode 0), short (1), very short (2); mode 3 draws nothing.
ZUV_EXPORT void drawWeekdaysOverlayFrom(const ZUVLogProfile &profile, QPainter &painter, double x, double y,
                                        double height, const QColor &color, const gui::TextAttributes &attributes,
                                        int overlay);
// The charts of all searches; path gives the line width and dashes of bars and lines.
ZUV_EXPORT void drawSlicesWithPath(const ZUVLogProfile &profile, QPainter &painter, const QPen &path, double x,
                                   double y, double height);
// The spread between the smallest and largest value of each switched-on
// column over the slices from ... to, labelled "min" and "max (+difference)".
ZUV_EXPORT void drawRangesFromSlice(const ZUVLogProfile &profile, QPainter &painter, int64_t from, int64_t to,
                                    const QPen &path, double x, double y, double height, const QColor &color,
                                    const gui::TextAttributes &attributes);

// Draws the text upright with its lower left corner at the point.
ZUV_EXPORT void drawTextAtPoint(QPainter &painter, const QString &text, QPointF point,
                                const gui::TextAttributes &attributes);

} // namespace zuv::loggraph
