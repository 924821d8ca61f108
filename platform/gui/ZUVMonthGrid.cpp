/*
 * Works out where a month calendar's rows and cells lie, which of them a point hits and which
 * dates fill them. The geometry depends only on the bounds and row height given at construction,
 * and the date functions keep no state. firstDate anchors the grid and datesForMonth counts on
 * from it, so the date of a cell that hit returns is at index row * columns + column.
 */
#include "platform/gui/ZUVMonthGrid.h"

#include <cmath>

namespace zuv::gui {

namespace {

// The smallest whole-point rectangle that holds the rectangle.
QRectF integral(const QRectF &r) {
    const double left = std::floor(r.left()), bottom = std::floor(r.top());
    return {left, bottom, std::ceil(r.right()) - left, std::ceil(r.bottom()) - bottom};
}

bool inside(const QRectF &r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace

QRectF MonthGrid::rowRectangleAtY(double y) const {
    // y counts down from the top while the result counts up from the bottom. Rounding goes
    // outwards: height 200, row height 17 and y 20 give 171.5 to 188.5, which becomes 171 to 189.
    return integral(QRectF(1, bounds_.height() - y - rowHeight_ / 2, bounds_.width() - 1, rowHeight_));
}

QRectF MonthGrid::headerCell(int column) const {
    const QRectF row = rowRectangleAtY(44);
    return {1 + column * cellStep, row.y(), cellSize, row.height()};
}

QRectF MonthGrid::cellRect(int column, int row) const {
    return {1 + column * cellStep, gridTop - row * cellStep, cellSize, cellSize};
}

MonthGrid::Hit MonthGrid::hit(QPointF p) const {
    const QRectF title = titleRow();
    if (inside(title, p)) {
        if (p.x() < zoneWidth) return {HitKind::PreviousMonth};
        if (p.x() >= title.right() - zoneWidth) return {HitKind::NextMonth};
        return {HitKind::Title};
    }
    if (!inside(QRectF(1, 0, bounds_.width() - 1, hitHeight), p)) return {};
    // The step includes the one-point gap, so a gap belongs to the cell on its left or above it: x
    // 24.5 still gives column 0.
    const int column = int((p.x() - 1) / cellStep), row = int((hitHeight - p.y()) / cellStep);
    if (column >= columns || row >= rows) return {};
    return {HitKind::Cell, column, row};
}

std::string MonthGrid::headerForDayOfWeek(int dayOfWeek) {
    static const char *const names[] = {"So", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    return dayOfWeek >= 0 && dayOfWeek < 7 ? names[dayOfWeek] : "";
}

MonthGrid::Date MonthGrid::firstDate(Date base) {
    const std::chrono::sys_days first{base.year() / base.month() / 1};
    const unsigned weekday = std::chrono::weekday(first).c_encoding();
    // 1 January 2016 is a Friday (5), so the grid starts 4 days earlier, on 28 December 2015.
    return Date(first - std::chrono::days(weekday == 0 ? 6 : weekday - 1));
}

std::array<MonthGrid::Date, MonthGrid::columns * MonthGrid::rows> MonthGrid::datesForMonth(Date base) {
    std::array<Date, columns * rows> dates;
    std::chrono::sys_days day{firstDate(base)};
    for (auto &date : dates) {
        date = Date(day);
        day += std::chrono::days(1);
    }
    return dates;
}

std::string MonthGrid::monthTitle(Date date) {
    static const char *const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    const unsigned month = unsigned(date.month());
    if (month < 1 || month > 12) return "";
    return std::string(names[month - 1]) + " " + std::to_string(int(date.year()));
}

MonthGrid::Date MonthGrid::addMonths(Date date, int months) {
    const auto moved = date.year() / date.month() / std::chrono::day(1) + std::chrono::months(months);
    // A day the new month lacks becomes its last day.
    const auto last = std::chrono::year_month_day_last(moved.year(), std::chrono::month_day_last(moved.month()));
    // 31 January 2016 plus one month gives 29 February 2016; another month on gives 29 March, as
    // the 31 is not remembered.
    return Date(moved.year(), moved.month(), std::min(date.day(), last.day()));
}

} // namespace zuv::gui
