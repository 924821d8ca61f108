/*
 * Paints a log profile's time slices through a painter whose transform lets y grow upwards. Bands,
 * strips and charts go through that transform, while texts and icons map their anchor to the
 * device first and are then drawn without it, which keeps them upright. The day functions share
 * one walk that finds day boundaries by a change of weekday. The chart and range functions walk
 * the profile's searches and the linked records of its slices and scale values by the search's
 * slice maximum, so a profile without slices shows nothing.
 */
#include "loganalyzer/drawing/ZUVLogGraphDrawing.h"

#include <QFontMetricsF>
#include <QImage>

#include <cmath>

namespace zuv::loggraph {

namespace {


// Black is the fallback when a search has no colours or fewer than the column asked for, so
// callers can pass a column index unchecked.
QColor colorAt(const ZUVLogProfileSearch *search, size_t index) {
    if (!search->colors || index >= search->colors->size()) return Qt::black;
    return gui::toQColor((*search->colors)[index]);
}

// Width and dashes come from a copy of path, so the caller's pen keeps its own colour. The painter
// is not restored and keeps the new pen.
void strokeLine(QPainter &painter, const QPen &path, const QColor &color, QPointF from, QPointF to) {
    QPen pen = path;
    pen.setColor(color);
    painter.setPen(pen);
    painter.drawLine(from, to);
}

void strokePolyline(QPainter &painter, const QPen &path, const QColor &color, const QPointF *points, int count) {
    QPen pen = path;
    pen.setColor(color);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(points, count);
}

// The image upright with its lower left corner at the point.
void drawImageAtPoint(QPainter &painter, const QImage &image, QPointF point) {
    // The anchor must be mapped before the transform is reset. Device y grows downwards, so the
    // image height is subtracted to get the upper edge: a point mapped to (40, 100) and an image
    // 16 high start at y 84.
    const QPointF device = painter.transform().map(point);
    painter.save();
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawImage(QPointF(device.x(), device.y() - image.height()), image);
    painter.restore();
}

// The lower left corner lies the image's height below top, and a positive second offset moves it
// further down. A search without an icon, or with one that gives a null image, draws nothing.
void drawIcon(QPainter &painter, const ZUVLogProfileSearch *search, double xs, double top) {
    if (!search->icon) return;
    const QImage image = CreateCGImageFromFile(*search->icon);
    if (image.isNull()) return;
    drawImageAtPoint(painter, image,
                     QPointF(xs - 0.5 + search->iconOffset[0], top - image.height() - search->iconOffset[1]));
}

// Calls each(dayIndex, firstSlice, nextDayFirstSlice, weekday) for every day in view but the last.
template <typename Each> void forEachFinishedDay(const ZUVLogProfile &profile, Each each) {
    // Weekdays 2, 2, 3, 3, 3, 4 give each(1, 0, 2, 2) and each(2, 2, 5, 3). A day is passed on
    // when the next one begins, which is why the last is left out.
    const ZUVLogProfileSlice *slices = profile.slices();
    const uint64_t count = profile.sliceCount();
    if (!slices || count == 0) return;
    uint64_t dayStart = 0;
    int day = 1;
    for (uint64_t i = 1; i < count; ++i) {
        if (slices[i].weekday == slices[i - 1].weekday) continue;
        each(day, dayStart, i, slices[dayStart].weekday);
        ++day;
        dayStart = i;
    }
}

} // namespace

void drawTextAtPoint(QPainter &painter, const QString &text, QPointF point, const gui::TextAttributes &attributes) {
    const QPointF device = painter.transform().map(point);
    painter.save();
    painter.resetTransform();
    gui::applyTextAttributes(painter, attributes);
    // drawText places the baseline at the point given, and the descent is the distance from there
    // to the lower edge of the text.
    painter.drawText(QPointF(device.x(), device.y() - QFontMetricsF(attributes.font).descent()), text);
    painter.restore();
}

void drawWeekdaysUnderlayFrom(const ZUVLogProfile &profile, QPainter &painter, double x, double y, double height,
                              const QColor &color) {
    forEachFinishedDay(profile, [&](int day, uint64_t first, uint64_t next, int64_t) {
        // Slice indexes serve directly as widths: a second day over slices 2 to 4 has first 2 and
        // next 5 and fills 3 points from x + 2.
        if (day % 2 == 0) painter.fillRect(QRectF(x + double(first), y, double(next - first), height), color);
    });
}

void drawWeekdaysOverlayFrom(const ZUVLogProfile &profile, QPainter &painter, double x, double y, double,
                             const QColor &color, const gui::TextAttributes &attributes, int overlay) {
    if (overlay == 3 || profile.sliceCount() == 0) return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The strip also covers the last day, which gets no name. It has to be filled before the
    // names, or it would cover them.
    painter.fillRect(QRectF(x, y, double(profile.sliceCount()), 10), color);
    painter.restore();
    const std::vector<std::string> names = ZUVLogProfile::weekdaySymbols(overlay);
    forEachFinishedDay(profile, [&](int, uint64_t first, uint64_t, int64_t weekday) {
        // Weekdays count from 1, so 1 takes names[0]. A number outside the list leaves its day
        // unnamed.
        if (weekday >= 1 && size_t(weekday) <= names.size())
            drawTextAtPoint(painter, QString::fromStdString(names[size_t(weekday - 1)]), QPointF(x + double(first), y),
                            attributes);
    });
}

// Works in two passes: bars, markers and icons slice by slice, then lines search by search, so
// that lines lie on top of the bars.
void drawSlicesWithPath(const ZUVLogProfile &profile, QPainter &painter, const QPen &path, double x, double y,
                        double height) {
    const ZUVLogProfileSlice *slices = profile.slices();
    const uint64_t count = profile.sliceCount();
    if (!slices) return;
    const double top = y + height;
    for (uint64_t i = 0; i < count; ++i) {
        const double xs = x + double(i);
        for (const ZUVLogProfileSearchSlice *record = slices[i].searchSlices; record; record = record->next) {
            const ZUVLogProfileSearch *search = record->search;
            // These charts show a single column, so the lowest bit of the mask alone switches them
            // on.
            if (!(search->selectionMask & 1) || record->count == 0) continue;
            switch (search->chart) {
            case kZUVLogChartBars: {
                if (search->sliceMaximum == 0) break;
                const double v = ZUVLogSearchIsValueType(search->type) ? double(record->values[0]) : double(record->count);
                // A value of 30 with a slice maximum of 120 and a height of 80 gives a bar 20
                // high. The maximum is the divisor, hence the test for 0 before.
                strokeLine(painter, path, colorAt(search, 0), QPointF(xs, y),
                           QPointF(xs, y + v / double(search->sliceMaximum) * height));
                break;
            }
            case kZUVLogChartMarker:
                if (search->linePath) {
                    // Qt measures dashes in pen widths, so the fixed width of 1 keeps the
                    // pattern's lengths independent of the width of path.
                    QPen marker(colorAt(search, 0), 1.0);
                    marker.setCosmetic(path.isCosmetic());
                    // An odd pattern repeats once more so that dashes and gaps alternate.
                    QList<qreal> dashes(search->linePath->begin(), search->linePath->end());
                    if (dashes.size() % 2) dashes += dashes;
                    marker.setDashPattern(dashes);
                    marker.setDashOffset(0);
                    painter.setPen(marker);
                    painter.drawLine(QPointF(xs, y), QPointF(xs, top));
                }
                drawIcon(painter, search, xs, top);
                break;
            case kZUVLogChartIcon: drawIcon(painter, search, xs, top); break;
            default: break;
            }
        }
    }

    // Lines: one per switched-on column, joined across slices without records.
    for (const ZUVLogProfileSearch *search = profile.searches(); search; search = search->next) {
        // Unlike the charts above, lines can show several columns, so one set bit anywhere in the
        // mask is enough here.
        if (search->chart != kZUVLogChartLines || search->selectionMask == 0 || search->sliceMaximum == 0) continue;
        uint64_t points[kZUVLogMaxValues] = {};
        QPointF last[kZUVLogMaxValues];
        // The first point of a column is only remembered; a segment needs two. Segments are
        // stroked one at a time, so a dash pattern starts anew at each.
        const auto addPoint = [&](size_t column, QPointF point) {
            if (points[column]++ > 0) {
                const QPointF segment[2] = {last[column], point};
                strokePolyline(painter, path, colorAt(search, column), segment, 2);
            }
            last[column] = point;
        };
        const bool countZero = search->flags & kZUVLogSearchCountZero;
        for (uint64_t i = 0; i < count; ++i) {
            const double xs = x + double(i);
            for (const ZUVLogProfileSearchSlice *record = slices[i].searchSlices; record; record = record->next) {
                if (record->search == search && record->count != 0) {
                    for (size_t k = 0; k < search->sliceColumns && k < size_t(kZUVLogMaxValues); ++k) {
                        if (!(search->selectionMask & (uint64_t(1) << k))) continue;
                        const int64_t value = ZUVLogSearchIsValueType(search->type) ? record->values[k] : int64_t(record->count);
                        // A skipped value adds no point, so the line runs straight from the point
                        // before it to the one after it.
                        if (value <= 0 && !countZero) continue;
                        addPoint(k, QPointF(xs, y + double(float(value) / float(search->sliceMaximum)) * height));
                    }
                } else {
                    // A record of another search, or one with a count of 0, carries the columns
                    // already begun on to this slice at their last height. Columns without a point
                    // stay unstarted.
                    for (size_t k = 0; k < size_t(kZUVLogMaxValues); ++k)
                        if (points[k] > 0) addPoint(k, QPointF(xs, last[k].y()));
                }
            }
        }
    }
}

void drawRangesFromSlice(const ZUVLogProfile &profile, QPainter &painter, int64_t from, int64_t to, const QPen &path,
                         double, double y, double height, const QColor &color, const gui::TextAttributes &attributes) {
    const ZUVLogProfileSlice *slices = profile.slices();
    // Both ends are inclusive. With from at least 0 and not above to, the cast of to cannot wrap.
    if (!slices || from > to || from < 0 || uint64_t(to) >= profile.sliceCount()) return;
    // The extremes of one column; the other fields mean something only once seen is above 0.
    struct Spread {
        uint64_t seen = 0;
        int64_t smallest = 0, largest = 0;
        QPointF smallestPoint, largestPoint;
    };
    for (const ZUVLogProfileSearch *search = profile.searches(); search; search = search->next) {
        if ((search->chart != kZUVLogChartBars && search->chart != kZUVLogChartLines) || search->selectionMask == 0 ||
            search->sliceMaximum == 0)
            continue;
        const bool values = ZUVLogSearchIsValueType(search->type);
        if (!values && search->type != kZUVLogSearchEvent) continue;
        const bool countZero = search->flags & kZUVLogSearchCountZero;
        Spread spreads[kZUVLogMaxValues];
        const auto see = [&](size_t column, int64_t value, double xs) {
            // Rounding down and adding 0.5 puts the point in the middle of a unit: 3 of a maximum
            // of 4 at height 50 gives 37.5, floored to 37, then 37.5 above y.
            const QPointF point(xs, std::floor(float(value) / float(search->sliceMaximum) * float(height)) + y + 0.5);
            Spread &s = spreads[column];
            // The first value sets both extremes. Later ones must be strictly smaller or larger,
            // so among equal values the earliest slice keeps the point.
            if (s.seen++ == 0) {
                s.smallest = s.largest = value;
                s.smallestPoint = s.largestPoint = point;
            } else if (value < s.smallest) {
                s.smallest = value;
                s.smallestPoint = point;
            } else if (value > s.largest) {
                s.largest = value;
                s.largestPoint = point;
            }
        };
        for (int64_t i = from; i <= to; ++i) {
            const double xs = double(i) + 0.5;
            for (const ZUVLogProfileSearchSlice *record = slices[i].searchSlices; record; record = record->next) {
                if (record->search != search || record->count == 0) continue;
                if (values) {
                    for (size_t k = 0; k < search->sliceColumns && k < size_t(kZUVLogMaxValues); ++k)
                        if (record->values[k] > 0 || countZero) see(k, record->values[k], xs);
                } else {
                    see(0, int64_t(record->count), xs);
                }
            }
        }
        // An event search has its count in column 0 alone. Columns were gathered above without
        // regard to the mask, which is applied here.
        const size_t columns = values ? size_t(std::min<uint64_t>(search->sliceColumns, kZUVLogMaxValues)) : 1;
        for (size_t k = 0; k < columns; ++k) {
            if (!(search->selectionMask & (uint64_t(1) << k))) continue;
            const Spread &s = spreads[k];
            // Without two values in different slices there is no spread to connect; a column of
            // equal values also ends here, as both points are the same.
            if (s.seen < 2 || s.smallestPoint.x() == s.largestPoint.x()) continue;
            const double dx = s.largestPoint.x() - s.smallestPoint.x();
            // The connector bends halfway, by a whole number of units so that the corners stay on
            // half positions. From 2.5 to 7.5 the run is 2 and the bend at 4.5; from 7.5 to 2.5 it
            // is -2 and the bend at 5.5.
            const double run = std::floor(std::abs(dx) / 2) * (dx < 0 ? -1 : 1);
            const QPointF corner1(s.smallestPoint.x() + run, s.smallestPoint.y());
            const QPointF corner2(corner1.x(), s.largestPoint.y());
            const QPointF connector[4] = {s.smallestPoint, corner1, corner2, s.largestPoint};
            strokePolyline(painter, path, color, connector, 4);
            drawTextAtPoint(painter, QString::number(int(s.smallest)), s.smallestPoint, attributes);
            drawTextAtPoint(painter, QString("%1 (+%2)").arg(int(s.largest)).arg(int(s.largest - s.smallest)),
                            s.largestPoint, attributes);
        }
    }
}

} // namespace zuv::loggraph
