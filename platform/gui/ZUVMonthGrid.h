// A month calendar's geometry and dates, independent of any widget: the title
// row with its previous- and next-month zones, the Monday-first week-day
// header, the six-week grid of 23-point cells and the hits of clicks. All
// rectangles are in view coordinates with y upwards from the bottom edge;
// toQt turns one into a top-down widget rectangle.
#pragma once

#include "platform/base/zuv_export.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <chrono>
#include <optional>
#include <string>

namespace zuv::gui {

class ZUV_EXPORT MonthGrid {
  public:
    using Date = std::chrono::year_month_day;
    static constexpr int columns = 7, rows = 6;
    static constexpr double cellSize = 23, cellStep = 24, gridTop = 120, hitHeight = 143, zoneWidth = 23;

    MonthGrid(QSizeF bounds, double rowHeight) : bounds_(bounds), rowHeight_(rowHeight) {}

    // The integral rectangle of a row whose middle lies y points below the top.
    QRectF rowRectangleAtY(double y) const;
    QRectF titleRow() const { return rowRectangleAtY(20); }
    QRectF headerCell(int column) const;
    QRectF cellRect(int column, int row) const;

    enum class HitKind { None, PreviousMonth, NextMonth, Title, Cell };
    struct Hit {
        HitKind kind = HitKind::None;
        int column = -1, row = -1;
    };
    // What a click at the point (y upwards) falls on; a cell beyond the seventh column is none.
    Hit hit(QPointF point) const;

    // Day of week 0 = Sunday: "So", "Mo", ... "Sa"; empty for other values.
    static std::string headerForDayOfWeek(int dayOfWeek);
    // Sunday (0) is the last column, every other day d column d - 1.
    static int columnForDayOfWeek(int dayOfWeek) { return dayOfWeek == 0 ? 6 : dayOfWeek - 1; }
    // The first grid date for the month of the base date: the Monday on or before its 1st.
    static Date firstDate(Date base);
    // The 42 grid dates, row by row from the top, Monday to Sunday.
    static std::array<Date, columns * rows> datesForMonth(Date base);
    // "January 2016".
    static std::string monthTitle(Date date);
    static Date addMonths(Date date, int months);
    static bool sameDayAndMonth(Date a, Date b) { return a.day() == b.day() && a.month() == b.month(); }

    // A y-up rectangle in bounds of this height, as a top-down one.
    static QRectF toQt(const QRectF &rect, double height) {
        return {rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height()};
    }
    static QPointF toQt(QPointF point, double height) { return {point.x(), height - point.y()}; }

  private:
    QSizeF bounds_;
    double rowHeight_;
};

} // namespace zuv::gui
