/*
 * Draws one month as a grid of days and turns clicks into dates. Painting lays the month of
 * baseDate_ out through MonthGrid and records in displayedDates_ the date put in each cell; a
 * mouse press looks the cell up there, so a day can be clicked once it has been painted. The
 * geometry has y growing upwards and is flipped against the widget's height on its way to and from
 * Qt. Bitmaps, font and text styles come from one Look shared by the pickers.
 */
#include "guikit/ZUVDatePicker.h"

#include "guikit/ZUVGUIResources.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cmath>

namespace {

using zuv::gui::MonthGrid;

// The class's skin items, fetched on first use and kept.
struct Look {
    QImage background, selected, today;
    QFont font;
    double rowHeight = 0;
    zuv::gui::TextAttributes shownMonth, otherMonth;

    // The static is built on the first call and never refreshed, so a later change of skin does
    // not reach it.
    static const Look &shared() {
        static const Look look = [] {
            ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
            Look l;
            l.background = skin.bitmapWithName("CalendarMonthBackground");
            l.selected = skin.bitmapWithName("CalendarMonthSelected");
            l.today = skin.bitmapWithName("CalendarMonthToday");
            l.font = skin.fontOfSize("standardtext");
            const QFontMetricsF metrics(l.font);
            // Rounded up before the 4 is added: an ascent of 10.2 and a descent of 2.9 give 14 + 4
            // = 18.
            l.rowHeight = std::ceil(metrics.ascent() + metrics.descent()) + 4;
            l.shownMonth = ZUVGUIResources::stringAttributesWithFont(l.font, skin.colors().text1(),
                                                                     skin.textAlignCenter());
            l.otherMonth = ZUVGUIResources::stringAttributesWithFont(l.font, skin.colors().text3(),
                                                                     skin.textAlignCenter());
            return l;
        }();
        return look;
    }
};

MonthGrid::Date currentDate() {
    return MonthGrid::Date(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

} // namespace

ZUVDatePickerDelegate::~ZUVDatePickerDelegate() = default;

ZUVDatePicker::ZUVDatePicker(QWidget *parent) : ZUVBaseView(parent) {
    Look::shared();
    baseDate_ = selectedDate_ = todaysDate_ = currentDate();
    // Qt no longer clears the widget before paintEvent, so the background bitmap has to be drawn
    // first, under everything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ZUVDatePicker::ZUVDatePicker(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    Look::shared();
    baseDate_ = selectedDate_ = todaysDate_ = currentDate();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ZUVDatePicker::~ZUVDatePicker() = default;

// Dates set before this call are lost, since all three are set again here.
void ZUVDatePicker::awakeFromNib() {
    ZUVBaseView::awakeFromNib();
    baseDate_ = selectedDate_ = todaysDate_ = currentDate();
}

double ZUVDatePicker::rowHeight() { return Look::shared().rowHeight; }

QSize ZUVDatePicker::sizeHint() const {
    const QImage &background = Look::shared().background;
    // The size is in device-independent pixels: a bitmap of 338 x 400 pixels at a ratio of 2 gives
    // 169 x 200.
    return background.isNull() ? QSize(169, 200) : background.deviceIndependentSize().toSize();
}

void ZUVDatePicker::paintEvent(QPaintEvent *) {
    const Look &look = Look::shared();
    QPainter painter(this);
    const double h = height();
    const MonthGrid grid = this->grid();
    // Bitmaps stand on their lower-left corner, the view's y growing upwards.
    const auto drawAt = [&](const QImage &image, QPointF bottomLeft) {
        // With a height of 200, an image 20 high whose lower-left corner is at y = 30 is drawn
        // from 200 - 30 - 20 = 150 downwards.
        if (!image.isNull())
            painter.drawImage(QPointF(bottomLeft.x(), h - bottomLeft.y() - image.deviceIndependentSize().height()),
                              image);
    };
    drawAt(look.background, QPointF(0, 0));
    zuv::gui::drawVerticallyCenteredInRect(painter, QString::fromStdString(MonthGrid::monthTitle(baseDate_)),
                                           MonthGrid::toQt(grid.titleRow(), h), look.shownMonth);
    // Columns 0 to 6 ask for days 1 to 6 and then 0, which puts day 0 in the last column.
    for (int column = 0; column < MonthGrid::columns; ++column)
        zuv::gui::drawVerticallyCenteredInRect(painter,
                                               QString::fromStdString(headerForDayOfWeek((column + 1) % 7)),
                                               MonthGrid::toQt(grid.headerCell(column), h), look.shownMonth);
    releaseDates();
    const auto dates = MonthGrid::datesForMonth(baseDate_);
    for (int row = 0; row < MonthGrid::rows; ++row)
        for (int column = 0; column < MonthGrid::columns; ++column) {
            const size_t index = size_t(row * MonthGrid::columns + column);
            const Date date = dates[index];
            // With y growing upwards, topLeft() is the corner of least y and so the lower-left one
            // on screen, as drawAt expects.
            const QRectF cell = grid.cellRect(column, row);
            // The year is not compared: the calendar marks the day and month.
            if (MonthGrid::sameDayAndMonth(date, selectedDate_)) drawAt(look.selected, cell.topLeft());
            // Drawn after the selection mark, so it lies on top when both fall on one day; the
            // number then goes over both.
            if (MonthGrid::sameDayAndMonth(date, todaysDate_)) drawAt(look.today, cell.topLeft());
            zuv::gui::drawVerticallyCenteredInRect(painter, QString::number(unsigned(date.day())),
                                                   MonthGrid::toQt(cell, h),
                                                   date.month() == baseDate_.month() ? look.shownMonth
                                                                                     : look.otherMonth);
            // A click then finds the date that was painted here, even if baseDate_ has been set
            // since without a redisplay.
            displayedDates_[index] = date;
        }
}

void ZUVDatePicker::mousePressEvent(QMouseEvent *event) {
    event->accept();
    const MonthGrid::Hit hit = grid().hit(MonthGrid::toQt(event->position(), height()));
    switch (hit.kind) {
    case MonthGrid::HitKind::PreviousMonth:
    case MonthGrid::HitKind::NextMonth:
        // The selection stays as it is, and displayedDates_ keeps the old month until the repaint.
        baseDate_ = MonthGrid::addMonths(baseDate_, hit.kind == MonthGrid::HitKind::NextMonth ? 1 : -1);
        setNeedsDisplay(true);
        return;
    case MonthGrid::HitKind::Cell: {
        // A cell not drawn yet, or beyond the seventh column, takes no click.
        const std::optional<Date> date = displayedDate(hit.column, hit.row);
        if (!date) return;
        // The picker does not change selectedDate_ itself; the mark moves when somebody calls
        // setSelectedDate and redisplays.
        if (delegate_) delegate_->zuvDatePicker(this, *date);
        // Compared after the delegate call, which may have set baseDate_ itself. With a base in
        // June, a click on 1 July makes 1 July the base.
        if (date->month() != baseDate_.month()) {
            baseDate_ = *date;
            setNeedsDisplay(true);
        }
        return;
    }
    default: return;
    }
}
